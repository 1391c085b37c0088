// Loading .profile files into the property grid: pages, categories, rows of every kind, levels,
// placement, the preset rows, and files that are not profiles at all.
#include "engine/XmlFile.h"
#include "tests/profiles/HostileProfiles.h"
#include "tests/profiles/SheetFixture.h"

#include <set>
#include <wx/filename.h>

namespace
{
using namespace qvtest;

// The fixture is used unchanged. Load feeds XML text to m_sheet, and the helpers read back rows,
// keys, visibility and text from m_grid.
class ProfileLoadTest : public SheetTest
{
};

TEST_F(ProfileLoadTest, BasicRowIsShownAdvancedRowOnlyInTheAdvancedView)
{
    // advanced starts at -1 so the test can see Load write 0 or 1 into it.
    int advanced = -1;
    // Only Expert passes a fifth argument. That hides it in the basic view, draws its label in
    // (5,5,80) and makes Load report advanced rows as 1.
    const std::string rows = ChoiceXml("choice", "Basic", "A=1|B=2", "2") +
                             ChoiceXml("choice", "Expert", "A=1", "1", "2");
    ASSERT_EQ(Load(ProfileXml(CategoryXml("Video", rows)), &advanced), 0);
    EXPECT_EQ(m_grid->GetPageCount(), 1u);
    EXPECT_EQ(Keys(), "Video Basic Expert");
    EXPECT_TRUE(Row("Video")->IsCategory());
    EXPECT_EQ(Row("Video")->GetLabel(), "Video rows");
    EXPECT_EQ(Row("Video")->GetHelpString(), "About Video");
    EXPECT_TRUE(Shown("Basic"));
    EXPECT_EQ(TextOf("Basic"), "B");
    EXPECT_FALSE(Shown("Expert"));
    EXPECT_EQ(Row("Expert")->GetCell(0).GetFgCol(), wxColour(5, 5, 80));
    EXPECT_NE(Row("Basic")->GetCell(0).GetFgCol(), wxColour(5, 5, 80));
    EXPECT_EQ(advanced, 1);

    // m_viewMode takes effect when ApplyViewMode runs: mode 2 shows advanced rows, and mode 1
    // hides them again.
    m_sheet->m_viewMode = 2;
    m_sheet->ApplyViewMode();
    EXPECT_TRUE(Shown("Expert"));
    m_sheet->m_viewMode = 1;
    m_sheet->ApplyViewMode();
    EXPECT_FALSE(Shown("Expert"));
}

TEST_F(ProfileLoadTest, LevelsDecideTheViews)
{
    // Of these levels, only -1 is shown, in both views; no level, 0 and 3 stay hidden in both.
    ASSERT_EQ(
        Load(ProfileXml(CategoryXml("C", RowXml("int", "NoType", ValueXml("1"), "") +
                                             RowXml("int", "Zero", ValueXml("1"), "0") +
                                             RowXml("int", "Three", ValueXml("1"), "3") +
                                             RowXml("int", "Negative", ValueXml("1"), "-1")))),
        0);
    for (int mode : {1, 2})
    {
        m_sheet->m_viewMode = mode;
        m_sheet->ApplyViewMode();
        EXPECT_FALSE(Shown("NoType")) << mode;
        EXPECT_FALSE(Shown("Zero")) << mode;
        EXPECT_FALSE(Shown("Three")) << mode;
        EXPECT_TRUE(Shown("Negative")) << mode;
    }
    // Never shown, yet a row of the profile.
    ASSERT_NE(RecordOf("NoType"), nullptr);
    // A row without a level is kept with level 0.
    EXPECT_EQ(RecordOf("NoType")->m_level, 0);
}

TEST_F(ProfileLoadTest, HiddenCategoryHidesItsRows)
{
    // CategoryXml's last argument 2 hides the category and its rows until view mode 2.
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", RowXml("int", "Inside", ValueXml("1")), 2))), 0);
    EXPECT_FALSE(Shown("Inside"));
    m_sheet->m_viewMode = 2;
    m_sheet->ApplyViewMode();
    EXPECT_TRUE(Shown("Inside"));
}

TEST_F(ProfileLoadTest, AdvancedFlagIsZeroWithoutAdvancedRows)
{
    int advanced = -1;
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", RowXml("int", "A", ValueXml("1")))), &advanced), 0);
    EXPECT_EQ(advanced, 0);
}

TEST_F(ProfileLoadTest, RowsOfACategoryWithoutHelpJoinTheCategoryBefore)
{
    // Top has no help, so AtTop goes to the root. NoHelp also has none, so it makes no row and
    // Joined goes under First. In Late, the category row appears only when its help is met:
    // BeforeHelp still goes under First and AfterHelp under Late.
    ASSERT_EQ(Load(ProfileXml("<category><id>Top</id>" + RowXml("int", "AtTop", ValueXml("1")) +
                              "</category>" + CategoryXml("First", "") +
                              "<category><id>NoHelp</id><label>x</label>" +
                              RowXml("int", "Joined", ValueXml("2")) + "</category>" +
                              "<category type=\"1\"><id>Late</id><label>L</label>" +
                              RowXml("int", "BeforeHelp", ValueXml("3")) + "<help>h</help>" +
                              RowXml("int", "AfterHelp", ValueXml("4")) + "</category>")),
              0);
    EXPECT_EQ(Keys(), "AtTop First Joined BeforeHelp Late AfterHelp");
    EXPECT_EQ(Row("NoHelp"), nullptr);
    EXPECT_TRUE(Row("AtTop")->GetParent()->IsRoot());
    EXPECT_EQ(Row("Joined")->GetParent(), Row("First"));
    EXPECT_EQ(Row("BeforeHelp")->GetParent(), Row("First"));
    EXPECT_EQ(Row("AfterHelp")->GetParent(), Row("Late"));
}

TEST_F(ProfileLoadTest, ParentHoldsTheRowsAfterItsHelp)
{
    // Before comes ahead of the parent's help, so it stays under C with no parent row. W and H
    // come after it, so they go under Size and are found as Size.W.
    ASSERT_EQ(Load(ProfileXml(CategoryXml(
                  "C", "<parent type=\"1\"><id>Size</id><label>Size</label><value>x</value>" +
                           RowXml("int", "Before", ValueXml("1")) + "<help>size help</help>" +
                           RowXml("int", "W", ValueXml("320")) +
                           RowXml("int", "H", ValueXml("240")) + "</parent>"))),
              0);
    EXPECT_EQ(Keys(), "C Before Size W H");
    EXPECT_EQ(Row("Before")->GetParent(), Row("C"));
    EXPECT_EQ(RecordOf("Before")->m_parentRow, nullptr);
    ASSERT_NE(Row("Size.W"), nullptr);
    EXPECT_EQ(Row("Size.W")->GetParent(), Row("Size"));
    // Each grid row carries its CProfileParam record as client data.
    const auto* width = static_cast<const CProfileParam*>(Row("Size.W")->GetClientData());
    EXPECT_EQ(width->m_parentRow, Row("Size"));
    EXPECT_EQ(width->m_paramName, "W");
    EXPECT_EQ(RecordOf("Size")->m_elementName, "parent");
    EXPECT_EQ(Row("Size")->GetHelpString(), "size help");
}

TEST_F(ProfileLoadTest, PagesComeFromLabels)
{
    // Each label makes a page, giving One, Two and Three. Outside and Lost come before any
    // labelled page and are dropped. The page without a label adds B to the newest page, One. The
    // page with two labels puts D on the later one, Three.
    const std::string xml =
        "<profile>" + CategoryXml("Outside", "") + "<page><category><id>Lost</id><help>h</help>" +
        RowXml("int", "Lost1", ValueXml("1")) + "</category></page>" + "<page><label>One</label>" +
        CategoryXml("A", RowXml("int", "A1", ValueXml("1"))) + "</page><page>" +
        CategoryXml("B", RowXml("int", "B1", ValueXml("1"))) +
        "</page><page><label>Two</label><label>Three</label>" +
        CategoryXml("D", RowXml("int", "D1", ValueXml("1"))) + "</page></profile>";
    ASSERT_EQ(Load(xml), 0);
    ASSERT_EQ(m_grid->GetPageCount(), 3u);
    EXPECT_EQ(m_grid->GetPageName(0), "One");
    EXPECT_EQ(m_grid->GetPageName(2), "Three");
    EXPECT_EQ(Keys(), "A A1 B B1 D D1");
    EXPECT_EQ(Row("B1")->GetParentState(), m_grid->GetPage(0u));
    EXPECT_EQ(Row("D1")->GetParentState(), m_grid->GetPage(2u));
    EXPECT_EQ(m_grid->GetSelectedPage(), 0);
}

TEST_F(ProfileLoadTest, ParameterAtTheRootGoesToTheNewestPage)
{
    // Early comes before any page exists and is dropped. Late, at the root after the page, joins
    // that page's open category C.
    ASSERT_EQ(Load("<profile>" + RowXml("int", "Early", ValueXml("1")) + "<page><label>P</label>" +
                   CategoryXml("C", "") + "</page>" + RowXml("int", "Late", ValueXml("2")) +
                   "</profile>"),
              0);
    EXPECT_EQ(Row("Early"), nullptr);
    ASSERT_NE(Row("Late"), nullptr);
    EXPECT_EQ(Row("Late")->GetParent(), Row("C"));
}

// One choice case: the item list and the stored default, then the text the row must show, its
// number and how many items are kept.
struct ChoiceCase
{
    const char* items;
    const char* chosen;
    const char* shown;
    long number;
    unsigned itemCount;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.items << " / " << c.chosen;
}

class ChoiceLoadTest : public SheetTest, public testing::WithParamInterface<ChoiceCase>
{
};

// A default that matches no item falls back to the first item. Leading digits are read as the
// number, so 2nd selects High.
TEST_P(ChoiceLoadTest, ShowsTheChosenItem)
{
    const ChoiceCase& c = GetParam();
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", ChoiceXml("choice", "Q", c.items, c.chosen)))), 0);
    EXPECT_EQ(TextOf("Q"), c.shown);
    EXPECT_EQ(Row("Q")->GetChoices().GetCount(), c.itemCount);
    // The value is checked only when the list has items.
    if (c.itemCount > 0)
    {
        EXPECT_EQ(Row("Q")->GetValue().GetLong(), c.number);
    }
}

// Items without a number count as 0, so an empty default picks Best and 0 picks a. An empty middle
// item is kept, giving three items for a||b. Empty items at the end are dropped, so a=1|b=2||
// keeps two. An empty list gives no items and empty text.
INSTANTIATE_TEST_SUITE_P(Items, ChoiceLoadTest,
                         testing::Values(ChoiceCase{"Low=1|High=2|Best", "2", "High", 2, 3},
                                         ChoiceCase{"Low=1|High=2|Best", "7", "Low", 1, 3},
                                         ChoiceCase{"Low=1|High=2|Best", "", "Best", 0, 3},
                                         ChoiceCase{"Low=1|High=2|Best", "2nd", "High", 2, 3},
                                         ChoiceCase{"a||b", "0", "a", 0, 3},
                                         ChoiceCase{"a=1|b=2|", "2", "b", 2, 2},
                                         ChoiceCase{"a=1|b=2||", "2", "b", 2, 2},
                                         ChoiceCase{"", "3", "", 0, 0}));

TEST_F(ProfileLoadTest, ComboboxKeepsItsTextWhateverTheItems)
{
    // A combo box keeps its stored text even when no caption matches (COOK against cook, or typed
    // text). When a caption matches it is also selected, so 25 is item 2.
    ASSERT_EQ(Load(ProfileXml(
                  CategoryXml("C", ChoiceXml("combobox", "Rate", "10=0|12.5=0|25=0|30=0", "25") +
                                       ChoiceXml("combobox", "Codec", "cook=0|ra_144=1", "COOK") +
                                       ChoiceXml("combobox", "Free", "a=1", "typed text")))),
              0);
    EXPECT_EQ(TextOf("Rate"), "25");
    EXPECT_EQ(TextOf("Codec"), "COOK");
    EXPECT_EQ(TextOf("Free"), "typed text");
    EXPECT_EQ(Row("Rate")->GetChoices().GetCount(), 4u);
    EXPECT_EQ(Row("Rate")->GetChoiceSelection(), 2);

    // Picking an item from the drop-down shows that item, and typing a caption keeps the text.
    wxVariant picked = Row("Codec")->GetValue();
    // IntToValue picks item 1 by index, and SetValue then shows its caption.
    ASSERT_TRUE(Row("Codec")->IntToValue(picked, 1));
    Row("Codec")->SetValue(picked);
    EXPECT_EQ(TextOf("Codec"), "ra_144");
    Row("Rate")->SetValueFromString("30");
    EXPECT_EQ(TextOf("Rate"), "30");
}

TEST_F(ProfileLoadTest, FlagsSetTheNamedItems)
{
    // Flag values may be hex or decimal, names are trimmed around commas, and unknown names such
    // as Nope are ignored. A=1 plus C=4 gives 5, shown as A, C.
    ASSERT_EQ(Load(ProfileXml(CategoryXml(
                  "C", ChoiceXml("flags", "F", "Fast=0x1|Safe=0x4", "Safe") +
                           ChoiceXml("flags", "G", "A=0x1|B=0x00000002|C=4", " A , C ,Nope") +
                           ChoiceXml("flags", "NoCaption", "=0x1|X=0x2", "X") +
                           ChoiceXml("flags", "Empty", "", "")))),
              0);
    EXPECT_EQ(Row("F")->GetValue().GetLong(), 4);
    EXPECT_EQ(TextOf("F"), "Safe");
    EXPECT_EQ(Row("G")->GetValue().GetLong(), 5);
    EXPECT_EQ(TextOf("G"), "A, C");
    // A flag without a caption cannot be a check box of its own and is left out.
    EXPECT_EQ(Row("NoCaption")->GetChoices().GetCount(), 1u);
    EXPECT_EQ(TextOf("NoCaption"), "X");
    EXPECT_EQ(TextOf("Empty"), "");
}

TEST_F(ProfileLoadTest, CheckBoxesColoursNumbersAndTexts)
{
    // Check boxes read TRUE and True as on, and yes or a missing value as off. Colours accept
    // (r,g,b) or a name, and an unknown name gives black. Numbers take the leading signed digits
    // after spaces, so -42px is -42, and no digits give 0. The encoded newline becomes a real one.
    ASSERT_EQ(
        Load(ProfileXml(CategoryXml(
            "C",
            RowXml("checkbox", "Upper", ValueXml("TRUE")) +
                RowXml("checkbox", "Mixed", ValueXml("True")) +
                RowXml("checkbox", "Yes", ValueXml("yes")) + RowXml("checkbox", "Missing", "") +
                RowXml("color", "Pad", ValueXml("(255,0,16)")) +
                RowXml("color", "Named", ValueXml("Red")) +
                RowXml("color", "Bad", ValueXml("bogus")) + RowXml("int", "N", ValueXml(" -42px")) +
                RowXml("int", "NoNumber", ValueXml("abc")) +
                RowXml("textbox", "Long", ValueXml("two&#10;lines")) +
                RowXml("string", "S", ValueXml("  ")) + RowXml("dir", "D", ValueXml("/tmp/out"))))),
        0);
    EXPECT_TRUE(Row("Upper")->GetValue().GetBool());
    EXPECT_TRUE(Row("Mixed")->GetValue().GetBool());
    EXPECT_FALSE(Row("Yes")->GetValue().GetBool());
    EXPECT_FALSE(Row("Missing")->GetValue().GetBool());
    EXPECT_EQ(Row("Upper")->GetAttribute(wxPG_BOOL_USE_CHECKBOX).GetBool(), true);
    wxColour colour;
    colour << Row("Pad")->GetValue();
    EXPECT_EQ(colour, wxColour(255, 0, 16));
    colour << Row("Named")->GetValue();
    EXPECT_EQ(colour, wxColour(255, 0, 0));
    colour << Row("Bad")->GetValue();
    EXPECT_EQ(colour, wxColour(0, 0, 0));
    EXPECT_EQ(Row("N")->GetValue().GetLong(), -42);
    EXPECT_EQ(Row("NoNumber")->GetValue().GetLong(), 0);
    EXPECT_EQ(Row("Long")->GetValue().GetString(), "two\nlines");
    // White space alone is no text node, so the value reads as empty.
    EXPECT_EQ(Row("S")->GetValue().GetString(), "");
    EXPECT_EQ(Row("D")->GetValue().GetString(), "/tmp/out");
    // The record keeps the element name the row came from.
    EXPECT_EQ(RecordOf("Pad")->m_elementName, "color");
}

TEST_F(ProfileLoadTest, PresetMakesTheOutputRows)
{
    // Type 1 makes three output rows. The folder starts at m_defaultOutFolder, Overwrite starts on
    // and Merge off.
    m_sheet->m_defaultOutFolder = "/home/user/Videos";
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", "<preset type=\"1\"/>"))), 0);
    EXPECT_EQ(Keys(), "C G_OutFolder G_Overwrite G_Merge");
    EXPECT_EQ(Row("G_OutFolder")->GetLabel(), "Output Folder");
    EXPECT_EQ(TextOf("G_OutFolder"), "/home/user/Videos");
    EXPECT_EQ(Row("G_OutFolder")->GetHelpString(), "Set converted file's output folder");
    EXPECT_EQ(Row("G_OutFolder")->GetCell(1).GetBgCol(), wxColour(255, 255, 240));
    EXPECT_TRUE(Row("G_Overwrite")->GetValue().GetBool());
    EXPECT_EQ(Row("G_Overwrite")->GetLabel(), "Overwrite");
    EXPECT_EQ(Row("G_Overwrite")->GetHelpString(), "Overwrite existing files");
    EXPECT_FALSE(Row("G_Merge")->GetValue().GetBool());
    EXPECT_EQ(Row("G_Merge")->GetHelpString(), "Merge converted files");
    EXPECT_EQ(RecordOf("G_Merge")->m_elementName, "preset");
}

