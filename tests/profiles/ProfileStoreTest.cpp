// Saving and deleting profiles on disk and in the plug-in's records: which files change, which
// stay byte for byte, and what a failure leaves (nothing half done).
#include "profiles/ProfileStore.h"
#include "engine/PluginEntry.h"
#include "engine/XmlFile.h"
#include "tests/e2e/SystemFaults.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/xml/xml.h>

namespace
{
using namespace qvtest;

// The first category lists A and Shared on the same file A.profile, and B in a subfolder. The
// second category differs from the first only in the case of its name, has another path, and
// repeats the profile name A, so lookups must compare names exactly.
const std::string kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin>
 <name>Test</name>
 <encoder>
  <categories>
   <category name="Video" path="Video">
    <profile name="A" group="g1" file="A.profile"/>
    <profile name="B" group="g2" file="sub/B.profile"/>
    <profile name="Shared" group="g3" file="A.profile"/>
   </category>
   <category name="video" path="Other">
    <profile name="A" group="x" file="A.profile"/>
   </category>
  </categories>
 </encoder>
</plugin>
)";

// The records in m_video mirror the first category of kConfig, in the same order, and each one
// points back at m_owner, whose path is the config written in SetUp.
class ProfileStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The records built below are added in config order (A, B, Shared), so Names() and
        // ConfigProfiles() start out alike.
        fs::create_directories(m_dir / "Test" / "Video" / "sub");
        WriteBytes(ConfigPath(), kConfig);
        WriteBytes(m_dir / "Test" / "Video" / "A.profile", "<profile>a</profile>");
        WriteBytes(m_dir / "Test" / "Video" / "sub" / "B.profile", "<profile>b</profile>");
        m_a = m_video.AddProfile(
            std::make_unique<CProfileEntry>(&m_owner, &m_video, "A", "g1", File("A.profile")));
        m_b = m_video.AddProfile(
            std::make_unique<CProfileEntry>(&m_owner, &m_video, "B", "g2", File("sub/B.profile")));
        // Shared names the same file as A, which the delete tests rely on to check that a file
        // still in use is kept.
        m_shared = m_video.AddProfile(
            std::make_unique<CProfileEntry>(&m_owner, &m_video, "Shared", "g3", File("A.profile")));
        // m_profile is the document handed to the save calls, and its text "saved" is what the
        // tests search the written files for.
        m_profile.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "profile"));
        m_profile.GetRoot()->AddChild(new wxXmlNode(wxXML_TEXT_NODE, "", "saved"));
    }

    fs::path ConfigPath() const { return m_dir / "Test" / "plugin.config"; }
    // Relative names resolve inside the category folder, so "sub/B.profile" becomes
    // <dir>/Test/Video/sub/B.profile.
    wxString File(const std::string& name) const { return Wx(m_dir / "Test" / "Video" / name); }

    // Lists the record names in m_profiles order, space-separated, e.g. "A B Shared" after SetUp.
    std::string Names() const
    {
        std::string names;
        for (const CProfileEntry* p : m_video.m_profiles)
            names += (names.empty() ? "" : " ") + p->m_name.utf8_string();
        return names;
    }

    // The profile elements of the first category, as name/group/file.
    std::string ConfigProfiles() const
    {
        wxXmlDocument config;
        // This uses EXPECT and not ASSERT because gtest's ASSERT macros only work in functions
        // that return void.
        EXPECT_EQ(LoadXmlFile(Wx(ConfigPath()), config), XmlStatus::Loaded);
        const wxXmlNode* category = FindCategoryNode(config, "Video");
        std::string text;
        // If no exact "Video" category is found the loop never runs and the result is empty.
        for (const wxXmlNode* p = category ? category->GetChildren() : nullptr; p; p = p->GetNext())
        {
            // Whitespace text nodes between the elements are skipped, so only profile elements
            // count.
            if (p->GetType() != wxXML_ELEMENT_NODE)
                continue;
            // Each element becomes name/group/file, e.g. "A/g1/A.profile", and an absent attribute
            // gives an empty part.
            text += (text.empty() ? "" : " ") +
                    (p->GetAttribute("name") + "/" + p->GetAttribute("group") + "/" +
                     p->GetAttribute("file"))
                        .utf8_string();
        }
        return text;
    }

    // Members are initialised in declaration order, so m_dir must come before m_owner, whose
    // config path is built from it.
    TempDir m_dir{"qv-profile-store"};
    CPluginEntry m_owner{Wx(m_dir / "Test" / "plugin.config")};
    CProfileCategory m_video{"Video"};
    // AddProfile takes over the unique_ptr, so these pointers only borrow records that m_video now
    // owns.
    CProfileEntry* m_a = nullptr;
    CProfileEntry* m_b = nullptr;
    CProfileEntry* m_shared = nullptr;
    wxXmlDocument m_profile;
};

