/*
 * Finds the user-facing text for an engine error code by scanning a fixed table whose rows hold
 * one text per column. A code absent from the table falls back to one shared row. That row's
 * converter text is the exported catch-all pointer itself.
 */
#include "engine/ErrorTexts.h"

#include "engine/interfaces/MMTypes.h"

// The fallback row stores this very pointer rather than a copy of the text, which lets a caller
// recognise the fallback result by comparing pointers.
const wchar_t* const kConverterCatchAllText =
    L"Unkown exeption, please check your output settings.";

namespace
{
// One table row: a code and the text each column gives for it; the two texts may be identical or
// differ.
struct ErrorTextRow
{
    int code;
    const wchar_t* converter;
    const wchar_t* player;
};

// The scan does not stop at the first match, so a code listed twice resolves to its last row.
const ErrorTextRow kRows[] = {
    {MM_E_OUTPUT_FORMAT, L"The output format is invalid, please check your output settings.",
     L"The output format is invalid, please check your output settings."},
    {MM_E_PROFILE, L"Create encoding profile failed, please check your output settings.",
     L"Create encoding profile failed, please check your output settings."},
    {MM_E_AUDIO_CODEC_OPEN1, L"Open audio codec failed, please check your output settings.",
     L"Open audio codec failed, please check your output settings."},
    {MM_E_AUDIO_CODEC_OPEN2, L"Open audio codec failed, please check your output settings.",
     L"Open audio codec failed, please check your output settings."},
    {MM_E_AUDIO_CODEC,
     L"Can not find the audio codec or codec parameters were not corret, please check your "
     L"output settings.",
     L"Can not find the audio codec, please download and install the newest codec packages."},
    {MM_E_VIDEO_CODEC_OPEN1, L"Open video codec failed, please check your output settings.",
     L"Open video codec failed, please check your output settings."},
    {MM_E_VIDEO_CODEC_OPEN2, L"Open video codec failed, please check your output settings.",
     L"Open video codec failed, please check your output settings."},
    {MM_E_VIDEO_CODEC,
     L"Can not find the video codec or codec parameters were not corret, please check your "
     L"output settings.",
     L"Can not find the video codec, please download and install the newest codec packages."},
    {MM_E_CODEC_OPEN1, L"Open codec failed, please check your output settings.",
     L"Open codecs failed, please check your output settings."},
    {MM_E_CODEC_OPEN2, L"Open codec failed, please check your output settings.",
     L"Open codecs failed, please check your output settings."},
    {MM_E_CODEC_NOT_FOUND, L"Can not find the codec, please check your output settings.",
     L"Can not find codecs, please download and install the newest codec packages."},
};

// Its code field is never compared; the row is reached only when no row of kRows matched.
const ErrorTextRow kUnknownCode = {0, kConverterCatchAllText,
                                   L"Unexpected exeption, please check your output settings."};
} // namespace

const wchar_t* EngineErrorText(int code, ErrorTextColumn column)
{
    // Checked before the scan, so MM_OK yields null even if a row listed it.
    if (code == MM_OK)
        return nullptr;
    const ErrorTextRow* row = &kUnknownCode;
    for (const ErrorTextRow& candidate : kRows)
    {
        if (candidate.code == code)
            row = &candidate;
    }
    // Example: an unlisted code with Player returns the fallback row's player text; with Converter
    // it returns kConverterCatchAllText itself.
    return column == ErrorTextColumn::Converter ? row->converter : row->player;
}