TEST_F(ProfileLoadTest, PresetAttributesLeaveRowsOut)
{
    // nooverwrite and nomerge each leave their row out, with 1 and true both accepted. Under type
    // 2 the Overwrite row is kept but hidden in the basic view.
    ASSERT_EQ(Load(ProfileXml(
                  CategoryXml("C", "<preset type=\"1\" nooverwrite=\"1\" nomerge=\"true\"/>"))),
              0);
    EXPECT_EQ(Keys(), "C G_OutFolder G_Merge");
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", "<preset type=\"2\" nomerge=\"1\"/>"))), 0);
    EXPECT_EQ(Keys(), "C G_OutFolder G_Overwrite");
    EXPECT_FALSE(Shown("G_Overwrite"));
}

TEST_F(ProfileLoadTest, PresetInsideAParentStandsUnderItWithoutParentInItsRecords)
{
    // The folder row sits under the parent, reached as P.G_OutFolder, yet its record has no
    // m_parentRow, unlike rows written inside a parent.
    ASSERT_EQ(
        Load(ProfileXml(CategoryXml("C", "<parent><id>P</id><help>h</help><preset type=\"1\"/>"
                                         "</parent>"))),
        0);
    ASSERT_NE(Row("P.G_OutFolder"), nullptr);
    EXPECT_EQ(static_cast<const CProfileParam*>(Row("P.G_OutFolder")->GetClientData())->m_parentRow,
              nullptr);
}

