// The parameter set filled from the grid: which row fills which value, with the user's edits,
// hidden rows included, and what a sheet without rows or without a sheet gives.
#include "engine/ParameterManager.h"
#include "profiles/ParameterManagerGrid.h"
#include "tests/profiles/ParameterDump.h"
#include "tests/profiles/SheetFixture.h"

namespace
{
using namespace qvtest;

// Each test loads profile XML into the fixture's sheet and grid, then fills a CParameterManager
// from them with LoadFromGrid and checks its members and custom values.
class GridParametersTest : public SheetTest
{
protected:
    // Loads a profile whose only category is Video and holds the given rows, then fills a fresh
    // set from that sheet. The set lives in m_set, so the returned reference stays valid for the
    // rest of the test.
    CParameterManager& Filled(const std::string& rows)
    {
        EXPECT_EQ(Load(ProfileXml(CategoryXml("Video", rows))), 0);
        m_set = std::make_unique<CParameterManager>();
        EXPECT_EQ(LoadFromGrid(*m_set, m_sheet.get()), 0);
        return *m_set;
    }

    std::unique_ptr<CParameterManager> m_set;

    static std::wstring Custom(const CParameterManager& set, const wchar_t* name)
    {
        const auto found = set.m_customValues.find(name);
        return found == set.m_customValues.end() ? L"<none>" : found->second;
    }
};

TEST_F(GridParametersTest, CodecsGiveTheTextTheRowShows)
{
    // The combobox keeps its typed text xvid even though it is not among its choices; the choice
    // with value 5 gives its label H.264.
    CParameterManager& set = Filled(ChoiceXml("combobox", "V_Codec", "a=1", "xvid") +
                                    ChoiceXml("choice", "A_Codec", "MP3=1|H.264=5", "5"));
    EXPECT_EQ(set.m_V_Codec, L"xvid");
    EXPECT_EQ(set.m_A_Codec, L"H.264");
    // The filled set names the plugin entry that owns the sheet.
    EXPECT_EQ(set.GetEncoderPlugin(), &m_owner);
}

TEST_F(GridParametersTest, CustomRowsByTheirKind)
{
    CParameterManager& set =
        Filled(ChoiceXml("choice", "Quality", "Low=1|High=5", "5") +
               RowXml("checkbox", "Loss", ValueXml("True")) +
               RowXml("checkbox", "NoLoss", ValueXml("False")) +
               ChoiceXml("flags", "ff_flags", "a=1|b=2|c=4", "a, c") +
               RowXml("int", "quality", ValueXml("90")) + "<parent><id>Size</id><help>h</help>" +
               RowXml("int", "W", ValueXml("320")) + RowXml("checkbox", "K", ValueXml("True")) +
               "</parent>");
    // Custom choices keep the number, checkboxes become 1 or 0, and flags keep the grid's text;
    // GetValueString turns "a, c" into "+a+c".
    EXPECT_EQ(Custom(set, L"Quality"), L"5");
    EXPECT_EQ(Custom(set, L"Loss"), L"1");
    EXPECT_EQ(Custom(set, L"NoLoss"), L"0");
    EXPECT_EQ(Custom(set, L"ff_flags"), L"a, c");
    wchar_t buffer[MM_VALUE_BUFFER_CHARS];
    ASSERT_EQ(set.GetValueString(L"ff_flags", buffer), 0);
    EXPECT_STREQ(buffer, L"+a+c");
    EXPECT_EQ(Custom(set, L"quality"), L"90");
    // The category row itself also leaves a custom value, which is empty.
    EXPECT_EQ(Custom(set, L"Video"), L"");
    EXPECT_EQ(Custom(set, L"W"), L"320");
    // A parent row stores the text the grid makes of its child rows.
    EXPECT_EQ(Custom(set, L"Size"), L"320; K caption");
}

TEST_F(GridParametersTest, MembersAndTheirConversions)
{
    CParameterManager& set = Filled(
        RowXml("string", "V_CodecFourCC", ValueXml("DIVX")) +
        RowXml("string", "A_CodecFourCC", ValueXml("DIVX2")) +
        RowXml("int", "A_Volume", ValueXml("20")) + RowXml("int", "A_TSOffset", ValueXml("-40")) +
        ChoiceXml("choice", "A_SampleRate", "8000=0|22.05 kHz=1|48000=5", "1") +
        ChoiceXml("choice", "A_Channels", "Mono=1|Stereo=2", "2") +
        RowXml("color", "V_PadColor", ValueXml("(255,0,16)")) +
        RowXml("string", "G_RecDur", ValueXml("1:00:00")) +
        RowXml("string", "G_FileRecThreads", ValueXml("3")) +
        RowXml("checkbox", "V_FrameSize_KeepAspect", ValueXml("True")) +
        RowXml("int", "V_FrameSize_Width", ValueXml("352")) +
        RowXml("string", "G_FileTitle", ValueXml("Title")) +
        RowXml("checkbox", "G_FileCreateThumb", ValueXml("true"), "0"));
    // The four characters pack with the first in the lowest byte: D 0x44, I 0x49, V 0x56, X 0x58.
    // Five characters give 0.
    EXPECT_EQ(set.m_V_CodecFourCC, 0x58564944u);
    EXPECT_EQ(set.m_A_CodecFourCC, 0u);
    // Volume scales by 256/10, so 20 gives 512; the offset scales by 1000, so -40 gives -40000.
    // The sample rate comes from the chosen label, so 22.05 kHz gives 22.
    EXPECT_EQ(set.m_A_Volume, 512);
    EXPECT_EQ(set.m_A_TSOffset, -40'000);
    EXPECT_EQ(set.m_A_SampleRate, 22);
    EXPECT_EQ(set.m_A_Channels, 2);
    // The colour (255,0,16) packs with red highest, giving 0xFF0010. The duration 1:00:00 is one
    // hour in microseconds, 3 600 000 000.
    EXPECT_EQ(set.m_V_PadColor, 0xFF0010u);
    EXPECT_EQ(set.m_G_RecDur, 3'600'000'000LL);
    EXPECT_EQ(set.m_G_FileRecThreads, 3);
    EXPECT_EQ(set.GetVideoStretch(), 0);
    EXPECT_EQ(set.m_V_FrameSize_Width, 352);
    EXPECT_EQ(set.m_G_FileTitle, L"Title");
    // Hidden rows count like all others.
    EXPECT_EQ(set.m_G_FileCreateThumb, 1);
    // A row that fills a member leaves no custom value.
    EXPECT_TRUE(set.m_customValues.count(L"A_Volume") == 0);
}

// The edits are made on the grid after loading and before LoadFromGrid, so the set must take the
// grid's current values: A_Volume 5, not the file's 10, gives 128.
TEST_F(GridParametersTest, UserEditsAreRead)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml(
                  "General", "<preset type=\"1\"/>" + RowXml("int", "A_Volume", ValueXml("10"))))),
              0);
    m_grid->SetPropertyValue("G_OutFolder", wxString("/out"));
    m_grid->SetPropertyValue("G_Overwrite", false);
    m_grid->SetPropertyValue("A_Volume", 5L);
    CParameterManager set;
    ASSERT_EQ(LoadFromGrid(set, m_sheet.get()), 0);
    EXPECT_EQ(set.m_G_OutFolder, L"/out");
    EXPECT_EQ(set.m_G_Overwrite, 0);
    EXPECT_EQ(set.m_G_Merge, 0);
    EXPECT_EQ(set.m_A_Volume, 128);
}

