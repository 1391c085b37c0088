// The profile document without a window: the rows a file gives (kinds, levels, what they stand
// under, typed values), files that are no profiles, and writing the rows back.
#include "profiles/core/ProfileDocument.h"
#include "engine/XmlFile.h"
#include "profiles/core/ProfileParameters.h"
#include "profiles/core/ProfileWriter.h"
#include "tests/profiles/HostileProfiles.h"
#include "tests/profiles/DocumentText.h"
#include "tests/profiles/ParameterDump.h"
#include "tests/profiles/ProfileText.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/xml/xml.h>

namespace
{
using namespace qvtest;

// Writes the rows into a fresh XML document and returns its text, for substring checks.
std::string Written(const ProfileDocument& profile)
{
    wxXmlDocument document;
    WriteProfileDocument(profile, document);
    return DocumentText(document);
}

class ProfileDocumentTest : public testing::Test
{
protected:
    // Each file lands in the test's own temporary folder; writing the same name again overwrites
    // it.
    wxString Write(const std::string& xml, const char* name = "test.profile")
    {
        WriteBytes(m_dir / name, xml);
        return Wx(m_dir / name);
    }

    const ProfileDocument& Read(const std::string& xml)
    {
        // EXPECT rather than ASSERT, so a refused read still lets the test go on to check the
        // document.
        EXPECT_EQ(ReadProfileDocument(Write(xml), m_document), 0);
        return m_document;
    }

    // One line per row: kind, key, level, and the key of the row it stands under.
    std::string Outline() const
    {
        std::string outline;
        for (const ProfileRow& row : m_document.rows)
        {
            const std::string under =
                row.parent < 0 ? "-"
                               : m_document.rows[static_cast<size_t>(row.parent)].id.utf8_string();
            // Pages have no id, so their label stands as the key; a row reads like
            // "int:Child@1<Outer", and "-" means it stands under nothing.
            outline += (outline.empty() ? "" : " ") + row.element.utf8_string() + ":" +
                       (row.kind == ProfileRowKind::Page ? row.label : row.id).utf8_string() + "@" +
                       std::to_string(row.level) + "<" + under;
        }
        return outline;
    }

    const ProfileRow& RowOf(const char* id) const
    {
        const auto found = std::find_if(m_document.rows.begin(), m_document.rows.end(),
                                        [id](const ProfileRow& row) { return row.id == id; });
        EXPECT_NE(found, m_document.rows.end()) << id;
        // A missing id records a failure and yields an empty row, so the test can go on reading
        // fields.
        return found != m_document.rows.end() ? *found : m_empty;
    }