TEST_F(ProfileLoadTest, OutputFolderCarriesOverToTheNextProfile)
{
    // Each Load rebuilds the grid, but the folder typed into the row carries into the next load; a
    // cleared folder carries over as empty.
    const std::string xml = ProfileXml(CategoryXml("C", "<preset type=\"1\"/>"));
    ASSERT_EQ(Load(xml), 0);
    m_grid->SetPropertyValue("G_OutFolder", wxString("/typed/folder"));
    ASSERT_EQ(Load(xml), 0);
    EXPECT_EQ(TextOf("G_OutFolder"), "/typed/folder");
    m_grid->SetPropertyValue("G_OutFolder", wxString());
    ASSERT_EQ(Load(xml), 0);
    EXPECT_EQ(TextOf("G_OutFolder"), "");
}

TEST_F(ProfileLoadTest, RepeatedNamesKeepEveryRowUnderItsOwnKey)
{
    // That makes eight records: category C, Rate, Rate, row C, parent P, W, W and the nameless
    // row. The second Rate keeps its own record and value 2 under a different grid name, and
    // Row("Rate") finds the first.
    ASSERT_EQ(Load(ProfileXml(CategoryXml(
                  "C", RowXml("int", "Rate", ValueXml("1")) + RowXml("int", "Rate", ValueXml("2")) +
                           RowXml("int", "C", ValueXml("3")) + "<parent><id>P</id><help>h</help>" +
                           RowXml("int", "W", ValueXml("4")) + RowXml("int", "W", ValueXml("5")) +
                           RowXml("int", "", ValueXml("6")) + "</parent>"))),
              0);
    EXPECT_EQ(Keys(), "C Rate Rate C P W W ");
    ASSERT_EQ(m_sheet->m_params.size(), 8u);
    EXPECT_EQ(Row("Rate")->GetValue().GetLong(), 1);
    EXPECT_EQ(m_sheet->m_params[2]->m_row->GetValue().GetLong(), 2);
    EXPECT_NE(m_sheet->m_params[2]->m_row->GetBaseName(), "Rate");
    EXPECT_EQ(m_sheet->m_params[3]->m_row->GetValue().GetLong(), 3);
    EXPECT_EQ(Row("P.W")->GetValue().GetLong(), 4);
    EXPECT_EQ(m_sheet->m_params[7]->m_row->GetValue().GetLong(), 6);
}