TEST(MakeProfileFileName, ReplacesWhatAFileNameCannotHold)
{
    EXPECT_EQ(MakeProfileFileName("A/B:C"), "A_B_C.profile");
    EXPECT_EQ(MakeProfileFileName("a\\b*c?d\"e<f>g|h"), "a_b_c_d_e_f_g_h.profile");
    EXPECT_EQ(MakeProfileFileName(" Copy of 64K "), " Copy of 64K .profile");
}

// "video" finds the category whose path is Other and not Video, so matching is case-sensitive. An
// empty document yields nullptr.
TEST_F(ProfileStoreTest, FindCategoryNodeComparesExactly)
{
    wxXmlDocument config;
    ASSERT_EQ(LoadXmlFile(Wx(ConfigPath()), config), XmlStatus::Loaded);
    ASSERT_NE(FindCategoryNode(config, "Video"), nullptr);
    EXPECT_EQ(FindCategoryNode(config, "Video")->GetAttribute("path"), "Video");
    EXPECT_EQ(FindCategoryNode(config, "video")->GetAttribute("path"), "Other");
    EXPECT_EQ(FindCategoryNode(config, "Audio"), nullptr);
    EXPECT_EQ(FindCategoryNode(wxXmlDocument(), "Video"), nullptr);
}

// Saving under a new name from B copies B's group, places the file in B's folder (sub/), and
// inserts both the element and the record just before B.
TEST_F(ProfileStoreTest, NewProfileGoesBesideAndBeforeTheSelectedOne)
{
    const SavedProfile saved = SaveNewProfile(*m_b, "B", "A/B:C", m_profile);
    ASSERT_EQ(saved.error, ProfileStoreError::None);
    // The file name comes from MakeProfileFileName: "A/B:C" gives "A_B_C.profile", relative to B's
    // folder.
    EXPECT_EQ(saved.path, File("sub/A_B_C.profile"));
    EXPECT_NE(ReadBytes(m_dir / "Test" / "Video" / "sub" / "A_B_C.profile").find("saved"),
              std::string::npos);
    EXPECT_EQ(ConfigProfiles(), "A/g1/A.profile A/B:C/g2/sub/A_B_C.profile B/g2/sub/B.profile "
                                "Shared/g3/A.profile");
    EXPECT_EQ(Names(), "A A/B:C B Shared");
    ASSERT_NE(saved.entry, nullptr);
    EXPECT_EQ(m_video.FindProfile("A/B:C"), saved.entry);
    EXPECT_EQ(saved.entry->m_group, "g2");
    EXPECT_EQ(saved.entry->m_owner, &m_owner);
    EXPECT_EQ(saved.entry->m_category, &m_video);
    EXPECT_EQ(saved.entry->m_file, saved.path);
    // The written config is indented one blank per level and untouched elsewhere.
    const std::string config = ReadBytes(ConfigPath());
    // The category sits at depth 3 (plugin, encoder, categories, category), so three blanks
    // confirm one blank per level.
    EXPECT_NE(config.find("\n   <category name=\"video\" path=\"Other\">"), std::string::npos);
    // The new file is written beside B, so a profile file of another record keeps its bytes.
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "A.profile"), "<profile>a</profile>");
}

// Copy.profile already holds someone else's bytes, so the save chooses "Copy (2).profile" and
// leaves the existing file alone.
TEST_F(ProfileStoreTest, NewNameWhoseFileExistsGetsAFreeFileName)
{
    WriteBytes(m_dir / "Test" / "Video" / "Copy.profile", "someone's");
    const SavedProfile saved = SaveNewProfile(*m_a, "A", "Copy", m_profile);
    ASSERT_EQ(saved.error, ProfileStoreError::None);
    EXPECT_EQ(saved.path, File("Copy (2).profile"));
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "Copy.profile"), "someone's");
    // rfind(text, 0) is a starts-with test: the config no longer begins with A because the new
    // element now stands before it.
    EXPECT_EQ(ConfigProfiles().rfind("A/g1/A.profile", 0), std::string::npos);
    EXPECT_EQ(ConfigProfiles().rfind("Copy/g1/Copy (2).profile A/g1/A.profile", 0), 0u);
}

