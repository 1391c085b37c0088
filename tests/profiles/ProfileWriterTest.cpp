// Writing the grid back as a profile: the document's shape, the texts of every kind of row,
// and round trips (file, grid, written file, grid) of hand-made and every shipped profile.
#include "profiles/core/ProfileWriter.h"
#include "engine/ParameterManager.h"
#include "engine/XmlFile.h"
#include "profiles/ParameterManagerGrid.h"
#include "profiles/core/ProfileDocument.h"
#include "tests/profiles/DocumentText.h"
#include "tests/profiles/ParameterDump.h"
#include "tests/profiles/SheetFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <wx/xml/xml.h>

namespace
{
using namespace qvtest;

// One line per record: what a user sees of the row and where it stands.
std::vector<std::string> DescribeSheet(const CProfileSheet& sheet)
{
    std::vector<std::string> lines;
    for (const auto& record : sheet.m_params)
    {
        const wxPGProperty* row = record->m_row;
        // The parent row's client data is the parent's record. Rows under a parent with no record
        // show an empty name.
        const auto* parentRecord =
            static_cast<const CProfileParam*>(row->GetParent()->GetClientData());
        wxString choices;
        // Each choice is written as label=value|, e.g. "Low=1|High=7|".
        for (unsigned int i = 0; i < row->GetChoices().GetCount(); ++i)
            choices << row->GetChoices().GetLabel(i) << '=' << row->GetChoices().GetValue(i) << '|';
        // A row found on no page shows page -1.
        int page = -1;
        for (unsigned int i = 0; i < sheet.m_grid->GetPageCount(); ++i)
        {
            if (row->GetParentState() == sheet.m_grid->GetPage(i))
                page = static_cast<int>(i);
        }
        wxString line;
        // A line looks like "0 int A level 1 under 'P' label 'A caption' …", then " hidden" or "
        // disabled" only when they apply.
        line << page << " " << record->m_elementName << " " << record->m_paramName << " level "
             << record->m_level << " under '" << (parentRecord ? parentRecord->m_paramName : "")
             << "' label '" << row->GetLabel() << "' help '" << row->GetHelpString() << "' value '"
             << row->GetValueAsString(wxPG_FULL_VALUE) << "' items '" << choices << "'"
             << (row->HasFlag(wxPG_PROP_HIDDEN) ? " hidden" : "")
             << (row->IsEnabled() ? "" : " disabled");
        lines.push_back(line.utf8_string());
    }
    return lines;
}

// The element names below a node, depth first, with "(" and ")" around children.
std::string Shape(const wxXmlNode* node)
{
    // id, label, help, default and value are skipped, so only structural elements show, e.g.
    // "page(category(int))".
    std::string shape;
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString name = child->GetName();
        if (name == "id" || name == "label" || name == "help" || name == "default" ||
            name == "value")
            continue;
        shape += (shape.empty() ? "" : " ") + name.utf8_string();
        const std::string inner = Shape(child);
        // A leaf element gets no parentheses.
        if (!inner.empty())
            shape += "(" + inner + ")";
    }
    return shape;
}

// Searches depth first and returns the first element whose own id child has exactly this text.
// Each element's id is checked before its children are searched.
const wxXmlNode* FindElement(const wxXmlNode* node, const wxString& id)
{
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        for (const wxXmlNode* part = child->GetChildren(); part; part = part->GetNext())
        {
            if (part->GetName() == "id" && part->GetNodeContent() == id)
                return child;
        }
        if (const wxXmlNode* found = FindElement(child, id))
            return found;
    }
    return nullptr;
}

// Returns the first node of any type with this name, searching depth first.
const wxXmlNode* FindNamed(const wxXmlNode* node, const wxString& name)
{
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetName() == name)
            return child;
        if (const wxXmlNode* found = FindNamed(child, name))
            return found;
    }
    return nullptr;
}