// Thousands of rows of one name, at the top of a page and under a parent: each row keeps its
// own key and gets a name of its own, one the profile did not give another row already.
TEST_F(ProfileLoadTest, ThousandsOfRowsOfOneNameEachGetANameOfTheirOwn)
{
    // Rate#3 and W#2 are taken before the repeats, so generated names must skip them. Records are
    // category C, Rate#3, 3000 Rate, P, W#2 and 3000 W, which is 2*kRows+4.
    constexpr int kRows = 3000;
    std::string rows = RowXml("int", "Rate#3", ValueXml("-1"));
    std::string children = RowXml("int", "W#2", ValueXml("-1"));
    for (int i = 0; i < kRows; ++i)
    {
        rows += RowXml("int", "Rate", ValueXml(std::to_string(i)));
        children += RowXml("int", "W", ValueXml(std::to_string(i)));
    }
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", rows + "<parent><id>P</id><help>h</help>" +
                                                   children + "</parent>"))),
              0);
    ASSERT_EQ(m_sheet->m_params.size(), 2u * kRows + 4u);
    std::set<wxString> names;
    int rates = 0;
    for (const auto& param : m_sheet->m_params)
    {
        // Every grid name is unique, while exactly kRows records keep the profile's name Rate.
        EXPECT_TRUE(names.insert(param->m_row->GetName()).second) << param->m_row->GetName();
        rates += param->m_paramName == "Rate" ? 1 : 0;
    }
    EXPECT_EQ(rates, kRows);
    // The profile's own Rate#3 and W#2 keep their names and values, and the first Rate keeps the
    // plain name.
    EXPECT_EQ(Row("Rate#3")->GetValue().GetLong(), -1);
    EXPECT_EQ(Row("P.W#2")->GetValue().GetLong(), -1);
    EXPECT_EQ(Row("Rate")->GetValue().GetLong(), 0);
}