// When the current name is not among the records, the new record is not placed in m_profiles but
// is still found by FindProfile. With no element to copy from, its group is empty.
TEST_F(ProfileStoreTest, CurrentNameMissingFromTheListKeepsTheRecordInTheMapOnly)
{
    const SavedProfile saved = SaveNewProfile(*m_a, "Not listed", "New", m_profile);
    ASSERT_EQ(saved.error, ProfileStoreError::None);
    EXPECT_EQ(Names(), "A B Shared");
    EXPECT_EQ(m_video.FindProfile("New"), saved.entry);
    EXPECT_EQ(saved.entry->m_group, "");
}

TEST_F(ProfileStoreTest, FolderThatCannotBeWrittenSavesNothing)
{
    // The config bytes are kept so the test can show they are unchanged after the failed save.
    const std::string config = ReadBytes(ConfigPath());
    ::chmod((m_dir / "Test" / "Video" / "sub").c_str(), 0555);
    // saved is declared outside the block so the result outlives the ScopedFilePermissions scope.
    SavedProfile saved;
    {
        const ScopedFilePermissions asUser;
        saved = SaveNewProfile(*m_b, "B", "New", m_profile);
    }
    ::chmod((m_dir / "Test" / "Video" / "sub").c_str(), 0755);
    // The profile file cannot be written, so the config and the records are left exactly as they
    // were.
    EXPECT_EQ(saved.error, ProfileStoreError::ProfileNotWritten);
    EXPECT_EQ(saved.entry, nullptr);
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_FALSE(fs::exists(m_dir / "Test" / "Video" / "sub" / "New.profile"));
    EXPECT_EQ(Names(), "A B Shared");
    EXPECT_EQ(m_video.FindProfile("New"), nullptr);
}

// A read-only Test folder blocks replacing plugin.config while Video stays writable. Whatever
// order the steps take, no New.profile may remain and no record may be added.
TEST_F(ProfileStoreTest, ConfigThatCannotBeReplacedLeavesNoNewFile)
{
    const std::string config = ReadBytes(ConfigPath());
    ::chmod((m_dir / "Test").c_str(), 0555);
    SavedProfile saved;
    {
        const ScopedFilePermissions asUser;
        saved = SaveNewProfile(*m_a, "A", "New", m_profile);
    }
    ::chmod((m_dir / "Test").c_str(), 0755);
    EXPECT_EQ(saved.error, ProfileStoreError::ConfigNotWritten);
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_FALSE(fs::exists(m_dir / "Test" / "Video" / "New.profile"));
    EXPECT_EQ(Names(), "A B Shared");
    // GetOwnedCount is still 3, so no hidden record was kept either.
    EXPECT_EQ(m_video.GetOwnedCount(), 3u);
}

TEST_F(ProfileStoreTest, UnreadableOrForeignConfigSavesNothing)
{
    // Truncated XML cannot be parsed and is reported as ConfigUnreadable.
    WriteBytes(ConfigPath(), "<plugin><encoder>");
    EXPECT_EQ(SaveNewProfile(*m_a, "A", "New", m_profile).error,
              ProfileStoreError::ConfigUnreadable);
    // Well-formed, but the Video category has no element for A, so the save reports NotRegistered
    // and writes no file.
    WriteBytes(ConfigPath(), "<plugin><encoder><categories><category name=\"Video\"/></categories>"
                             "</encoder></plugin>");
    EXPECT_EQ(SaveNewProfile(*m_a, "A", "New", m_profile).error, ProfileStoreError::NotRegistered);
    EXPECT_FALSE(fs::exists(m_dir / "Test" / "Video" / "New.profile"));
    EXPECT_EQ(Names(), "A B Shared");
}

// When two records share a name, OverwriteProfile writes the file of the later record, returns
// that record, and leaves the config untouched.
TEST_F(ProfileStoreTest, OverwriteWritesTheFileTheNameLoads)
{
    // A later profile of the same name is the one choosing that name loads.
    CProfileEntry* later = m_video.AddProfile(
        std::make_unique<CProfileEntry>(&m_owner, &m_video, "A", "g1", File("later.profile")));
    const SavedProfile saved = OverwriteProfile(*m_a, m_profile);
    ASSERT_EQ(saved.error, ProfileStoreError::None);
    EXPECT_EQ(saved.entry, later);
    EXPECT_NE(ReadBytes(m_dir / "Test" / "Video" / "later.profile").find("saved"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "A.profile"), "<profile>a</profile>");
    EXPECT_EQ(ConfigProfiles(), "A/g1/A.profile B/g2/sub/B.profile Shared/g3/A.profile");
}

