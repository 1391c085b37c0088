// The full edition fills the parameter set from the grid, the Express edition straight from the
// file: for every shipped profile and a table of hand-made ones both give the same set, except
// where the Express reader is known to differ, which each case states.
#include "engine/ParameterManager.h"
#include "profiles/ParameterManagerGrid.h"
#include "profiles/core/ProfileParameters.h"
#include "tests/profiles/ParameterDump.h"
#include "tests/profiles/SheetFixture.h"

#include <filesystem>
#include <map>
#include <set>

namespace
{
using namespace qvtest;

const char* const kAbsent = "<absent>";
const char* const kAny = "<any>";

// Key of the dump to (grid's value, Express reader's value).
using Differences = std::map<std::string, std::pair<std::string, std::string>>;

class ReadersAgreeTest : public SheetTest
{
protected:
    void Compare(const wxString& path, Differences differences)
    {
        m_sheet->m_defaultOutFolder = "/grid/out";
        ASSERT_EQ(m_sheet->Load(&m_owner, path, nullptr), 0);
        CParameterManager grid;
        ASSERT_EQ(LoadFromGrid(grid, m_sheet.get()), 0);
        CParameterManager express;
        ASSERT_EQ(LoadFromProfileFile(path, &m_owner, express), 0);

        // Categories and parents are rows of the grid but give the Express reader no item.
        for (const auto& record : m_sheet->m_params)
        {
            if (record->m_elementName == "category" || record->m_elementName == "parent")
                differences.emplace("custom:" + record->m_paramName.utf8_string(),
                                    std::pair<std::string, std::string>{kAny, kAbsent});
        }
        // The preset's rows are the grid's; the Express window sets them from its own controls.
        const wxPGProperty* folder = m_grid->GetPropertyByName("G_OutFolder");
        if (folder &&
            static_cast<const CProfileParam*>(folder->GetClientData())->m_elementName == "preset")
            differences.emplace("G_OutFolder",
                                std::pair<std::string, std::string>{"/grid/out", ""});

        const auto fromGrid = DumpParameters(grid);
        const auto fromFile = DumpParameters(express);
        std::set<std::string> keys;
        for (const auto& [key, value] : fromGrid)
            keys.insert(key);
        for (const auto& [key, value] : fromFile)
            keys.insert(key);
        for (const std::string& key : keys)
        {
            const auto a = fromGrid.find(key);
            const auto b = fromFile.find(key);
            const std::string gridValue = a == fromGrid.end() ? kAbsent : a->second;
            const std::string fileValue = b == fromFile.end() ? kAbsent : b->second;
            const auto known = differences.find(key);
            if (known == differences.end())
            {
                EXPECT_EQ(gridValue, fileValue) << key;
                continue;
            }
            if (known->second.first != kAny)
            {
                EXPECT_EQ(gridValue, known->second.first) << key << " from the grid";
            }
            EXPECT_EQ(fileValue, known->second.second) << key << " from the file";
        }
    }
};

struct AgreeCase
{
    const char* name;
    std::string rows;
    Differences differences;
};

void PrintTo(const AgreeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandMadeProfilesTest : public ReadersAgreeTest, public testing::WithParamInterface<AgreeCase>
{
};

TEST_P(HandMadeProfilesTest, BothReadersGiveTheSameSet)
{
    Compare(WriteProfile(ProfileXml(CategoryXml("C", GetParam().rows))), GetParam().differences);
}

const std::string kPresets = "Original=0|Custom=1|NTSC=2|PAL=3";

INSTANTIATE_TEST_SUITE_P(
    Profiles, HandMadeProfilesTest,
    testing::Values(
        AgreeCase{"Choices",
                  ChoiceXml("choice", "V_Codec", "Low=0|Mid=1|High=2", "2") +
                      ChoiceXml("choice", "Quality", "Low=1|High=5", "5") +
                      ChoiceXml("choice", "Missing", "Low=1|High=5", "7") +
                      ChoiceXml("choice", "A_SampleRate", "8000=0|44100=4|48000=5", "5") +
                      ChoiceXml("choice", "A_Channels", "Mono=1|Stereo=2", "9") +
                      ChoiceXml("choice", "NoItems", "", "4") +
                      ChoiceXml("combobox", "V_FrameRate", "25=0|30=0", "29.97"),
                  // A number no item carries: the grid shows the first item, the Express
                  // reader keeps the default.
                  {{"custom:Missing", {"1", "7"}},
                   {"A_Channels", {"1", "9"}},
                   {"custom:NoItems", {kAny, "4"}}}},
        // A codec choice's default is matched as text by the Express reader, as a number here.
        AgreeCase{"CodecChoiceByText",
                  ChoiceXml("choice", "A_Codec", "MP3=2|AAC=3", "02") +
                      ChoiceXml("choice", "V_Codec", "x=1", "7"),
                  {{"A_Codec", {"MP3", ""}}, {"V_Codec", {"x", ""}}}},
        // Flags come from the default as written there, from the items set here.
        AgreeCase{"Flags",
                  ChoiceXml("flags", "ff_flags", "Fast=0x1|Safe=0x4", "Safe") +
                      ChoiceXml("flags", "ff_flags2", "Fast=0x1|Safe=0x4", " Safe , Fast,Nope"),
                  {{"custom:ff_flags2", {"Fast, Safe", " Safe , Fast,Nope"}}}},
        AgreeCase{"Colours",
                  RowXml("color", "V_PadColor", ValueXml("(255,0,16)")) +
                      RowXml("color", "Tint", ValueXml("Red")) +
                      RowXml("color", "Part", ValueXml("(1,2)")) +
                      RowXml("color", "Bad", ValueXml("(300,x,-1)")),
                  {}},
        // The Express reader strips trailing blanks from a check box's text.
        AgreeCase{"CheckBoxes",
                  RowXml("checkbox", "V_Enable", ValueXml("TRUE  ")) +
                      RowXml("checkbox", "A_Enable", ValueXml("yes")) +
                      RowXml("checkbox", "Loss", ValueXml("True")) +
                      RowXml("checkbox", "G_FileCreateThumb", ValueXml("true"), "0"),
                  {{"V_Enable", {"0", "1"}}}},
        AgreeCase{"NestedParents",
                  "<parent><id>Outer</id><help>h</help>" + RowXml("int", "O1", ValueXml("1")) +
                      "<parent><id>Inner</id><help>h</help>" +
                      RowXml("string", "V_Bitrate", ValueXml("300")) + "</parent>" +
                      RowXml("int", "O2", ValueXml("2")) + "</parent>",
                  {}},
        AgreeCase{"DisabledVideoAndAudio",
                  RowXml("checkbox", "V_Enable", ValueXml("False")) +
                      RowXml("checkbox", "A_Enable", ValueXml("False")) +
                      RowXml("string", "V_Codec", ValueXml("rv20")) +
                      RowXml("string", "A_Codec", ValueXml("cook")),
                  {}},
        // The preset's attributes become the Express window's allowed flags.
        AgreeCase{"PresetAttributes",
                  "<preset type=\"1\" nooverwrite=\"1\" nomerge=\"1\"/>",
                  {{"overwriteAllowed", {"1", "0"}}, {"mergeAllowed", {"1", "0"}}}},
        AgreeCase{"PresetRows", "<preset type=\"1\"/>", {}},
        // The grid applies the frame-size preset when it loads; the file says 640 by 360.
        AgreeCase{"FrameSizePreset",
                  "<parent><id>FrameSize</id><help>h</help>" +
                      ChoiceXml("choice", "V_FrameSize_Preset", kPresets, "2") +
                      RowXml("int", "V_FrameSize_Width", ValueXml("640")) +
                      RowXml("int", "V_FrameSize_Height", ValueXml("360")) + "</parent>",
                  {{"V_FrameSize_Width", {"720", "640"}}, {"V_FrameSize_Height", {"480", "360"}}}},
        // The grid takes a frame size only from a number row; the Express reader reads the
        // number a text gives.
        AgreeCase{"Numbers",
                  RowXml("int", "A_Volume", ValueXml("20")) +
                      RowXml("int", "A_TSOffset", ValueXml("-40")) +
                      RowXml("int", "V_FrameSize_Width", ValueXml("99999999999")) +
                      RowXml("string", "G_RecDur", ValueXml("0:01:05")) +
                      RowXml("string", "G_FileRecThreads", ValueXml("3")) +
                      RowXml("string", "V_CodecFourCC", ValueXml("DIVX")) +
                      ChoiceXml("combobox", "V_FrameSize_Height", "a=1", "240"),
                  {{"V_FrameSize_Height", {"0", "240"}}}},
        AgreeCase{"TextsAndRepeatedKeys",
                  RowXml("textbox", "G_FileComment", ValueXml("two&#10;lines")) +
                      RowXml("dir", "G_OutFolder", ValueXml("/from/file")) +
                      RowXml("string", "V_Bitrate", ValueXml("100")) +
                      RowXml("string", "V_Bitrate", ValueXml("200")) +
                      RowXml("int", "Hidden", ValueXml("3"), "0"),
                  {}}),
    [](const testing::TestParamInfo<AgreeCase>& instance)
    { return std::string(instance.param.name); });

TEST_F(ReadersAgreeTest, RowsBeforeTheFirstPageCountOnlyForTheExpressReader)
{
    Compare(WriteProfile(
                "<profile>" + RowXml("int", "Early", ValueXml("1")) + "<page><label>P</label>" +
                CategoryXml("C", RowXml("int", "Late", ValueXml("2"))) + "</page></profile>"),
            {{"custom:Early", {kAbsent, "1"}}});
}

class ShippedProfilesAgreeTest : public ReadersAgreeTest,
                                 public testing::WithParamInterface<std::string>
{
};

TEST_P(ShippedProfilesAgreeTest, BothReadersGiveTheSameSet)
{
    Compare(Wx(GetParam()), {});
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedProfilesAgreeTest,
                         testing::ValuesIn(qvtest::ProfileFilesUnder(QV_SHIPPED_PLUGINS)),
                         [](const testing::TestParamInfo<std::string>& instance)
                         { return std::filesystem::path(instance.param).stem().string(); });
} // namespace