// Naming the n-th repeat of a name asks about a few names, not about the n before it.
TEST(RowNames, EachRepeatAsksAboutAFewNamesOnly)
{
    // Unique names per scope pointer and asks isTaken about each candidate; taken already holds R
    // and R#3.
    CRowNames names;
    std::set<wxString> taken = {"R", "R#3"};
    int asked = 0;
    const auto isTaken = [&](const wxString& name)
    {
        ++asked;
        return taken.count(name) != 0;
    };
    const int scope = 0;
    // The names handed out are R#2 and R#4 through R#10002, skipping the taken R#3. The limit of
    // 10001 questions allows about one per name, so each call must go on from its scope's last
    // number instead of restarting at R#2.
    for (int i = 0; i < 10000; ++i)
        EXPECT_TRUE(taken.insert(names.Unique(&scope, "R", isTaken)).second);
    EXPECT_LE(asked, 10001);
    EXPECT_EQ(taken.count("R#10002"), 1u);
    // Another scope counts on its own.
    const int other = 0;
    // A new scope starts at R#2, and after Clear the first scope starts at R#2 again.
    EXPECT_EQ(names.Unique(&other, "R", [](const wxString&) { return false; }), "R#2");
    names.Clear();
    EXPECT_EQ(names.Unique(&scope, "R", [](const wxString&) { return false; }), "R#2");
}

