/*
 * Builds the text of the information pane as lists of styled pieces, the quick-start guide and the
 * facts of one media file, and joins a list back into plain text. Fixed-size text fields of the
 * record are read through RecordText, given each array's declared size, so reading stops at the
 * end of the array. Codec names pass through a table that maps several library names to one short
 * name.
 */
#include "mainwindow/panels/MediaInfoText.h"

#include "engine/AppUtils.h"
#include "engine/PluginEntry.h"

#include <wchar.h>
#include <wx/intl.h>

namespace
{
// One table row: a nullptr-ended list of names, all shown as the one display name.
struct CodecRow
{
    const wchar_t* const* names;
    const wchar_t* display;
};

// The closing nullptr stops the inner loop of GetCodecDisplayName; a list without it would be read
// past its end.
constexpr const wchar_t* kMp3[] = {L"libmp3lame", nullptr};
constexpr const wchar_t* kAac[] = {L"libfaac", L"mpeg4aac", L"libfaad", L"faad", L"aad", nullptr};
constexpr const wchar_t* kAmr[] = {L"libamr_wb", L"amr_wb", nullptr};
constexpr const wchar_t* kVorbis[] = {L"libvorbis", nullptr};
constexpr const wchar_t* kXvid[] = {L"libxvid", nullptr};
constexpr const wchar_t* kH264[] = {L"libx264", L"x264", nullptr};
constexpr const wchar_t* kJpeg[] = {L"mjpeg", nullptr};

// Rows are searched in this order and the first match wins.
constexpr CodecRow kCodecRows[] = {
    {kMp3, L"mp3"},   {kAac, L"aac"},   {kAmr, L"amr"},   {kVorbis, L"vorbis"},
    {kXvid, L"xvid"}, {kH264, L"h264"}, {kJpeg, L"jpeg"},
};

// N is the field's declared array length, deduced from its type, so it bounds the read without a
// separate size argument.
template <size_t N> wxString FieldText(const wchar_t (&field)[N])
{
    return RecordText(field, N);
}

template <size_t N> wxString CodecName(const wchar_t (&field)[N])
{
    // The short name is copied into the returned wxString before the temporary holding the field's
    // text is destroyed at the end of the statement.
    return GetCodecDisplayName(RecordText(field, N).wc_str());
}

wxString FrameRateLine(int32_t numerator, int32_t denominator)
{
    // A zero denominator shows "Unknown" instead of dividing.
    if (denominator == 0)
        return " FrameRate:\tUnknown\n";
    // In 64 bits, so no pair of 32-bit values can overflow the division.
    const int64_t num = numerator;
    const int64_t den = denominator;
    // Whole rates print without decimals: 50/2 gives "25 Fps", while 30000/1001 gives "29.970
    // Fps".
    if (num % den == 0)
        return wxString::Format(" FrameRate:\t%lld Fps\n", static_cast<long long>(num / den));
    return wxString::Format(" FrameRate:\t%5.3f Fps\n", double(numerator) / denominator);
}

wxString ChannelsText(int32_t channels)
{
    // 1, 2 and 6 have names; any other count prints as its number, so 4 gives "4".
    switch (channels)
    {
    case 1:
        return "Mono\n";
    case 2:
        return "Stereo\n";
    case 6:
        return "5:1\n";
    default:
        return wxString::Format("%d\n", channels);
    }
}

wxString BitrateLine(int32_t bitsPerSecond)
{
    // A zero or negative rate leaves the whole line out.
    if (bitsPerSecond <= 0)
        return wxString();
    // Integer division drops the rest: 128999 gives "128 KB/s".
    return wxString::Format(" Bitrate:\t\t%d KB/s\n", bitsPerSecond / 1000);
}
} // namespace