    TempDir m_dir{"qv-profile-core"};
    ProfileDocument m_document;
    ProfileRow m_empty;
};

TEST_F(ProfileDocumentTest, RowsStandWhereTheGridPlacesThem)
{
    Read("<profile>" + RowXml("int", "BeforePage", ValueXml("1")) +
         "<page type=\"1\"><label>P1</label>" +
         CategoryXml("C", "<parent type=\"2\"><id>Outer</id><label>O</label>" +
                              RowXml("int", "BeforeHelp", ValueXml("2")) + "<help>h</help>" +
                              RowXml("int", "Child", ValueXml("3")) +
                              "<parent><id>Inner</id><help>h</help>" +
                              RowXml("int", "Deep", ValueXml("4")) + "</parent></parent>") +
         CategoryXml("D", RowXml("int", "InD", ValueXml("5"))) +
         CategoryXml("C", RowXml("int", "AgainC", ValueXml("6"))) + "</page>" +
         RowXml("int", "AfterPage", ValueXml("7")) + "<page><label>P2</label></page></profile>");
    // Rows before the first page stand under nothing, a row before a parent's help still stands
    // under the category, a parent's level comes from its type (Inner has none, so 0), and rows
    // after the page's end stay under the last category, C.
    EXPECT_EQ(Outline(), "int:BeforePage@1<- page:P1@1<- category:C@1<- int:BeforeHelp@1<C "
                         "parent:Outer@2<C int:Child@1<Outer parent:Inner@0<Outer "
                         "int:Deep@1<Inner category:D@1<- int:InD@1<D category:C@1<- "
                         "int:AgainC@1<C int:AfterPage@1<C page:P2@0<-");
    // A repeated category's rows join the first one of that name.
    const ProfileRow& again = RowOf("AgainC");
    // Index 2 is the first category C row, after BeforePage at 0 and page P1 at 1.
    EXPECT_EQ(again.parent, 2);
    // Only parent rows count for ParentRowOf; a row under a category gets null.
    EXPECT_EQ(ParentRowOf(m_document, again), nullptr);
    ASSERT_NE(ParentRowOf(m_document, RowOf("Child")), nullptr);
    EXPECT_EQ(ParentRowOf(m_document, RowOf("Child"))->id, "Outer");
    EXPECT_EQ(RowOf("Outer").label, "O");
    EXPECT_EQ(RowOf("Outer").help, "h");
}

TEST_F(ProfileDocumentTest, ACategoryWithoutAPageOrHelpMakesNoRow)
{
    Read("<profile><page>" + CategoryXml("Early", RowXml("int", "E", ValueXml("1"))) +
         "<label>P</label><category><id>NoHelp</id>" + RowXml("int", "N", ValueXml("2")) +
         "</category></page></profile>");
    // Early comes before the page's label, and the page row only appears after E; NoHelp has no
    // help; neither category gets a row, and their rows stand under nothing.
    EXPECT_EQ(Outline(), "int:E@1<- page:P@0<- int:N@1<-");
}

TEST_F(ProfileDocumentTest, RowsCarryTheirTypedValues)
{
    Read(ProfileXml(CategoryXml(
        "C", ChoiceXml("choice", "Q", "Low=1|High=5", "5", "2") +
                 ChoiceXml("choice", "Missing", "Low=1|High=5", "7") +
                 ChoiceXml("choice", "NoItems", "", "4") +
                 ChoiceXml("combobox", "Rate", "25=0|30=0", "29.97") +
                 ChoiceXml("flags", "F", "Fast=0x1|=0x2|Safe=0x4", " Safe , Fast,Nope") +
                 RowXml("checkbox", "B", ValueXml("TRUE")) +
                 RowXml("checkbox", "Blank", ValueXml("true ")) +
                 RowXml("color", "Pad", ValueXml("(7,x,9)")) +
                 RowXml("color", "Named", ValueXml("olive")) +
                 RowXml("int", "N", ValueXml("-7 apples"), "") +
                 RowXml("textbox", "T", ValueXml("two&#10;lines")) +
                 RowXml("dir", "D", ValueXml("/out")) +
                 "<preset type=\"1\" nooverwrite=\"1\" nomerge=\"yes\"/>")));
    EXPECT_EQ(RowOf("Q").kind, ProfileRowKind::Choice);
    EXPECT_EQ(RowOf("Q").level, 2);
    EXPECT_EQ(RowOf("Q").number, 5);
    ASSERT_EQ(RowOf("Q").items.size(), 2u);
    EXPECT_EQ(RowOf("Q").items[1].caption, "High");
    EXPECT_EQ(RowOf("Q").defaultText, "5");
    EXPECT_EQ(RowOf("Missing").number, 1) << "a number no item has shows the first item";
    EXPECT_EQ(RowOf("NoItems").number, 0);
    EXPECT_TRUE(RowOf("NoItems").items.empty());
    EXPECT_EQ(RowOf("Rate").kind, ProfileRowKind::Combobox);
    EXPECT_EQ(RowOf("Rate").text, "29.97");
    const ProfileRow& flags = RowOf("F");
    ASSERT_EQ(flags.items.size(), 2u) << "an item without a caption is left out";
    // Trimmed names are looked up, the unknown Nope is ignored, and Safe 0x4 with Fast 0x1 gives
    // 5, with the text in item order.
    EXPECT_EQ(flags.number, 5);
    EXPECT_EQ(flags.text, "Fast, Safe");
    EXPECT_EQ(flags.defaultText, " Safe , Fast,Nope");
    EXPECT_TRUE(RowOf("B").truth);
    // Case does not matter for "TRUE", but the trailing space in "true " makes it false.
    EXPECT_FALSE(RowOf("Blank").truth);
    // In "(7,x,9)" only the red 7 survives: green and blue both come out 0.
    EXPECT_EQ(RowOf("Pad").rgb, 0x070000u);
    EXPECT_EQ(RowOf("Named").rgb, 0x808000u);
    // The leading number of "-7 apples" is taken; the empty type gives level 0.
    EXPECT_EQ(RowOf("N").number, -7);
    EXPECT_EQ(RowOf("N").level, 0);
    EXPECT_EQ(RowOf("T").text, "two\nlines");
    EXPECT_EQ(RowOf("D").kind, ProfileRowKind::Dir);
    const ProfileRow& preset = m_document.rows.back();
    EXPECT_EQ(preset.kind, ProfileRowKind::Preset);
    EXPECT_TRUE(preset.noOverwrite);
    // nomerge="yes" does not count as set, unlike nooverwrite="1".
    EXPECT_FALSE(preset.noMerge);
}

TEST_F(ProfileDocumentTest, UnknownElementsGiveNoRow)
{
    Read(ProfileXml(CategoryXml("C", RowXml("slider", "S", ValueXml("1")) + "<label>x</label>")));
    // The unknown slider and the stray label under the category leave only the page and category
    // rows.
    EXPECT_EQ(Outline(), "page:Page@1<- category:C@1<-");
}

TEST_F(ProfileDocumentTest, ARefusedFileLeavesTheDocumentEmpty)
{
    Read(ProfileXml(CategoryXml("C", RowXml("int", "N", ValueXml("1")))));
    XmlStatus status = XmlStatus::Loaded;
    // The earlier read's rows are gone after the refused one.
    EXPECT_EQ(ReadProfileDocument(Wx(m_dir / "missing.profile"), m_document, &status), -1);
    EXPECT_EQ(status, XmlStatus::Unreadable);
    EXPECT_TRUE(m_document.rows.empty());
    // A folder is refused too.
    EXPECT_EQ(ReadProfileDocument(Wx(m_dir.Path()), m_document), -1);
}

class BadProfileDocumentTest : public ProfileDocumentTest,
                               public testing::WithParamInterface<BadProfileFile>
{
};

TEST_P(BadProfileDocumentTest, IsRefusedOrReadWithinBounds)
{
    // The seeded empty row must be gone afterwards, whether the read was refused or not.
    m_document.rows.emplace_back();
    // rowWhenRead set means the file must be read, leaving exactly those row keys; unset means
    // refused, leaving none.
    const int expected = GetParam().rowWhenRead ? 0 : -1;
    EXPECT_EQ(ReadProfileDocument(Write(GetParam().bytes), m_document), expected);
    std::string keys;
    for (const ProfileRow& row : m_document.rows)
    {
        if (row.kind != ProfileRowKind::Page && row.kind != ProfileRowKind::Category)
            keys += (keys.empty() ? "" : " ") + row.id.utf8_string();
    }
    EXPECT_EQ(keys, GetParam().rowWhenRead ? GetParam().rowWhenRead : "");
}

INSTANTIATE_TEST_SUITE_P(Files, BadProfileDocumentTest,
                         testing::ValuesIn(HostileProfileFiles(5000)), BadProfileFileName);

TEST_F(ProfileDocumentTest, WritesEveryKindOfRow)
{
    Read(ProfileXml(CategoryXml(
        "C", ChoiceXml("choice", "Q", "Low=1|High=5", "7", "2") +
                 ChoiceXml("flags", "F", "Fast=1|Safe=4", "Safe") +
                 RowXml("checkbox", "B", ValueXml("true")) +
                 RowXml("color", "Pad", ValueXml("Red")) + RowXml("int", "N", ValueXml("12abc")) +
                 "<parent type=\"1\"><id>P</id><label>L</label><help>H</help>" +
                 RowXml("int", "Child", ValueXml("3")) + "</parent>" +
                 "<preset type=\"1\" nomerge=\"1\"/><preset type=\"1\"/>")));
    const std::string written = Written(m_document);
    const auto has = [&](const std::string& part) {
        EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
    };
    has("<page type=\"1\">\n  <label>Page</label>\n  <category type=\"1\">\n   <id>C</id>");
    // Q's value 7 matches no item, so it is written as 1, the first item's number.
    has("<id>Q</id>\n    <label>Q caption</label>\n    <help>Q help</help>\n    "
        "<default>1</default>\n    <value>Low=1|High=5</value>");
    // Flag numbers are written as eight hex digits.
    has("<default>Safe</default>\n    <value>Fast=0x00000001|Safe=0x00000004</value>");
    has("<default>True</default>\n    <value>True</value>");
    // The named colour Red is written as its components.
    has("<default>(255,0,0)</default>");
    // Only the leading 12 of "12abc" is kept.
    has("<default>12</default>\n    <value>12</value>");
    has("<parent type=\"1\">\n    <id>P</id>\n    <label>L</label>\n    <help>H</help>\n    "
        "<int type=\"1\">\n     <id>Child</id>");
    has("<preset type=\"1\" nomerge=\"1\"/>");
    // Of the two presets, only the first, with nomerge, is written.
    EXPECT_EQ(written.find("<preset type=\"1\"/>"), std::string::npos) << "one preset is written";
}

TEST_F(ProfileDocumentTest, CharactersAnXmlFileCannotHoldAreLeftOut)
{
    Read(ProfileXml(CategoryXml("C", RowXml("string", "S", ValueXml("x")))));
    // The literal is split so each \x escape ends where meant; "\x01b" would be read as one
    // escape.
    m_document.rows.back().text = wxString::FromUTF8("a\x01"
                                                     "b\x1F"
                                                     "c");
    m_document.rows.back().label = wxString::FromUTF8("l\x02"
                                                      "m");
    const std::string written = Written(m_document);
    // The control characters 0x01, 0x1F and 0x02 are dropped from both the label and the value.
    EXPECT_NE(written.find("<label>lm</label>"), std::string::npos) << written;
    EXPECT_NE(written.find("<default>abc</default>\n    <value>abc</value>"), std::string::npos)
        << written;
}

TEST_F(ProfileDocumentTest, RowsAtAPageTopGetACategoryAndRowsBeforeThePageAreLeftOut)
{
    Read("<profile>" + RowXml("int", "Early", ValueXml("1")) + "<page><label>P</label>" +
         "<category><id>NoHelp</id>" + RowXml("int", "Top", ValueXml("2")) +
         "</category></page></profile>");
    const std::string written = Written(m_document);
    // Early stood before any page, so it is not written.
    EXPECT_EQ(written.find("Early"), std::string::npos);
    // NoHelp made no category row, so its row is written inside a new category element with no id.
    EXPECT_NE(written.find("<label>P</label>\n  <category type=\"1\">\n   <int type=\"1\">\n    "
                           "<id>Top</id>"),
              std::string::npos)
        << written;
}

class ShippedProfileDocumentTest : public ProfileDocumentTest,
                                   public testing::WithParamInterface<std::string>
{
};

// Read, written, read again: the same rows, the same file written, the same parameter set.
TEST_P(ShippedProfileDocumentTest, SurvivesARoundTrip)
{
    ASSERT_EQ(ReadProfileDocument(Wx(GetParam()), m_document), 0);
    const size_t rows = m_document.rows.size();
    // More than three rows keeps a nearly empty file from passing.
    EXPECT_GT(rows, 3u);
    const std::string first = Written(m_document);
    const wxString copy = Write(first, "copy.profile");
    ProfileDocument again;
    ASSERT_EQ(ReadProfileDocument(copy, again), 0);
    ASSERT_EQ(again.rows.size(), rows);
    for (size_t i = 0; i < rows; ++i)
    {
        const ProfileRow& a = m_document.rows[i];
        const ProfileRow& b = again.rows[i];
        SCOPED_TRACE(a.id.utf8_string());
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.element, b.element);
        EXPECT_EQ(a.level, b.level);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(a.help, b.help);
        EXPECT_EQ(a.parent, b.parent);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.truth, b.truth);
        EXPECT_EQ(a.rgb, b.rgb);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.items.size(), b.items.size());
    }
    // Writing the re-read document gives the very same text, so a second round changes nothing.
    EXPECT_EQ(Written(again), first);

    CParameterManager original;
    CParameterManager rewritten;
    ASSERT_EQ(LoadFromProfileFile(Wx(GetParam()), nullptr, original), 0);
    ASSERT_EQ(LoadFromProfileFile(copy, nullptr, rewritten), 0);
    // The parameter sets loaded from the shipped file and from the copy must dump the same.
    EXPECT_EQ(DumpParameters(original), DumpParameters(rewritten));
}

// Each instance is named after the file's stem, so "name.profile" runs as "name".
INSTANTIATE_TEST_SUITE_P(Shipped, ShippedProfileDocumentTest, testing::ValuesIn(qvtest::ProfileFilesUnder(QV_SHIPPED_PLUGINS)),
                         [](const testing::TestParamInfo<std::string>& instance)
                         { return std::filesystem::path(instance.param).stem().string(); });
} // namespace