TEST_F(ProfileLoadTest, RepeatedCategoryJoinsTheFirst)
{
    // The second Video adds its row C to the first Video row instead of making a new category.
    ASSERT_EQ(Load(ProfileXml(CategoryXml("Video", RowXml("int", "A", ValueXml("1"))) +
                              CategoryXml("Audio", RowXml("int", "B", ValueXml("2"))) +
                              CategoryXml("Video", RowXml("int", "C", ValueXml("3"))))),
              0);
    EXPECT_EQ(Keys(), "Video A Audio B C");
    EXPECT_EQ(Row("C")->GetParent(), Row("Video"));
}

TEST_F(ProfileLoadTest, VideoAndAudioSwitchedOffLoadDisabled)
{
    // A false V_Enable or A_Enable disables the other rows of its category on load; the switch
    // itself stays enabled.
    ASSERT_EQ(
        Load(ProfileXml(CategoryXml("Video", RowXml("checkbox", "V_Enable", ValueXml("False")) +
                                                 RowXml("int", "V_Other", ValueXml("1"))) +
                        CategoryXml("Audio", RowXml("checkbox", "A_Enable", ValueXml("false")) +
                                                 RowXml("int", "A_Other", ValueXml("1"))))),
        0);
    EXPECT_TRUE(Enabled("V_Enable"));
    EXPECT_FALSE(Enabled("V_Other"));
    EXPECT_TRUE(Enabled("A_Enable"));
    EXPECT_FALSE(Enabled("A_Other"));
}

