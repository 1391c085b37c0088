// The .profile format rules both readers share: item lists, chosen items, flags, colours, and
// how a row's value is stored under its key in the parameter set.
#include "profiles/core/ProfileFormat.h"
#include "tests/support/TestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
// One parsing case: the list text, whether item numbers are read as hexadecimal, and the
// caption/number pairs ParseProfileItems must return, in order.
struct ItemsCase
{
    const char* text;
    bool hexadecimal;
    std::vector<std::pair<const char*, long>> expected;
};

// Googletest finds this overload by argument-dependent lookup and uses it to name a failing case
// by its text, with " hex" added for hexadecimal cases, instead of printing raw bytes.
void PrintTo(const ItemsCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"' << (c.hexadecimal ? " hex" : "");
}

class ProfileItemsTest : public testing::TestWithParam<ItemsCase>
{
};

// The size is asserted before the loop so the indexed reads stay in range, and each expectation
// streams the index so a failure names the item.
TEST_P(ProfileItemsTest, CutsAtBarsAndFirstEquals)
{
    const ItemsCase& c = GetParam();
    const std::vector<ProfileItem> items =
        ParseProfileItems(wxString::FromUTF8(c.text), c.hexadecimal);
    // A wrong count stops the case here, because comparing items one by one would be meaningless.
    ASSERT_EQ(items.size(), c.expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].caption, wxString::FromUTF8(c.expected[i].first)) << i;
        EXPECT_EQ(items[i].number, c.expected[i].second) << i;
    }
}

// Traced from the cases: "Best" has no "=" and gets number 0; an empty piece between bars gives an
// empty item ("a||b" gives three items), yet "a|" and "a||" give only "a", "|||" gives one empty
// item and "" gives none. Numbers skip leading blanks and stop at junk (" -7z" gives -7), "a=3"
// after the first "=" gives 0, and too large a value is clamped (INT32_MAX, and 0xFFFFFFFF in hex,
// where "0x" is optional and "00000010" gives 16).
INSTANTIATE_TEST_SUITE_P(
    Lists, ProfileItemsTest,
    testing::Values(
        ItemsCase{"Low=1|High=2|Best", false, {{"Low", 1}, {"High", 2}, {"Best", 0}}},
        ItemsCase{"a||b", false, {{"a", 0}, {"", 0}, {"b", 0}}},
        ItemsCase{"|a", false, {{"", 0}, {"a", 0}}}, ItemsCase{"a|", false, {{"a", 0}}},
        ItemsCase{"a||", false, {{"a", 0}}}, ItemsCase{"|||", false, {{"", 0}}},
        ItemsCase{"", false, {}},
        ItemsCase{"x= -7z|y=a=3|big=99999999999", false, {{"x", -7}, {"y", 0}, {"big", INT32_MAX}}},
        ItemsCase{"Fast=0x1|Safe=0x00000004", true, {{"Fast", 1}, {"Safe", 4}}},
        ItemsCase{"A=00000010|B=ffffffff|C=0x1FFFFFFFF|D=zz",
                  true,
                  {{"A", 16}, {"B", 0xFFFFFFFFL}, {"C", 0xFFFFFFFFL}, {"D", 0}}},
        ItemsCase{"Grüße=3", false, {{"Grüße", 3}}}));

// The first item whose number matches wins, so 2 gives "High" and not "Again"; "Best" carries 0,
// and 7 matches nothing, so the first item "Low" stands in. Only an empty list gives nullptr.
TEST(ChosenProfileItem, FirstItemStandsForANumberNoItemHas)
{
    const std::vector<ProfileItem> items = ParseProfileItems("Low=1|High=2|Best|Again=2", false);
    EXPECT_EQ(ChosenProfileItem(items, 2)->caption, "High");
    EXPECT_EQ(ChosenProfileItem(items, 0)->caption, "Best");
    EXPECT_EQ(ChosenProfileItem(items, 7)->caption, "Low");
    EXPECT_EQ(ChosenProfileItem({}, 0), nullptr);
}

// The names are split at commas and trimmed, so " Fast , Safe " gives 1|4 = 5. Unknown names add
// nothing, the match is case-sensitive ("safe" gives 0), and an empty text gives 0.
TEST(ProfileFlagsValue, UnitesTheNamedItems)
{
    const std::vector<ProfileItem> items = ParseProfileItems("Fast=0x1|Safe=0x4|Big=0x10", true);
    EXPECT_EQ(ProfileFlagsValue(items, "Safe"), 4);
    EXPECT_EQ(ProfileFlagsValue(items, " Fast , Safe "), 5);
    EXPECT_EQ(ProfileFlagsValue(items, "Unknown,Big"), 0x10);
    EXPECT_EQ(ProfileFlagsValue(items, "safe"), 0);
    EXPECT_EQ(ProfileFlagsValue(items, ""), 0);
}

