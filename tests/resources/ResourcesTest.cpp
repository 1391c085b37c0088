#include "engine/Resources.h"
#include "tests/support/TestSupport.h"

#include "tests/resources/TestArchive.h"

#include <gtest/gtest.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/init.h>

namespace
{
class WxEnvironment : public testing::Environment
{
public:
    void SetUp() override { wxFileSystem::AddHandler(new wxArchiveFSHandler); }
};
const auto* const g_wx = testing::AddGlobalTestEnvironment(new WxEnvironment);

const std::string kEuro = "\xE2\x82\xAC";

// Over 1023 bytes, with a three-byte character at bytes 1022 to 1024 and more of them
// spread so that one straddles any boundary a piecewise reader might cut at.
std::string LongCodecsText()
{
    std::string text = "Name=" + std::string(1017, 'a');
    text += kEuro + "\n";
    for (int i = 0; i < 200; ++i)
        text += "Gr\xC3\xBC" + kEuro + std::to_string(i) + "=http://example.org/" + kEuro + "\n";
    return text;
}

TEST(ResourcePrefix, OneProcessWideTextStartingEmpty)
{
    wxString& prefix = GetResPrefix();
    EXPECT_EQ(&prefix, &GetResPrefix());
    EXPECT_TRUE(prefix.empty());
    prefix = "file:///opt/quorvex/Res.dat#zip:";
    EXPECT_EQ(GetResPrefix(), "file:///opt/quorvex/Res.dat#zip:");
}

class CodecsFromFolder : public testing::TestWithParam<const char*>
{
};

TEST_P(CodecsFromFolder, LongTextIsReadWhole)
{
    const TestArchiveFolder folder(GetParam());
    const std::string text = LongCodecsText();
    ASSERT_GT(text.size(), 1023u);
    ASSERT_EQ(text.compare(1022, 3, kEuro), 0);
    const auto archive = folder.WriteArchive({{"codecs.txt", text}, {"other.txt", "x"}});

    const wxString prefix = MakeResPrefix(qvtest::Wx(archive));
    ASSERT_TRUE(prefix.EndsWith("#zip:")) << prefix;
    const wxString location = prefix.substr(0, prefix.length() - 5);
    EXPECT_EQ(location.Find('#'), wxNOT_FOUND) << prefix;
    EXPECT_EQ(location.Find(' '), wxNOT_FOUND) << prefix;

    const wxString loaded = LoadCodecsText(prefix);
    EXPECT_EQ(loaded.length(), wxString::FromUTF8(text).length());
    EXPECT_EQ(loaded, wxString::FromUTF8(text));
}

INSTANTIATE_TEST_SUITE_P(Folders, CodecsFromFolder,
                         testing::Values("plain", "with space", "hash#and space", "percent%41",
                                         "\xC3\xBC"
                                         "ber"),
                         FolderParamName);

TEST(LoadCodecsText, MissingMemberOrArchiveGivesEmptyText)
{
    const TestArchiveFolder folder("res");
    const auto archive = folder.WriteArchive({{"add1.png", "not really"}});
    EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(archive))), "");
    const auto absent = folder.Folder() / "Absent.dat";
    EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(absent))), "");
}

TEST(LoadCodecsText, Decoding)
{
    const struct
    {
        const char* label;
        std::string bytes;
        wxString expected;
    } cases[] = {
        {"utf8", "A=\xC3\xA9\n", wxString::FromUTF8("A=\xC3\xA9\n")},
        {"byte order mark dropped",
         "\xEF\xBB\xBF"
         "A=x\n",
         "A=x\n"},
        {"not UTF-8 read as Latin-1", "A=caf\xE9\n", wxString::FromUTF8("A=caf\xC3\xA9\n")},
        {"empty member", "", ""},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // Each case has its own archive: the file system keeps opened archives' directories.
        const TestArchiveFolder folder("case" + std::to_string(index++));
        const auto archive = folder.WriteArchive({{"codecs.txt", c.bytes}});
        EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(archive))), c.expected) << c.label;
    }
}

CodecMenuItem Entry(const wxString& name, const wxString& address)
{
    return CodecMenuItem{false, name, address};
}
const CodecMenuItem kSeparator{true, "", ""};

TEST(SplitCodecsText, Table)
{
    const struct
    {
        const char* label;
        wxString text;
        std::vector<CodecMenuItem> items;
    } cases[] = {
        {"entries and separator",
         "A=x\n\n-\nB=y=z",
         {Entry("A", "x"), kSeparator, Entry("B", "y=z")}},
        {"carriage return stays",
         "A=x\r\n-\r\nB=y\r\n",
         {Entry("A", "x\r"), kSeparator, Entry("B", "y\r")}},
        {"empty", "", {}},
        {"only line feeds", "\n\n\n", {}},
        {"empty name and address", "=\nC=\n", {Entry("", ""), Entry("C", "")}},
        {"line without equals", "just text\n", {kSeparator}},
        {"trailing text without line feed", "A=x\nB=y", {Entry("A", "x"), Entry("B", "y")}},
    };
    for (const auto& c : cases)
    {
        const auto items = SplitCodecsText(c.text);
        ASSERT_EQ(items.size(), c.items.size()) << c.label;
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].separator, c.items[i].separator) << c.label << " #" << i;
            EXPECT_EQ(items[i].name, c.items[i].name) << c.label << " #" << i;
            EXPECT_EQ(items[i].address, c.items[i].address) << c.label << " #" << i;
        }
    }
}
} // namespace
