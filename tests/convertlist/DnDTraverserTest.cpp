// What a drop of files and folders collects: every file at any depth with hidden ones, a
// symbolic link back into the walk not followed, links elsewhere followed once, named pipes
// and missing names left out.
#include "convertlist/DnDTraverser.h"
#include "tests/e2e/SystemFaults.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using qvtest::TempDir;
using qvtest::WriteBytes;
using qvtest::Wx;

// The collected paths relative to the folder, sorted (the walk's order is the file system's).
std::multiset<std::string> Relative(const wxArrayString& files, const fs::path& base)
{
    std::multiset<std::string> names;
    for (const wxString& file : files)
        names.insert(fs::path(file.utf8_string()).lexically_relative(base).string());
    return names;
}

class DnDTraverserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "drop/sub/deeper");
        fs::create_directories(m_dir / "drop/.hidden folder");
        WriteBytes(m_dir / "drop/a.mp4", "a");
        WriteBytes(m_dir / "drop/.hidden.avi", "h");
        WriteBytes(m_dir / "drop/sub/b c.mkv", "b");
        WriteBytes(m_dir / "drop/sub/deeper/d.list.MLT", "/x\r\n");
        WriteBytes(m_dir / "drop/.hidden folder/e.wav", "e");
    }

    wxArrayString Drop(const std::vector<fs::path>& names) const
    {
        wxArrayString dropped;
        for (const fs::path& name : names)
            dropped.Add(Wx(name));
        return CollectDroppedFiles(dropped);
    }

    TempDir m_dir;
};

TEST_F(DnDTraverserTest, AFolderBringsEveryFileAtAnyDepthHiddenOnesToo)
{
    EXPECT_EQ(Relative(Drop({m_dir / "drop"}), m_dir / "drop"),
              (std::multiset<std::string>{"a.mp4", ".hidden.avi", "sub/b c.mkv",
                                          "sub/deeper/d.list.MLT", ".hidden folder/e.wav"}));
}

TEST_F(DnDTraverserTest, ALinkBackIntoTheWalkIsNotFollowed)
{
    fs::create_directory_symlink(m_dir / "drop", m_dir / "drop/sub/deeper/loop");
    fs::create_directory_symlink("..", m_dir / "drop/sub/up");
    EXPECT_EQ(Relative(Drop({m_dir / "drop"}), m_dir / "drop"),
              (std::multiset<std::string>{"a.mp4", ".hidden.avi", "sub/b c.mkv",
                                          "sub/deeper/d.list.MLT", ".hidden folder/e.wav"}));
}

TEST_F(DnDTraverserTest, ALinkToAnotherFolderIsFollowedOnce)
{
    fs::create_directories(m_dir / "elsewhere");
    WriteBytes(m_dir / "elsewhere/f.mp3", "f");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "drop/sub/there");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "drop/there too");
    const auto files = Relative(Drop({m_dir / "drop"}), m_dir / "drop");
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files.count("sub/there/f.mp3") + files.count("there too/f.mp3"), 1u);
}

TEST_F(DnDTraverserTest, OnlyRegularFilesAreTaken)
{
    ASSERT_EQ(::mkfifo((m_dir / "drop/pipe.mp4").c_str(), 0600), 0);
    fs::create_symlink(m_dir / "nowhere.mp4", m_dir / "drop/broken.mp4");
    fs::create_symlink(m_dir / "drop/a.mp4", m_dir / "drop/sub/link to a.mp4");
    const auto files = Relative(Drop({m_dir / "drop", m_dir / "drop/pipe.mp4"}), m_dir / "drop");
    EXPECT_EQ(files.count("pipe.mp4"), 0u);
    EXPECT_EQ(files.count("broken.mp4"), 0u);
    EXPECT_EQ(files.count("sub/link to a.mp4"), 1u);
}

TEST_F(DnDTraverserTest, FilesAndFoldersKeepTheDroppedOrder)
{
    fs::create_directories(m_dir / "other");
    WriteBytes(m_dir / "other/z.mp4", "z");
    const wxArrayString files = Drop(
        {m_dir / "drop/sub/b c.mkv", m_dir / "missing.mp4", m_dir / "other", m_dir / "drop/a.mp4"});
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], Wx(m_dir / "drop/sub/b c.mkv"));
    EXPECT_EQ(files[1], Wx(m_dir / "other/z.mp4"));
    EXPECT_EQ(files[2], Wx(m_dir / "drop/a.mp4"));
}

// A folder's files come in name order, whatever order the disk keeps them in: its own files
// first, then each sub-folder's, names compared without regard to case as the explorer shows
// them. The order is derived from the names made here, not from a walk.
TEST_F(DnDTraverserTest, AFoldersFilesComeInNameOrder)
{
    const fs::path folder = m_dir / "clips";
    fs::create_directories(folder / "B extra");
    fs::create_directories(folder / "a more");
    std::vector<std::string> names;
    for (int i = 1; i <= 30; ++i)
        names.push_back((i < 10 ? "c0" : "c") + std::to_string(i) + ".mp4");
    names.push_back("C31.mp4");
    // Made in a scrambled order: 7 steps through 31 names visits each once.
    for (size_t i = 0, at = 0; i < names.size(); ++i, at = (at + 7) % names.size())
        WriteBytes(folder / names[at], "x");
    WriteBytes(folder / "B extra/z.mp4", "z");
    WriteBytes(folder / "B extra/Y.mp4", "y");
    WriteBytes(folder / "a more/q.mp4", "q");

    std::vector<std::string> expected = names;
    expected.push_back("a more/q.mp4");
    expected.push_back("B extra/Y.mp4");
    expected.push_back("B extra/z.mp4");
    const wxArrayString files = Drop({folder});
    std::vector<std::string> got;
    for (const wxString& file : files)
        got.push_back(fs::path(file.utf8_string()).lexically_relative(folder).string());
    EXPECT_EQ(got, expected);

    // The same order for paths handed over one by one (the file chooser's selection).
    wxArrayString chosen;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        chosen.Add(Wx(folder / *name));
    SortInNameOrder(chosen);
    ASSERT_EQ(chosen.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(chosen[i], Wx(folder / names[i]));
}

TEST_F(DnDTraverserTest, AnUnreadableFolderIsSkippedAndTheRestCollected)
{
    fs::create_directories(m_dir / "drop/locked");
    WriteBytes(m_dir / "drop/locked/secret.mp4", "s");
    ::chmod((m_dir / "drop/locked").c_str(), 0);
    wxArrayString files;
    {
        const qvtest::ScopedFilePermissions asAnyUser;
        files = Drop({m_dir / "drop"});
    }
    ::chmod((m_dir / "drop/locked").c_str(), 0755);
    const auto names = Relative(files, m_dir / "drop");
    EXPECT_EQ(names.count("locked/secret.mp4"), 0u);
    EXPECT_EQ(names.size(), 5u);
}
} // namespace