// "<missing>" tells an absent child apart from an empty one, as the tests for P's value and Bare's
// help show.
wxString ChildText(const wxXmlNode* element, const char* name)
{
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetName() == name)
            return child->GetNodeContent();
    }
    return "<missing>";
}

class ProfileWriterTest : public SheetTest
{
protected:
    // Save returns 0 on success, and a failure is recorded without stopping the test.
    wxXmlDocument Saved()
    {
        wxXmlDocument document;
        EXPECT_EQ(m_sheet->Save(document), 0);
        return document;
    }

    // The saved bytes against those the sheet wrote before the profile core wrote its files
    // (tests/profiles/saved). QV_WRITE_SAVED_PROFILES=1 writes the references instead.
    void ExpectSavedAsBefore(const std::string& name)
    {
        const std::string text = DocumentText(Saved());
        const std::filesystem::path reference =
            std::filesystem::path(QV_SAVED_PROFILES) / (name + ".profile");
        // Only whether the variable is present is checked, so any value, even "0", rewrites the
        // reference files and skips the comparison.
        if (std::getenv("QV_WRITE_SAVED_PROFILES"))
        {
            WriteBytes(reference, text);
            return;
        }
        // The reference name is added to the failure message so a failing file can be found.
        EXPECT_EQ(text, ReadBytes(reference)) << name;
    }

    // Writes the grid, reads the written file into a second grid, and checks that both show the
    // same rows and give the same parameter set.
    void ExpectRoundTrip(const std::string& context, bool sameOrder = true)
    {
        // Three checks: the core rewrites the written file byte for byte, a second grid shows the
        // same rows, and both grids give the same parameters.
        wxXmlDocument document = Saved();
        const wxString written = Wx(m_dir / "written.profile");
        ASSERT_TRUE(SaveXmlFile(document, written)) << context;

        // The core reads the written file into the rows the grid wrote and writes them alike.
        ProfileDocument rows;
        ASSERT_EQ(ReadProfileDocument(written, rows), 0) << context;
        wxXmlDocument rewritten;
        WriteProfileDocument(rows, rewritten);
        EXPECT_EQ(DocumentText(rewritten), DocumentText(document)) << context;

        // The second sheet takes the first sheet's view mode so both load under the same mode.
        CProfileSheet second(NewGrid());
        second.m_viewMode = m_sheet->m_viewMode;
        int advancedSecond = 0;
        ASSERT_EQ(second.Load(&m_owner, written, &advancedSecond), 0) << context;
        std::vector<std::string> before = DescribeSheet(*m_sheet);
        std::vector<std::string> after = DescribeSheet(second);
        // Sorting both lists compares them as collections when only the record order may differ.
        if (!sameOrder)
        {
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
        }
        EXPECT_EQ(before, after) << context;

        // Each manager is filled from one grid, and their dumps must match.
        CParameterManager first;
        CParameterManager again;
        ASSERT_EQ(LoadFromGrid(first, m_sheet.get()), 0);
        ASSERT_EQ(LoadFromGrid(again, &second), 0);
        EXPECT_EQ(DumpParameters(first), DumpParameters(again)) << context;
        // The second grid was made only for this check and is destroyed here.
        second.m_grid->Destroy();
    }
};

