// The profile value conversions as the grid and the Express reader hand values over (lenient),
// and as qconvert's --set does (strict), for the keys whose conversion is not a plain copy.
#include "engine/ProfileValues.h"
#include "tests/support/TestSupport.h"

#include <climits>
#include <functional>

namespace
{
// Builds a row of the given element kind whose shown text and value text are the same string. The
// typed fields keep a default ProfileValue's values, which the Text cases rely on to show that
// text alone is not read as a number, colour or boolean.
ProfileValue Text(const std::wstring& text, const std::wstring& element = L"textbox")
{
    ProfileValue value;
    value.element = element;
    value.text = text;
    value.valueText = text;
    return value;
}

// A choice row: its caption as text, its item number as value text and number.
ProfileValue Choice(const std::wstring& caption, int64_t item)
{
    // Caption and item number are kept apart so the cases can show which one each key reads:
    // V_Codec and A_SampleRate read the caption, Quality and A_Channels read the number.
    ProfileValue value;
    value.element = L"choice";
    value.text = caption;
    value.valueText = std::to_wstring(item);
    value.number = item;
    return value;
}

ProfileValue Number(int64_t number)
{
    // An "int" row whose number field matches its text.
    ProfileValue value = Text(std::to_wstring(number), L"int");
    value.number = number;
    return value;
}

ProfileValue Checkbox(bool checked)
{
    // The text reads "true" or "false", and the boolean field carries the same state.
    ProfileValue value = Text(checked ? L"true" : L"false", L"checkbox");
    value.boolean = checked;
    return value;
}

ProfileValue Colour(uint32_t rgb)
{
    // The text is the same literal whatever the colour, so a stored colour can only come from the
    // colour field.
    ProfileValue value = Text(L"(r,g,b)", L"color");
    value.colour = rgb;
    return value;
}

std::wstring Custom(CParameterManager& params, const wchar_t* key)
{
    const wchar_t* value = nullptr;
    return params.GetValue(key, &value) == 0 && value ? value : L"<none>";
}

// One key, one row as the grid would hand it over, and a check run on the parameter set after
// storing.
struct ValueCase
{
    const char* label;
    std::wstring key;
    ProfileValue value;
    std::function<bool(CParameterManager&)> holds;
};

class ProfileValueTest : public testing::TestWithParam<ValueCase>
{
};

// Each case gets a fresh parameter set. On a refusal, the error text is printed with the failed
// assertion.
TEST_P(ProfileValueTest, StoresTheConvertedValue)
{
    CParameterManager params;
    std::wstring error;
    ASSERT_TRUE(StoreProfileValue(params, GetParam().key, GetParam().value, &error)) << error;
    EXPECT_TRUE(GetParam().holds(params));
}

using P = CParameterManager&;

// Worked values: A_Volume scales by 256 per 10, so 10 gives 256, 20 gives 512, 1 gives 25.6 cut to
// 25, and -1 gives -25, while 99999999999 stops at INT32_MAX. A_TSOffset multiplies by 1000, so
// 3,000,000 gives 3,000,000,000, which is beyond a 32-bit int. "0:01:05" is 65 seconds and is
// stored as 65,000,000. "22.05 kHz" gives its leading 22 and "4 threads" its leading 4. A text row
// of "480" for the height gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cores, ProfileValueTest,
    testing::Values(ValueCase{"CodecCaptionNotItsNumber", L"V_Codec", Choice(L"H.264", 5),
                              [](P p) { return p.m_V_Codec == L"H.264"; }},
                    ValueCase{"CodecTyped", L"V_Codec", Text(L"xvid", L"combobox"),
                              [](P p) { return p.m_V_Codec == L"xvid"; }},
                    ValueCase{"CustomChoiceIsItsNumber", L"Quality", Choice(L"High", 5),
                              [](P p) { return Custom(p, L"Quality") == L"5"; }},
                    ValueCase{"CustomCheckbox", L"Deinterlace", Checkbox(true),
                              [](P p) { return Custom(p, L"Deinterlace") == L"1"; }},
                    ValueCase{"CustomFlagsKeepTheirCaptions", L"ff_flags", Text(L"a, b", L"flags"),
                              [](P p) { return p.m_customValues.at(L"ff_flags") == L"a, b"; }},
                    ValueCase{"CategoryGivesAnEmptyCustomValue", L"Video", Text(L"", L"category"),
                              [](P p) {
                                  // count is checked first so that at() is never reached for a
                                  // missing key, which would throw.
                                  return p.m_customValues.count(L"Video") &&
                                         p.m_customValues.at(L"Video").empty();
                              }},
                    ValueCase{"FourCCOfFourCharacters", L"V_CodecFourCC", Text(L"DIVX"),
                              [](P p) { return p.m_V_CodecFourCC == 0x58564944u; }},
                    ValueCase{"FourCCOfThreeIsZero", L"A_CodecFourCC", Text(L"DIV"),
                              [](P p) { return p.m_A_CodecFourCC == 0u; }},
                    ValueCase{"VolumeUnchanged", L"A_Volume", Number(10),
                              [](P p) { return p.m_A_Volume == 256; }},
                    ValueCase{"VolumeDouble", L"A_Volume", Number(20),
                              [](P p) { return p.m_A_Volume == 512; }},
                    ValueCase{"VolumeOneTruncates", L"A_Volume", Number(1),
                              [](P p) { return p.m_A_Volume == 25; }},
                    ValueCase{"VolumeNegativeTruncatesTowardZero", L"A_Volume", Number(-1),
                              [](P p) { return p.m_A_Volume == -25; }},
                    ValueCase{"VolumeBeyondTheScaleSaturates", L"A_Volume", Text(L"99999999999"),
                              [](P p) { return p.m_A_Volume == INT32_MAX; }},
                    ValueCase{"OffsetInMilliseconds", L"A_TSOffset", Number(250),
                              [](P p) { return p.m_A_TSOffset == 250'000; }},
                    ValueCase{"OffsetBeyond32BitsWhenMultiplied", L"A_TSOffset", Number(3'000'000),
                              [](P p) { return p.m_A_TSOffset == 3'000'000'000LL; }},
                    ValueCase{"SampleRateFromTheCaption", L"A_SampleRate", Choice(L"22.05 kHz", 3),
                              [](P p) { return p.m_A_SampleRate == 22; }},
                    ValueCase{"ChannelsFromTheItemNumber", L"A_Channels", Choice(L"Stereo", 2),
                              [](P p) { return p.m_A_Channels == 2; }},
                    ValueCase{"ThreadsLeadingNumber", L"G_FileRecThreads", Text(L"4 threads"),
                              [](P p) { return p.m_G_FileRecThreads == 4; }},
                    ValueCase{"PadColour", L"V_PadColor", Colour(0x00FF0010),
                              [](P p) { return p.m_V_PadColor == 0x00FF0010u; }},
                    ValueCase{"PadWithoutColourUnchanged", L"V_PadColor", Text(L"red"),
                              [](P p) { return p.m_V_PadColor == 0u; }},
                    ValueCase{"BooleanOfACheckbox", L"G_Merge", Checkbox(true),
                              [](P p) { return p.m_G_Merge == 1; }},
                    ValueCase{"BooleanOfAnInteger", L"V_Enable", Number(5),
                              [](P p) { return p.m_V_Enable == 1; }},
                    ValueCase{"BooleanOfNeither", L"G_Overwrite", Text(L"yes"),
                              [](P p) { return p.m_G_Overwrite == 0; }},
                    ValueCase{"WidthOfAnIntegerRow", L"V_FrameSize_Width", Number(640),
                              [](P p) { return p.m_V_FrameSize_Width == 640; }},
                    ValueCase{"WidthOfATextRowIsZero", L"V_FrameSize_Height", Text(L"480"),
                              [](P p) { return p.m_V_FrameSize_Height == 0; }},
                    ValueCase{"DurationAsHoursMinutesSeconds", L"G_RecDur", Text(L"0:01:05"),
                              [](P p) { return p.m_G_RecDur == 65'000'000; }}),
    [](const testing::TestParamInfo<ValueCase>& instance) { return instance.param.label; });

// The same texts read strictly refuse what a profile reader would read as 0.
TEST(StrictProfileValueTest, RefusesWhatCannotBeReadWhole)
{
    // Each text here has a lenient case above that yields a partial number or 0. Read strictly
    // from the text alone, it must be refused.
    for (const auto& [key, text] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"G_FileRecThreads", L"4 threads"},
                                                            {L"A_Channels", L"two"},
                                                            {L"A_SampleRate", L"22.05 kHz"},
                                                            {L"V_FrameSize_Width", L"640px"},
                                                            {L"G_Overwrite", L"maybe"},
                                                            {L"A_TSOffset", L"soon"},
                                                            {L"V_PadColor", L"red"}})
    {
        // A fresh parameter set for each key, so no earlier store can affect the next one.
        CParameterManager params;
        std::wstring error;
        EXPECT_FALSE(StoreProfileValue(params, key, ProfileValue::FromText(text), &error))
            << wxString(key);
        // The refusal text must name the key, so the message points at the setting that was given.
        EXPECT_NE(error.find(key), std::wstring::npos) << wxString(error);
    }
}

TEST(StrictProfileValueTest, TypedValuesAreReadFromTheirText)
{
    // One parameter set collects all six values, and the ASSERT stops at the first key that is
    // refused.
    CParameterManager params;
    // Strict reading still accepts whole texts: "on" as a boolean, a hexadecimal colour in mixed
    // case, a negative offset, a negative duration, and a custom value with parentheses that only
    // looks like a colour.
    for (const auto& [key, text] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"V_FrameSize_Width", L"640"},
                                                            {L"G_Merge", L"on"},
                                                            {L"V_PadColor", L"0x0a0B0c"},
                                                            {L"A_TSOffset", L"-3000000"},
                                                            {L"G_RecDur", L"-1"},
                                                            {L"note", L"(1,2,3)"}})
        ASSERT_TRUE(StoreProfileValue(params, key, ProfileValue::FromText(text))) << wxString(key);
    EXPECT_EQ(params.m_V_FrameSize_Width, 640);
    EXPECT_EQ(params.m_G_Merge, 1);
    // The hex text's three bytes land in the low 24 bits in the order written.
    EXPECT_EQ(params.m_V_PadColor, 0x000A0B0Cu);
    // The negative offset is multiplied by 1000 just like a positive one, giving a value beyond 32
    // bits.
    EXPECT_EQ(params.m_A_TSOffset, -3'000'000'000LL);
    // Unlike the offset, the duration "-1" is stored as it is, not scaled.
    EXPECT_EQ(params.m_G_RecDur, -1);
    // An unknown key keeps its text as a custom value.
    EXPECT_EQ(Custom(params, L"note"), L"(1,2,3)");
}
} // namespace
