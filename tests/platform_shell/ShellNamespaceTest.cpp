/*
 * Tests the shell namespace helpers on temporary folders. GetRootFolders lists home, then a
 * desktop folder, then "/". It takes the desktop from user-dirs.dirs in the config folder, or
 * otherwise from a "Desktop" folder under home. ListFolder lists the visible entries of a folder,
 * marks which are folders when followed through symlinks, and joins each name onto the path
 * exactly as given. HasSubEntries answers whether a folder holds any visible entry within a time
 * limit. CompareItems puts folders before files, then orders names without regard to case.
 */
#include "platform/ShellNamespace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

using shell::RootKind;

// One table row: the folders to create, the optional user-dirs.dirs text, and the desktop path
// that should result.
struct RootCase
{
    const char* name;
    // Folders to make under the home folder.
    std::vector<std::string> folders;
    // The user-dirs.dirs text, none when empty.
    std::string userDirs;
    // The desktop expected, relative to home; empty for none.
    std::string desktop;
};

class RootFoldersTest : public testing::TestWithParam<RootCase>
{
};

TEST_P(RootFoldersTest, HomeThenDesktopWhereItExistsThenTheRoot)
{
    const RootCase& c = GetParam();
    qvtest::TempDir home("qv-home");
    for (const std::string& folder : c.folders)
        fs::create_directories(home / folder);
    const fs::path config = home / ".config";
    fs::create_directories(config);
    // Without the file, the desktop can only come from a plain "Desktop" folder under home.
    if (!c.userDirs.empty())
        qvtest::WriteBytes(config / "user-dirs.dirs", c.userDirs);

    // The config folder is home/.config here, so user-dirs.dirs is looked up there and not
    // directly in home.
    const auto roots = shell::GetRootFolders(home.Path().string(), config.string());

    // The order is fixed: home first, then the desktop when one is found, and the file system root
    // last.
    std::vector<std::pair<RootKind, std::string>> expected = {
        {RootKind::Home, home.Path().string()}};
    if (!c.desktop.empty())
        expected.emplace_back(RootKind::Desktop, (home / c.desktop).string());
    expected.emplace_back(RootKind::FileSystem, "/");
    std::vector<std::pair<RootKind, std::string>> actual;
    for (const auto& root : roots)
        actual.emplace_back(root.kind, root.path);
    EXPECT_EQ(actual, expected);
}

// A setting that names a missing folder, or home itself, gives no desktop even though "Desktop"
// exists; a file without the desktop key falls back to "Desktop". The "UserDirsUnderHome" row
// checks that the comment line and other keys are skipped and that $HOME is expanded.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootFoldersTest,
    testing::Values(
        RootCase{"NoDesktopFolder", {}, "", ""},
        RootCase{"DesktopFolder", {"Desktop"}, "", "Desktop"},
        RootCase{"UserDirsUnderHome",
                 {"Desktop", "Schreibtisch"},
                 "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
                 "Schreibtisch"},
        RootCase{"UserDirsNamesMissingFolder", {"Desktop"}, "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", ""},
        RootCase{"UserDirsIsHomeItself", {"Desktop"}, "XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
        RootCase{"UserDirsWithoutDesktopKey",
                 {"Desktop"},
                 "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
                 "Desktop"}),
    [](const testing::TestParamInfo<RootCase>& instance)
    { return std::string(instance.param.name); });

TEST(RootFoldersTest, AbsoluteDesktopSetting)
{
    qvtest::TempDir home("qv-home");
    qvtest::TempDir elsewhere("qv-desk");
    // Config is home itself here. The setting is absolute with a trailing slash, yet the expected
    // path has none, so the slash is dropped.
    qvtest::WriteBytes(home / "user-dirs.dirs",
                       "XDG_DESKTOP_DIR=\"" + elsewhere.Path().string() + "/\"\n");
    const auto roots = shell::GetRootFolders(home.Path().string(), home.Path().string());
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[1].kind, RootKind::Desktop);
    EXPECT_EQ(roots[1].path, elsewhere.Path().string());
}

TEST(RootFoldersTest, WithoutHomeOnlyTheFileSystemRoot)
{
    // An empty home and a home that does not exist both leave only the "/" root.
    for (const char* home : {"", "/nonexistent/qv-home"})
    {
        const auto roots = shell::GetRootFolders(home, "");
        ASSERT_EQ(roots.size(), 1u) << home;
        EXPECT_EQ(roots[0].kind, RootKind::FileSystem);
        EXPECT_EQ(roots[0].path, "/");
    }
}

class ListFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directory(m_dir / "Folder");
        fs::create_directory(m_dir / ".hiddenFolder");
        qvtest::WriteBytes(m_dir / "file.txt", "x");
        qvtest::WriteBytes(m_dir / ".hiddenFile", "x");
        // folderLink points at a real folder and brokenLink at nothing; "loop" inside Folder
        // points back at the top, which makes a cycle.
        fs::create_directory_symlink(m_dir / "Folder", m_dir / "folderLink");
        fs::create_symlink(m_dir / "missing", m_dir / "brokenLink");
        fs::create_directory_symlink(m_dir.Path(), m_dir / "Folder" / "loop");
    }

    qvtest::TempDir m_dir{"qv-list"};
};