TEST_F(ProfileWriterTest, WritesOnePageWithItsCategoryAndRows)
{
    // Load returns 0 once the hand-made profile is shown in the grid.
    ASSERT_EQ(
        Load(ProfileXml(CategoryXml(
            "General", ChoiceXml("choice", "Q", "Low=1|High=7", "7") +
                           "<parent type=\"1\"><id>P</id><label>PL</label><help>PH</help>" +
                           RowXml("int", "A", ValueXml("1")) + RowXml("int", "B", ValueXml("2")) +
                           "</parent><preset type=\"1\"/>" +
                           RowXml("checkbox", "Box", ValueXml("True"))))),
        0);
    ExpectSavedAsBefore("one-page");
    const wxXmlDocument document = Saved();
    const wxXmlNode* root = document.GetRoot();
    EXPECT_EQ(root->GetName(), "profile");
    EXPECT_EQ(root->GetAttribute("version"), "1.0");
    // The choice, the parent with its two ints, the preset and the checkbox keep their order, and
    // the parent's children nest inside it.
    EXPECT_EQ(Shape(root), "page(category(choice parent(int int) preset checkbox))");
    const wxXmlNode* page = root->GetChildren();
    EXPECT_EQ(page->GetAttribute("type"), "1");
    EXPECT_EQ(ChildText(page, "label"), "Page");
    const wxXmlNode* choice = FindElement(root, "Q");
    EXPECT_EQ(choice->GetAttribute("type"), "1");
    EXPECT_EQ(ChildText(choice, "label"), "Q caption");
    EXPECT_EQ(ChildText(choice, "help"), "Q help");
    EXPECT_EQ(ChildText(choice, "default"), "7");
    EXPECT_EQ(ChildText(choice, "value"), "Low=1|High=7");
    const wxXmlNode* parent = FindElement(root, "P");
    EXPECT_EQ(ChildText(parent, "label"), "PL");
    // A parent element is written without a value child.
    EXPECT_EQ(ChildText(parent, "value"), "<missing>");
    const wxXmlNode* box = FindElement(root, "Box");
    // A checkbox writes its state as both default and value.
    EXPECT_EQ(ChildText(box, "default"), "True");
    EXPECT_EQ(ChildText(box, "value"), "True");
    ExpectRoundTrip("one page");
}

// The flags row's "2" type is kept, and its item values are written as eight hex digits, e.g. B=2
// becomes B=0x00000002.
TEST_F(ProfileWriterTest, WritesTheTextsOfEveryKind)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml(
                  "C", ChoiceXml("flags", "F", "A=0x1|B=2|Zero=0x0", "A,B", "2") +
                           ChoiceXml("combobox", "Combo", "x=1|y=2", "typed &amp; &lt;free&gt;") +
                           RowXml("int", "N", ValueXml("-12")) +
                           RowXml("color", "Col", ValueXml("(255,0,16)")) +
                           RowXml("textbox", "Long", ValueXml("a&#10;b")) +
                           RowXml("string", "S", ValueXml("plain")) +
                           RowXml("dir", "D", ValueXml("/out")) +
                           RowXml("checkbox", "Off", ValueXml("no"), "0") +
                           "<int type=\"1\"><id>Bare</id></int>"))),
              0);
    ExpectSavedAsBefore("kinds");
    const wxXmlDocument document = Saved();
    const wxXmlNode* root = document.GetRoot();
    const wxXmlNode* flags = FindElement(root, "F");
    EXPECT_EQ(flags->GetAttribute("type"), "2");
    EXPECT_EQ(ChildText(flags, "value"), "A=0x00000001|B=0x00000002|Zero=00000000");
    // Entities in the source are read as text, so the default holds the plain characters.
    EXPECT_EQ(ChildText(FindElement(root, "Combo"), "default"), "typed & <free>");
    EXPECT_EQ(ChildText(FindElement(root, "Combo"), "value"), "x=1|y=2");
    EXPECT_EQ(ChildText(FindElement(root, "N"), "default"), "-12");
    EXPECT_EQ(ChildText(FindElement(root, "Col"), "value"), "(255,0,16)");
    // "&#10;" is read as a line break and written back as one.
    EXPECT_EQ(ChildText(FindElement(root, "Long"), "value"), "a\nb");
    EXPECT_EQ(ChildText(FindElement(root, "D"), "default"), "/out");
    // "no" is written as False, and the checkbox keeps its type "0".
    EXPECT_EQ(ChildText(FindElement(root, "Off"), "value"), "False");
    EXPECT_EQ(FindElement(root, "Off")->GetAttribute("type"), "0");
    // A row without help is written with an empty help element, not "<missing>".
    EXPECT_EQ(ChildText(FindElement(root, "Bare"), "help"), "");
    // An empty text is an element with an empty body.
    EXPECT_NE(DocumentText(document).find("<help></help>"), std::string::npos);
    ExpectRoundTrip("kinds");
}