TEST_F(ProfileLoadTest, GridCarriesTheOwner)
{
    // Even an empty profile sets the owner on the sheet and as the grid's client data.
    ASSERT_EQ(Load(ProfileXml("")), 0);
    EXPECT_EQ(m_sheet->GetOwner(), &m_owner);
    EXPECT_EQ(m_grid->GetClientData(), &m_owner);
}

class BadProfileTest : public SheetTest, public testing::WithParamInterface<BadProfileFile>
{
};

TEST_P(BadProfileTest, IsRefusedAndLeavesAnEmptyGridOrIsReadWithinBounds)
{
    // A good profile loads first, so a refusal can be seen to clear it. A hostile file either
    // loads with advanced 0 and one row after C, or is refused with -1. A refusal leaves advanced
    // unchanged and the grid and records empty.
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", RowXml("int", "Old", ValueXml("1"))))), 0);
    int advanced = 7;
    if (const char* row = GetParam().rowWhenRead)
    {
        EXPECT_EQ(Load(GetParam().bytes, &advanced), 0);
        EXPECT_EQ(advanced, 0);
        EXPECT_EQ(Keys(), std::string("C ") + row);
    }
    else
    {
        EXPECT_EQ(Load(GetParam().bytes, &advanced), -1);
        EXPECT_EQ(advanced, 7);
        EXPECT_EQ(m_grid->GetPageCount(), 0u);
        EXPECT_TRUE(m_sheet->m_params.empty());
    }
    // The grid takes the next profile as usual.
    EXPECT_EQ(Load(ProfileXml(CategoryXml("C", RowXml("int", "New", ValueXml("1"))))), 0);
    EXPECT_EQ(Keys(), "C New");
}

