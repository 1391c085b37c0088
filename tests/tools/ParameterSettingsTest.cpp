/*
 * Tests ApplyParameterSetting and SplitSetting. Each accepted case applies one setting to a fresh
 * CParameterManager and checks the result through a getter. Each refused case checks for false, an
 * error naming the key, no custom value stored under that key, and getters still at a fresh set's
 * values; suite names come from each case's name field.
 */
#include "qconvert/ParameterSettings.h"

#include "tests/support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
struct SettingCase
{
    const char* name;
    std::wstring key;
    std::wstring value;
    // The predicate reads the set back through its getters, so it checks the stored form (volume
    // scaled, colour packed) rather than the typed text.
    std::function<bool(CParameterManager&)> holds;
};

class ParameterSettingTest : public testing::TestWithParam<SettingCase>
{
};

TEST_P(ParameterSettingTest, LandsInItsMember)
{
    CParameterManager params;
    std::wstring error;
    // The error text is printed only when the setting is refused unexpectedly.
    ASSERT_TRUE(ApplyParameterSetting(params, GetParam().key, GetParam().value, error)) << error;
    EXPECT_TRUE(GetParam().holds(params));
}

// Cases cover each branch: table text kept verbatim with '=', booleans, integers, G_RecDur both
// ways, volume scaling, millisecond offset, both colour forms, FourCC and a custom key.
INSTANTIATE_TEST_SUITE_P(
    Settings, ParameterSettingTest,
    testing::Values(
        SettingCase{"Title", L"G_FileTitle", L"A title = yes",
                    [](CParameterManager& p) { return p.m_G_FileTitle == L"A title = yes"; }},
        SettingCase{"Codec", L"V_Codec", L"rv10",
                    [](CParameterManager& p) { return p.m_V_Codec == L"rv10"; }},
        SettingCase{"MergeTrue", L"G_Merge", L"true",
                    [](CParameterManager& p) { return p.GetMerge() == 1; }},
        SettingCase{"VideoOff", L"V_Enable", L"0",
                    [](CParameterManager& p) { return p.GetVideoEnable() == 0; }},
        SettingCase{"Width", L"V_FrameSize_Width", L"322",
                    [](CParameterManager& p) { return p.GetVideoWidth() == 322; }},
        SettingCase{"SampleRate", L"A_SampleRate", L"22050",
                    [](CParameterManager& p) { return p.GetAudioSampleRate() == 22050; }},
        SettingCase{"RecDurTime", L"G_RecDur", L"0:01:05",
                    [](CParameterManager& p) { return p.GetRecDur() == 65'000'000; }},
        SettingCase{"RecDurWhole", L"G_RecDur", L"-1",
                    [](CParameterManager& p) { return p.GetRecDur() == -1; }},
        SettingCase{"VolumeHalf", L"A_Volume", L"5",
                    [](CParameterManager& p) { return p.GetAudioVolume() == 128; }},
        SettingCase{"VolumeSame", L"A_Volume", L"10",
                    [](CParameterManager& p) { return p.GetAudioVolume() == 256; }},
        SettingCase{"OffsetMs", L"A_TSOffset", L"-40",
                    [](CParameterManager& p) { return p.GetAudioTSOffset() == -40'000; }},
        SettingCase{"PadTriple", L"V_PadColor", L"(255, 0, 16)",
                    [](CParameterManager& p) { return p.GetVideoPadColor() == 0x00FF0010u; }},
        SettingCase{"PadHex", L"V_PadColor", L"#00aBcD",
                    [](CParameterManager& p) { return p.GetVideoPadColor() == 0x0000ABCDu; }},
        SettingCase{"FourCC", L"V_CodecFourCC", L"DIVX",
                    [](CParameterManager& p)
                    { return p.GetVideoCodecFourCC() == CParameterManager::PackFourCC(L"DIVX"); }},
        SettingCase{"Custom", L"quality", L"70",
                    [](CParameterManager& p)
                    {
                        // GetValue returning 0 with a non-null value shows the unknown key was
                        // stored as custom text.
                        const wchar_t* value = nullptr;
                        return p.GetValue(L"quality", &value) == 0 && value &&
                               std::wstring(value) == L"70";
                    }}),
    [](const testing::TestParamInfo<SettingCase>& instance) { return instance.param.name; });

struct RefusedCase
{
    const char* name;
    std::wstring key;
    std::wstring value;
};

class RefusedSettingTest : public testing::TestWithParam<RefusedCase>
{
};

// A mistyped value of a known key must stop the run instead of converting with a default.
TEST_P(RefusedSettingTest, ExplainsAndLeavesTheSetAlone)
{
    CParameterManager params;
    std::wstring error;
    EXPECT_FALSE(ApplyParameterSetting(params, GetParam().key, GetParam().value, error));
    // The error must name the key so a mistyped setting can be found.
    EXPECT_NE(error.find(GetParam().key), std::wstring::npos);
    const wchar_t* custom = nullptr;
    // The keys here are all known ones, so a refused value must not fall through to the custom
    // store.
    EXPECT_NE(params.GetValue(GetParam().key.c_str(), &custom), 0);
    // These are the values of an untouched set: 256 volume, 0 width and 0 pad colour, so a refused
    // value changed nothing.
    EXPECT_EQ(params.GetAudioVolume(), 256);
    EXPECT_EQ(params.GetVideoWidth(), 0);
    EXPECT_EQ(params.GetVideoPadColor(), 0u);
}

// WidthHuge parses but exceeds int32, and VolumeOverflow fits int32 but exceeds INT32_MAX / 256;
// PadShort and PadHexShort miss a part or a digit.
INSTANTIATE_TEST_SUITE_P(Settings, RefusedSettingTest,
                         testing::Values(RefusedCase{"BoolWord", L"A_Enable", L"maybe"},
                                         RefusedCase{"WidthText", L"V_FrameSize_Width", L"320px"},
                                         RefusedCase{"WidthHuge", L"V_FrameSize_Width",
                                                     L"99999999999"},
                                         RefusedCase{"VolumeText", L"A_Volume", L"loud"},
                                         RefusedCase{"VolumeOverflow", L"A_Volume", L"2147483647"},
                                         RefusedCase{"PadShort", L"V_PadColor", L"(1,2)"},
                                         RefusedCase{"PadRange", L"V_PadColor", L"(256,0,0)"},
                                         RefusedCase{"PadHexShort", L"V_PadColor", L"#12345"}),
                         [](const testing::TestParamInfo<RefusedCase>& instance)
                         { return instance.param.name; });

TEST(SplitSettingTest, SplitsAtTheFirstEquals)
{
    std::wstring key;
    std::wstring value;
    // Only the first '=' splits, so "a=b" stays whole as the value.
    ASSERT_TRUE(SplitSetting(L"G_FileComment=a=b", key, value));
    EXPECT_EQ(key, L"G_FileComment");
    EXPECT_EQ(value, L"a=b");
    ASSERT_TRUE(SplitSetting(L"G_FileTitle=", key, value));
    EXPECT_EQ(value, L"");
    // An empty key is refused even though a value follows.
    EXPECT_FALSE(SplitSetting(L"=value", key, value));
    EXPECT_FALSE(SplitSetting(L"novalue", key, value));
}
} // namespace