// rgb is the expected value in 0xRRGGBB order.
struct ColourCase
{
    const char* text;
    uint32_t rgb;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ProfileColourTest : public testing::TestWithParam<ColourCase>
{
};

// Worked cases: "(1 ,2,3)" stops at the blank after 1 and gives 0x010000, "(010,0,0)" is octal 8,
// "0x10" is 16, 300 is clamped to 255 and -5 to 0, and a blank before "(" gives 0. Names such as
// "Red" and "navy" give their colour, and an unknown name gives 0.
TEST_P(ProfileColourTest, ReadsThePatternOrAName)
{
    EXPECT_EQ(ParseProfileColour(wxString::FromUTF8(GetParam().text)), GetParam().rgb);
}

// Components are read as "(%i,%i,%i)" reads them; one it cannot read stays 0, and each is kept
// within 0..255 instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileColourTest,
    testing::Values(ColourCase{"(255,0,16)", 0xFF0010}, ColourCase{"( 1, 2, 3)", 0x010203},
                    ColourCase{"(1 ,2,3)", 0x010000}, ColourCase{"(300,-5,0x10)", 0xFF0010},
                    ColourCase{"(010,0,0)", 0x080000}, ColourCase{"(1,2)", 0x010200},
                    ColourCase{"(7", 0x070000}, ColourCase{"(a,b,c)", 0},
                    ColourCase{"(1,2,3,4)", 0x010203}, ColourCase{"Red", 0xFF0000},
                    ColourCase{"navy", 0x000080}, ColourCase{"bogus", 0}, ColourCase{"", 0},
                    ColourCase{" (1,2,3)", 0}));

// Components are written in decimal, so the text read back by ParseProfileColour gives the same
// value.
TEST(FormatProfileColour, WritesDecimalComponents)
{
    EXPECT_EQ(FormatProfileColour(0xFF0010), "(255,0,16)");
    EXPECT_EQ(ParseProfileColour(FormatProfileColour(0x0A0B0C)), 0x0A0B0Cu);
}

// The level is the leading number of the "type" attribute: missing gives 0, "2abc" gives 2, "-3"
// gives -3. The attribute is deleted before it is added again, so the element carries a single
// "type".
TEST(ProfileLevel, LeadingNumberOfType)
{
    wxXmlNode element(wxXML_ELEMENT_NODE, "int");
    EXPECT_EQ(ProfileLevel(element), 0);
    element.AddAttribute("type", "2abc");
    EXPECT_EQ(ProfileLevel(element), 2);
    element.DeleteAttribute("type");
    element.AddAttribute("type", "-3");
    EXPECT_EQ(ProfileLevel(element), -3);
}

// The last child with the name wins, so "2" is read, not "1", and the "label" child between them
// is skipped. A missing child and a child without a text node both give "".
TEST(ProfileChildText, TakesTheLastChildOfTheNameAndItsFirstText)
{
    wxXmlNode element(wxXML_ELEMENT_NODE, "int");
    // Each child is allocated with new and handed to the element, whose destructor frees its
    // children.
    auto add = [&element](const char* name, const char* text)
    {
        auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, name);
        if (text)
            child->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), text));
        element.AddChild(child);
    };
    add("value", "1");
    add("label", "L");
    add("value", "2");
    EXPECT_EQ(ProfileChildText(element, "value"), "2");
    EXPECT_EQ(ProfileChildText(element, "help"), "");
    add("help", nullptr);
    EXPECT_EQ(ProfileChildText(element, "help"), "");
}

// The keys taken from a row's shown text are members of the set, read from the text: a choice
// listing sample rates gives the rate it shows, not the item's number.
TEST(IsTextReadProfileKey, KeysReadFromTheShownText)
{
    // Each key stores a choice with number 5 and text "48000". No custom value is left, so each of
    // these keys lands in a named member of the set.
    for (const char* key : {"G_Ext", "V_Codec", "A_SampleRate", "G_FileRecThreads", "G_RecDur",
                            "V_CodecFourCC", "G_PostCommand"})
    {
        EXPECT_TRUE(IsTextReadProfileKey(key)) << key;
        CParameterManager set;
        StoreProfileValue(set, wxString(key).ToStdWstring(),
                          ProfileNumberValue("choice", 5, "48000"));
        EXPECT_TRUE(set.m_customValues.empty()) << key;
    }
    // A fresh set shows the member is filled from the shown text: 48000, not the item number 5.
    CParameterManager set;
    StoreProfileValue(set, L"A_SampleRate", ProfileNumberValue("choice", 5, "48000"));
    EXPECT_EQ(set.m_A_SampleRate, 48000);
    // These keys read the number, not the text; "Quality" is not a named member at all.
    for (const char* key : {"A_Channels", "A_Volume", "V_FrameSize_Width", "V_Enable", "Quality"})
        EXPECT_FALSE(IsTextReadProfileKey(key)) << key;
}
} // namespace