INSTANTIATE_TEST_SUITE_P(Files, BadProfileTest, testing::ValuesIn(HostileProfileFiles(5000)),
                         BadProfileFileName);

TEST_F(ProfileLoadTest, MissingFileOrFolderIsRefused)
{
    int advanced = 3;
    // A missing file and a folder are both refused with -1, leave advanced unchanged, and keep the
    // owner.
    EXPECT_EQ(m_sheet->Load(&m_owner, Wx(m_dir / "missing.profile"), &advanced), -1);
    EXPECT_EQ(m_sheet->Load(&m_owner, Wx(m_dir.Path()), &advanced), -1);
    EXPECT_EQ(advanced, 3);
    EXPECT_EQ(m_sheet->GetOwner(), &m_owner);
}

TEST_F(ProfileLoadTest, OddButWellFormedFilesLoadWhatTheyCan)
{
    // The 100000-digit text is used as a value, as a level, inside choice items and as a choice
    // default.
    const std::string huge(100000, '9');
    ASSERT_EQ(Load(ProfileXml(CategoryXml(
                  "", RowXml("int", "Huge", ValueXml(huge), huge) + RowXml("unknown", "U", "") +
                          RowXml("choice", "",
                                 "<default>" + huge + "</default><value>a=" + huge + "|b=-" + huge +
                                     "</value>") +
                          RowXml("flags", "Flags",
                                 "<value>A=0xFFFFFFFFFFFF|B=1</value><default>A,B</default>") +
                          "<parent><help>no id</help>" + RowXml("int", "", ValueXml("1")) +
                          "</parent>" + RowXml("color", "Col", ValueXml("(99999999999,-1,x)"))))),
              0);
    // An oversized number clamps to INT32_MAX, both as a value and as a level.
    EXPECT_EQ(Row("Huge")->GetValue().GetLong(), INT32_MAX);
    EXPECT_EQ(RecordOf("Huge")->m_level, INT32_MAX);
    // An unknown row kind makes no row.
    EXPECT_EQ(Row("U"), nullptr);
    // Despite the flag value wider than 32 bits, the low bit is still set.
    EXPECT_EQ(Row("Flags")->GetValue().GetLong() & 1, 1);
    wxColour colour;
    colour << Row("Col")->GetValue();
    // Colour parts are limited to 0..255, and a part without a number gives 0, so
    // (99999999999,-1,x) becomes (255,0,0).
    EXPECT_EQ(colour, wxColour(255, 0, 0));
}
} // namespace