TEST_F(ListFolderTest, VisibleEntriesWithFolderMarks)
{
    auto items = shell::ListFolder(m_dir.Path().string());
    ASSERT_TRUE(items.has_value());
    // The listing order is not checked, so the items are sorted by byte; upper-case "Folder" sorts
    // before the lower-case names.
    std::sort(items->begin(), items->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::tuple<std::string, std::string, bool>> actual;
    for (const auto& item : *items)
        actual.emplace_back(item.name, item.path, item.isFolder);
    const std::string base = m_dir.Path().string() + "/";
    // Hidden entries are left out. folderLink counts as a folder through its target, and
    // brokenLink does not, since its target is missing.
    EXPECT_EQ(actual, (std::vector<std::tuple<std::string, std::string, bool>>{
                          {"Folder", base + "Folder", true},
                          {"brokenLink", base + "brokenLink", false},
                          {"file.txt", base + "file.txt", false},
                          {"folderLink", base + "folderLink", true}}));
}

TEST_F(ListFolderTest, PathsFollowTheWayTheyWereReached)
{
    // Listing through the loop link must keep the path as reached, loop + "/Folder", and not
    // resolve it back to the top folder.
    const std::string loop = (m_dir / "Folder" / "loop").string();
    const auto items = shell::ListFolder(loop);
    ASSERT_TRUE(items.has_value());
    const auto folder = std::find_if(items->begin(), items->end(),
                                     [](const auto& item) { return item.name == "Folder"; });
    ASSERT_NE(folder, items->end());
    EXPECT_EQ(folder->path, loop + "/Folder");
}

TEST_F(ListFolderTest, RootPathIsJoinedWithoutDoubleSlash)
{
    // Joining onto "/" must give "/name", not "//name".
    const auto items = shell::ListFolder("/");
    ASSERT_TRUE(items.has_value());
    for (const auto& item : *items)
        EXPECT_EQ(item.path, "/" + item.name);
}

TEST_F(ListFolderTest, UnreadableFolderHasNoListing)
{
    // A missing path and a regular file both give no listing at all rather than an empty one.
    EXPECT_FALSE(shell::ListFolder((m_dir / "missing").string()).has_value());
    EXPECT_FALSE(shell::ListFolder((m_dir / "file.txt").string()).has_value());
}

TEST(HasSubEntriesTest, OnlyVisibleEntriesCount)
{
    qvtest::TempDir dir("qv-sub");
    const std::string path = dir.Path().string();
    EXPECT_FALSE(shell::HasSubEntries(path)) << "empty";
    qvtest::WriteBytes(dir / ".hidden", "x");
    EXPECT_FALSE(shell::HasSubEntries(path)) << "hidden only";
    fs::create_directory(dir / "visible");
    EXPECT_TRUE(shell::HasSubEntries(path));
    EXPECT_FALSE(shell::HasSubEntries((dir / "missing").string()));
    // A regular file has no entries to show, so the answer is false.
    EXPECT_FALSE(shell::HasSubEntries((dir / ".hidden").string())) << "a file";
}

TEST(HasSubEntriesTest, ListingPastTheLimitAnswersYes)
{
    qvtest::TempDir dir("qv-sub");
    qvtest::WriteBytes(dir / ".hidden", "x");
    // A negative limit has already passed before the listing can finish, so the answer is yes even
    // though only a hidden entry exists.
    EXPECT_TRUE(shell::HasSubEntries(dir.Path().string(), -1ms));
}

// The expected value is -1, 0 or 1, for first before, equal to, or after second.
struct CompareCase
{
    bool firstIsFolder;
    const char* first;
    bool secondIsFolder;
    const char* second;
    int expected;
};

class CompareItemsTest : public testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareItemsTest, FoldersFirstThenNamesIgnoringCase)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(shell::CompareItems(c.firstIsFolder, c.first, c.secondIsFolder, c.second),
              c.expected);
    // Swapping the two items must flip the sign, so each row also checks the reverse order.
    EXPECT_EQ(shell::CompareItems(c.secondIsFolder, c.second, c.firstIsFolder, c.first),
              -c.expected)
        << "the order is antisymmetric";
}

// "abc" against "ABC" gives 1, so names that differ only in case still get an order. "a_b" against
// "aZ" gives -1, which fits comparing in lower case: '_' sorts before 'z' but after 'Z'.
INSTANTIATE_TEST_SUITE_P(Cases, CompareItemsTest,
                         testing::Values(CompareCase{true, "zeta", false, "alpha", -1},
                                         CompareCase{false, "alpha", false, "Beta", -1},
                                         CompareCase{true, "Beta", true, "alpha", 1},
                                         CompareCase{false, "abc", false, "ABC", 1},
                                         CompareCase{false, "ab", false, "abc", -1},
                                         CompareCase{false, "same", false, "same", 0},
                                         CompareCase{false, "a_b", false, "aZ", -1}));

} // namespace