TEST_F(ProfileWriterTest, FlagsWithBothItemsSet)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", ChoiceXml("flags", "F", "A=1|B=2", "A, B")))), 0);
    ExpectSavedAsBefore("flags-both-set");
    const wxXmlDocument document = Saved();
    const wxXmlNode* flags = FindElement(document.GetRoot(), "F");
    EXPECT_EQ(ChildText(flags, "default"), "A, B");
    EXPECT_EQ(ChildText(flags, "value"), "A=0x00000001|B=0x00000002");
}

// Only the first preset is written, where it stood, with its own attributes and no children. The
// second one is dropped.
TEST_F(ProfileWriterTest, WritesTheFirstPresetOnceWithItsAttributes)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", "<preset type=\"2\" nooverwrite=\"1\"/>" +
                                                   RowXml("int", "Between", ValueXml("1")) +
                                                   "<preset type=\"1\"/>"))),
              0);
    m_grid->SetPropertyValue("G_OutFolder", wxString("/typed"));
    ExpectSavedAsBefore("first-preset");
    const wxXmlDocument document = Saved();
    EXPECT_EQ(Shape(document.GetRoot()), "page(category(preset int))");
    const wxXmlNode* preset = FindNamed(document.GetRoot(), "preset");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->GetAttribute("type"), "2");
    EXPECT_EQ(preset->GetAttribute("nooverwrite"), "1");
    EXPECT_FALSE(preset->HasAttribute("nomerge"));
    EXPECT_EQ(preset->GetChildren(), nullptr);
    // The value typed into G_OutFolder is not written into the profile.
    EXPECT_EQ(DocumentText(document).find("/typed"), std::string::npos);
}

// A parent inside a parent and a preset inside a parent are written at the place they held.
TEST_F(ProfileWriterTest, NestedParentsAndAPresetInAParentStayWhereTheyStand)
{
    ASSERT_EQ(
        Load(ProfileXml(CategoryXml(
            "C", "<parent><id>Outer</id><help>h</help>" + RowXml("int", "O1", ValueXml("1")) +
                     "<parent><id>Inner</id><help>h</help>" + RowXml("int", "I1", ValueXml("2")) +
                     "</parent>" + RowXml("int", "O2", ValueXml("3")) +
                     "<preset type=\"1\" nomerge=\"1\"/>" + RowXml("int", "O3", ValueXml("4")) +
                     "</parent>" + RowXml("int", "After", ValueXml("5"))))),
        0);
    ExpectSavedAsBefore("nested-parents");
    EXPECT_EQ(Shape(Saved().GetRoot()),
              "page(category(parent(int parent(int) int preset int) int))");
    ExpectRoundTrip("nested");
}

// The written document has two pages, each holding one category that holds one int.
TEST_F(ProfileWriterTest, RowsWithoutACategoryGetOne)
{
    ASSERT_EQ(Load("<profile><page><label>P</label>" + RowXml("int", "Loose", "") + "</page>" +
                   RowXml("int", "Top", ValueXml("7")) + "<page><label>P</label>" +
                   CategoryXml("C", RowXml("int", "In", ValueXml("1"))) + "</page></profile>"),
              0);
    ExpectSavedAsBefore("no-category");
    const wxXmlDocument document = Saved();
    EXPECT_EQ(Shape(document.GetRoot()), "page(category(int)) page(category(int))");
    ExpectRoundTrip("no category");
}

// A second label inside one page begins a second page in the written document.
TEST_F(ProfileWriterTest, EveryPageIsWritten)
{
    ASSERT_EQ(Load("<profile><page><label>First</label>" +
                   CategoryXml("A", RowXml("int", "A1", ValueXml("1"))) + "<label>Second</label>" +
                   CategoryXml("B", RowXml("int", "B1", ValueXml("2"))) + "</page></profile>"),
              0);
    ExpectSavedAsBefore("pages");
    const wxXmlDocument document = Saved();
    EXPECT_EQ(Shape(document.GetRoot()), "page(category(int)) page(category(int))");
    ExpectRoundTrip("pages");
}