const wchar_t* GetCodecDisplayName(const wchar_t* name)
{
    if (!name)
        return name;
    // Only the input is lowered, so "LibMP3Lame" matches, and every table name must be written in
    // lowercase.
    const wxString lower = wxString(name).Lower();
    for (const CodecRow& row : kCodecRows)
    {
        for (const wchar_t* const* known = row.names; *known; ++known)
        {
            if (lower == *known)
                return row.display;
        }
    }
    // An unknown name returns the caller's own pointer, so it stays valid only as long as the
    // caller's buffer.
    return name;
}

std::vector<InfoPiece> QuickStartPieces()
{
    using C = InfoColour;
    using F = InfoFont;
    // The numbered pieces end without a newline, so each step's text follows on the same line.
    return {
        {C::Navy, F::Title, "  Quick Start Guide\n"},
        {C::Black, F::Strong, "  1. "},
        {C::Black, F::Body,
         "Drag and drop media files from file explorer to the converting list.\n"},
        {C::Black, F::Strong, "  2. "},
        {C::Black, F::Body,
         "Select an encoding profile at the output settings panel. (Optional: Change the output "
         "folder and/or customize the encoding parameters at the parameters list below.)\n"},
        {C::Black, F::Strong, "  3. "},
        {C::Black, F::Body, "Click the "},
        {C::DarkBlue, F::Strong, "Start"},
        {C::Black, F::Body, " button on the tool bar.\n"},
    };
}

std::vector<InfoPiece> MediaInfoPieces(const MediaFileInfo& item)
{
    using C = InfoColour;
    constexpr InfoFont body = InfoFont::Body;
    std::vector<InfoPiece> pieces;
    pieces.push_back({C::Blue, body, "File:\n "});
    pieces.push_back({C::Black, body, FieldText(item.srcPath) + "\n"});
    // Decoder and duration appear only for a file whose probe succeeded.
    if (item.infoValid)
    {
        // A probed file with no decoder shows "N/A".
        const wxString decoder = item.decoder ? item.decoder->m_name : wxString("N/A");
        pieces.push_back({C::Black, body, " Decoder:\t" + decoder + "\n"});
        pieces.push_back({C::Black, body, " Duration:\t" + FormatTime(item.duration) + "\n"});
    }
    if (item.hasVideo)
    {
        pieces.push_back({C::Blue, body, "Video Stream:\n"});
        wxString facts =
            wxString::Format(" Format:\t\t%s\n Size:\t\t%dx%d\n", CodecName(item.videoFormat),
                             item.videoWidth, item.videoHeight);
        facts << FrameRateLine(item.frameRateNum, item.frameRateDen)
              << BitrateLine(item.videoBitRate);
        pieces.push_back({C::Black, body, facts});
    }
    if (item.hasAudio)
    {
        pieces.push_back({C::Blue, body, "Audio Stream:\n"});
        wxString facts = wxString::Format(" Format:\t\t%s\n SampleRate:\t%d Hz\n",
                                          CodecName(item.audioFormat), item.audioSampleRate);
        facts << " Channels:\t" << ChannelsText(item.audioChannels)
              << BitrateLine(item.audioBitRate);
        pieces.push_back({C::Black, body, facts});
    }
    if (item.failed)
    {
        pieces.push_back({C::Red, body, "Error Info:\n"});
        pieces.push_back({C::Black, body, FieldText(item.errorText)});
        pieces.push_back({C::Black, body, _("\n")});
    }
    else if (item.errorText[0] != L'\0')
    {
        // A file that did not fail carries a note of what became of it (a stopped file's part).
        pieces.push_back({C::Blue, body, "Note:\n"});
        pieces.push_back({C::Black, body, FieldText(item.errorText) + "\n"});
    }
    return pieces;
}

wxString RecordText(const wchar_t* field, size_t capacity)
{
    // The length is the first terminator's position, or the full capacity when the field has none.
    return wxString(field, ::wcsnlen(field, capacity));
}

wxString JoinPieces(const std::vector<InfoPiece>& pieces)
{
    wxString text;
    // No separator is added; each piece carries its own newlines.
    for (const InfoPiece& piece : pieces)
        text << piece.text;
    return text;
}
