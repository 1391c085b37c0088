/*
 * Builds the message for the first picture or sound setting out of range. Width, height, channel
 * count and sample rate are checked in that order against the MMLimits bounds, then the volume for
 * being negative. Describe turns one Range into a sentence.
 */
#include "engine/SettingsCheck.h"

#include "engine/interfaces/MMLimits.h"

namespace
{
const wchar_t* const kCheckSettings = L" Please check your output settings.";

struct Range
{
    int value;
    int highest;
    const wchar_t* negative; // what a value below 0 is not
    const wchar_t* tooHigh;  // the text's start for a value above the highest
    const wchar_t* unit;
};

// For a sample rate of -1 this gives "The sample rate -1 Hz is no rate. Please check your output
// settings."; above the highest it names the highest, with the same unit.
std::wstring Describe(const Range& range, const wchar_t* what)
{
    const std::wstring value = std::to_wstring(range.value) + range.unit;
    if (range.value < 0)
        return std::wstring(what) + L" " + value + L" is " + range.negative + L"." + kCheckSettings;
    return std::wstring(what) + L" " + value + L" is " + range.tooHigh + L" " +
           std::to_wstring(range.highest) + range.unit + L"." + kCheckSettings;
}
} // namespace

std::wstring DescribeSettingOutOfRange(IMMAVParameter& params)
{
    const struct
    {
        const wchar_t* what;
        Range range;
    } checks[] = {
        {L"The frame width",
         {params.GetVideoWidth(), MM_MAX_PICTURE_SIDE, L"no width",
          L"more than the widest picture that can be converted,", L""}},
        {L"The frame height",
         {params.GetVideoHeight(), MM_MAX_PICTURE_SIDE, L"no height",
          L"more than the tallest picture that can be converted,", L""}},
        {L"The channel count",
         {params.GetAudioChannels(), MM_MAX_AUDIO_CHANNELS, L"no count of channels",
          L"more than the most channels that can be converted,", L""}},
        {L"The sample rate",
         {params.GetAudioSampleRate(), MM_MAX_SAMPLE_RATE, L"no rate",
          L"higher than the highest rate that can be converted,", L" Hz"}},
    };
    for (const auto& check : checks)
    {
        // Zero and the highest value itself both pass.
        if (check.range.value < 0 || check.range.value > check.range.highest)
            return Describe(check.range, check.what);
    }
    // The volume has no upper bound here; only a negative volume is refused.
    if (params.GetAudioVolume() < 0)
        return std::wstring(L"The volume is below silence.") + kCheckSettings;
    return std::wstring();
}