// C joins the first Video category when written. Read again, it is made with that category, so the
// order changes and sameOrder is false.
TEST_F(ProfileWriterTest, RepeatedCategoryRowsAreWrittenIntoTheCategoryTheyJoined)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml("Video", RowXml("int", "A", ValueXml("1"))) +
                              CategoryXml("Audio", RowXml("int", "B", ValueXml("2"))) +
                              CategoryXml("Video", RowXml("int", "C", ValueXml("3"))))),
              0);
    ExpectSavedAsBefore("repeated-category");
    EXPECT_EQ(Shape(Saved().GetRoot()), "page(category(int int) category(int))");
    // Read again, the joined row is made with its category, so only the records' order differs.
    ExpectRoundTrip("repeated category", false);
}

TEST_F(ProfileWriterTest, UserEditsAreWritten)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", RowXml("int", "N", ValueXml("1")) +
                                                   RowXml("string", "S", ValueXml("old"))))),
              0);
    // Edits in the grid, not the loaded texts, are what Save writes.
    m_grid->SetPropertyValue("N", 99L);
    m_grid->SetPropertyValue("S", wxString("new\x01text"));
    ExpectSavedAsBefore("user-edits");
    const wxXmlDocument document = Saved();
    EXPECT_EQ(ChildText(FindElement(document.GetRoot(), "N"), "value"), "99");
    // A character no XML file can hold is left out, so the file stays readable.
    EXPECT_EQ(ChildText(FindElement(document.GetRoot(), "S"), "value"), "newtext");
}

// Whatever root and comments the document held before, Save replaces them, and the text starts
// with the XML declaration.
TEST_F(ProfileWriterTest, DocumentHoldsOnlyTheNewTree)
{
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", ""))), 0);
    wxXmlDocument document;
    document.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "old"));
    document.GetDocumentNode()->AddChild(new wxXmlNode(wxXML_COMMENT_NODE, "", "old comment"));
    ASSERT_EQ(m_sheet->Save(document), 0);
    EXPECT_EQ(document.GetRoot()->GetName(), "profile");
    const std::string text = DocumentText(document);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

class ShippedRoundTripTest : public ProfileWriterTest,
                             public testing::WithParamInterface<std::string>
{
};

// Both view modes must write the same bytes, since both compare against one reference named after
// the file.
TEST_P(ShippedRoundTripTest, GridWrittenAndReadAgainIsTheSame)
{
    for (int mode : {1, 2})
    {
        m_sheet->m_viewMode = mode;
        int advanced = -1;
        ASSERT_EQ(m_sheet->Load(&m_owner, Wx(GetParam()), &advanced), 0);
        // Every shipped profile is expected to report advanced as 1.
        EXPECT_EQ(advanced, 1);
        EXPECT_FALSE(m_sheet->m_params.empty());
        ExpectSavedAsBefore("shipped-" + std::filesystem::path(GetParam()).stem().string());
        ExpectRoundTrip(GetParam() + " mode " + std::to_string(mode));
    }
}

// Each instance is named after the file's stem, so a failure names the profile it came from.
INSTANTIATE_TEST_SUITE_P(Shipped, ShippedRoundTripTest, testing::ValuesIn(qvtest::ProfileFilesUnder(QV_SHIPPED_PLUGINS)),
                         [](const testing::TestParamInfo<std::string>& instance)
                         { return std::filesystem::path(instance.param).stem().string(); });

// Needs at least 5 files, so a wrong path cannot leave the parameterised suite silently empty.
TEST(ShippedProfiles, ThereAreSome)
{
    EXPECT_GE(qvtest::ProfileFilesUnder(QV_SHIPPED_PLUGINS).size(), 5u);
}
} // namespace