// The overwrite fails on the read-only folder and B.profile keeps its old bytes; nothing is half
// written.
TEST_F(ProfileStoreTest, OverwriteThatFailsKeepsTheOldFile)
{
    ::chmod((m_dir / "Test" / "Video" / "sub").c_str(), 0555);
    SavedProfile saved;
    {
        const ScopedFilePermissions asUser;
        saved = OverwriteProfile(*m_b, m_profile);
    }
    ::chmod((m_dir / "Test" / "Video" / "sub").c_str(), 0755);
    EXPECT_EQ(saved.error, ProfileStoreError::ProfileNotWritten);
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "sub" / "B.profile"), "<profile>b</profile>");
}

// Deleting removes the element from the config, the record from m_video, and the file. The
// record's ownership is handed back to the caller in released.
TEST_F(ProfileStoreTest, DeleteRemovesElementRecordAndFile)
{
    DeletedProfile deleted = DeleteProfile(*m_b);
    ASSERT_EQ(deleted.error, ProfileStoreError::None);
    EXPECT_EQ(deleted.released.get(), m_b);
    EXPECT_EQ(deleted.released->m_name, "B");
    EXPECT_EQ(ConfigProfiles(), "A/g1/A.profile Shared/g3/A.profile");
    EXPECT_EQ(Names(), "A Shared");
    EXPECT_EQ(m_video.FindProfile("B"), nullptr);
    EXPECT_FALSE(fs::exists(m_dir / "Test" / "Video" / "sub" / "B.profile"));
}

// Shared's file A.profile is also A's, so only the element and the record go and the file stays.
TEST_F(ProfileStoreTest, DeleteKeepsAFileAnotherProfileUses)
{
    ASSERT_EQ(DeleteProfile(*m_shared).error, ProfileStoreError::None);
    EXPECT_EQ(ConfigProfiles(), "A/g1/A.profile B/g2/sub/B.profile");
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "A.profile"), "<profile>a</profile>");
}

// When the config cannot be written, the element, the file and the record all stay, and released
// is null.
TEST_F(ProfileStoreTest, DeleteThatCannotWriteTheConfigChangesNothing)
{
    const std::string config = ReadBytes(ConfigPath());
    ::chmod((m_dir / "Test").c_str(), 0555);
    DeletedProfile deleted;
    {
        const ScopedFilePermissions asUser;
        deleted = DeleteProfile(*m_b);
    }
    ::chmod((m_dir / "Test").c_str(), 0755);
    EXPECT_EQ(deleted.error, ProfileStoreError::ConfigNotWritten);
    EXPECT_EQ(deleted.released, nullptr);
    EXPECT_EQ(ReadBytes(ConfigPath()), config);
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "sub" / "B.profile"), "<profile>b</profile>");
    EXPECT_EQ(Names(), "A B Shared");
    EXPECT_EQ(m_video.FindProfile("B"), m_b);
}

// A record with no element in the config is reported as NotRegistered and keeps both its file and
// its record. An unparsable config makes the delete stop before removing A.profile.
TEST_F(ProfileStoreTest, DeleteOfAnUnlistedProfileKeepsItsFile)
{
    CProfileEntry* unlisted = m_video.AddProfile(
        std::make_unique<CProfileEntry>(&m_owner, &m_video, "Gone", "", File("Gone.profile")));
    WriteBytes(m_dir / "Test" / "Video" / "Gone.profile", "gone");
    EXPECT_EQ(DeleteProfile(*unlisted).error, ProfileStoreError::NotRegistered);
    EXPECT_EQ(ReadBytes(m_dir / "Test" / "Video" / "Gone.profile"), "gone");
    EXPECT_EQ(m_video.FindProfile("Gone"), unlisted);
    WriteBytes(ConfigPath(), "not xml");
    EXPECT_EQ(DeleteProfile(*m_a).error, ProfileStoreError::ConfigUnreadable);
    EXPECT_TRUE(fs::exists(m_dir / "Test" / "Video" / "A.profile"));
}

// Both elements are named Twin, so the element is matched by the record's file as well as its
// name. An element without a group shows as "Twin//first.profile".
TEST_F(ProfileStoreTest, DeleteTakesTheElementOfTheRecordsOwnFile)
{
    // Two elements of one name: the record of the later one is deleted with its element.
    WriteBytes(ConfigPath(), R"(<plugin><encoder><categories><category name="Video" path="Video">
        <profile name="Twin" file="first.profile"/><profile name="Twin" file="second.profile"/>
        </category></categories></encoder></plugin>)");
    WriteBytes(m_dir / "Test" / "Video" / "second.profile", "2");
    CProfileEntry* second = m_video.AddProfile(
        std::make_unique<CProfileEntry>(&m_owner, &m_video, "Twin", "", File("second.profile")));
    ASSERT_EQ(DeleteProfile(*second).error, ProfileStoreError::None);
    EXPECT_EQ(ConfigProfiles(), "Twin//first.profile");
}
} // namespace