TEST_F(GridParametersTest, MissingRowsKeepTheDefaultsAndEarlierValuesGo)
{
    // The set starts with changed values. LoadFromGrid must reset every member and drop old custom
    // values before reading, so members without rows return to their defaults.
    ASSERT_EQ(Load(ProfileXml(CategoryXml("General", "<preset type=\"1\" nooverwrite=\"1\"/>"))),
              0);
    CParameterManager set;
    set.m_G_Overwrite = 0;
    set.SetCustomValue(L"stale", L"1");
    set.m_converting = 0;
    ASSERT_EQ(LoadFromGrid(set, m_sheet.get()), 0);
    EXPECT_EQ(set.m_G_Overwrite, 1);
    EXPECT_EQ(set.m_A_Volume, 256);
    EXPECT_EQ(set.m_G_RecDur, -1);
    EXPECT_EQ(set.m_converting, 1);
    EXPECT_EQ(set.m_customValues.count(L"stale"), 0u);
    EXPECT_EQ(set.m_overwriteAllowed, 1);
}

// With no rows at all, the set equals a default set apart from the encoder plugin, compared value
// by value through DumpParameters.
TEST_F(GridParametersTest, EmptyProfileGivesTheDefaultsWithItsPlugin)
{
    ASSERT_EQ(Load(ProfileXml("")), 0);
    CParameterManager set;
    ASSERT_EQ(LoadFromGrid(set, m_sheet.get()), 0);
    CParameterManager defaults;
    defaults.SetEncoderPlugin(&m_owner);
    EXPECT_EQ(DumpParameters(set), DumpParameters(defaults));
}

// Two rows share a key, once for a member and once for a custom value; in both cases the later
// row's value is kept.
TEST_F(GridParametersTest, LaterRowOfAKeyWins)
{
    CParameterManager& set =
        Filled(RowXml("string", "V_Bitrate", ValueXml("100")) +
               RowXml("string", "V_Bitrate", ValueXml("200")) +
               RowXml("int", "custom", ValueXml("1")) + RowXml("int", "custom", ValueXml("2")));
    EXPECT_EQ(set.m_V_Bitrate, L"200");
    EXPECT_EQ(Custom(set, L"custom"), L"2");
}

// A null sheet returns -1 before anything is reset, so the value set beforehand survives.
TEST_F(GridParametersTest, NullSheetLeavesTheSetAlone)
{
    CParameterManager set;
    set.m_A_Volume = 7;
    EXPECT_EQ(LoadFromGrid(set, nullptr), -1);
    EXPECT_EQ(set.m_A_Volume, 7);
}
} // namespace
