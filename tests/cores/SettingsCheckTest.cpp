// Which picture or sound value of a parameter set lies outside what the filters take, said for
// the person who typed it.
#include "engine/SettingsCheck.h"
#include "engine/ParameterManager.h"
#include "engine/interfaces/MMLimits.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One row of the table: the name gtest shows for the case, the change made to a default parameter
// set, and the exact text the check must return.
struct SettingCase
{
    const char* name;
    std::function<void(CParameterManager&)> set;
    const wchar_t* text; // empty: every value is within its range
};

// gtest finds this overload by argument-dependent lookup, so a failure prints the case's name
// instead of the bytes of the struct and its std::function.
void PrintTo(const SettingCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsCheckTest : public testing::TestWithParam<SettingCase>
{
};

TEST_P(SettingsCheckTest, NamesTheFirstValueOutOfRange)
{
    // Each case starts from a fresh default set, so only the values its lambda changes can be out
    // of range; the Defaults row shows that a default set passes with empty text.
    CParameterManager params;
    GetParam().set(params);
    // The whole message must match, so changed wording or a missing closing sentence fails every
    // row that expects text.
    EXPECT_EQ(DescribeSettingOutOfRange(params), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsCheckTest,
    testing::Values(
        SettingCase{"Defaults", [](CParameterManager&) {}, L""},
        SettingCase{"TheLargestOfEach",
                    [](CParameterManager& p)
                    {
                        // Each limit itself is accepted: the check reports only values past it, as
                        // the SampleRateAboveTheHighest row shows with one above the highest rate.
                        p.m_V_FrameSize_Width = MM_MAX_PICTURE_SIDE;
                        p.m_V_FrameSize_Height = MM_MAX_PICTURE_SIDE;
                        p.m_A_Channels = MM_MAX_AUDIO_CHANNELS;
                        p.m_A_SampleRate = MM_MAX_SAMPLE_RATE;
                    },
                    L""},
        SettingCase{"FrameWidth100000",
                    [](CParameterManager& p) { p.m_V_FrameSize_Width = 100000; },
                    L"The frame width 100000 is more than the widest picture that can be "
                    L"converted, 16384. Please check your output settings."},
        SettingCase{"NegativeFrameHeight",
                    [](CParameterManager& p) { p.m_V_FrameSize_Height = -2; },
                    L"The frame height -2 is no height. Please check your output settings."},
        SettingCase{"ThousandChannels", [](CParameterManager& p) { p.m_A_Channels = 1000; },
                    L"The channel count 1000 is more than the most channels that can be "
                    L"converted, 8. Please check your output settings."},
        SettingCase{"NegativeSampleRate", [](CParameterManager& p) { p.m_A_SampleRate = -8000; },
                    L"The sample rate -8000 Hz is no rate. Please check your output settings."},
        SettingCase{"SampleRateAboveTheHighest",
                    [](CParameterManager& p) { p.m_A_SampleRate = MM_MAX_SAMPLE_RATE + 1; },
                    L"The sample rate 384001 Hz is higher than the highest rate that can be "
                    L"converted, 384000 Hz. Please check your output settings."},
        SettingCase{"NegativeVolume", [](CParameterManager& p) { p.m_A_Volume = -1; },
                    L"The volume is below silence. Please check your output settings."},
        SettingCase{"TheFirstOfTwo",
                    [](CParameterManager& p)
                    {
                        // The channel count is set wrong first, yet the width is reported: the
                        // check looks at the picture before the sound, whatever order the values
                        // were assigned in.
                        p.m_A_Channels = -1;
                        p.m_V_FrameSize_Width = 20000;
                    },
                    L"The frame width 20000 is more than the widest picture that can be "
                    L"converted, 16384. Please check your output settings."}),
    [](const testing::TestParamInfo<SettingCase>& instance)
    { return std::string(instance.param.name); });
} // namespace
