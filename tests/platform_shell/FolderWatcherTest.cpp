/*
 * Tests a folder watcher against a fresh temporary folder. Each test makes entries, points the
 * watcher at folders with Sync, changes the file system, then polls Wait to read the Changes that
 * were queued. The tests check that adding, removing or renaming a visible entry directly in a
 * watched folder sets changed, while hidden names, content writes and deeper changes do not. They
 * also check that a watched folder that is deleted or moved is reported in gone and dropped, that
 * Sync replaces the watched set and returns what it cannot watch, and that Wake ends a Wait, with
 * repeated wakes merged into one.
 */
#include "platform/FolderWatcher.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Sync takes and returns plain strings, so paths are turned into strings before they are passed in
// or compared.
std::string Str(const fs::path& path)
{
    return path.string();
}

// A watcher over one fresh folder holding a file "a.txt" and a sub-folder "sub".
class FolderWatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The entries are made before Sync, so their own creation is never queued as a
        // notification that a test would then read.
        fs::create_directory(m_dir / "sub");
        qvtest::WriteBytes(m_dir / "a.txt", "a");
        ASSERT_TRUE(m_watcher.IsOpen());
        // Sync returns the paths it could not watch, so an empty result means the folder itself is
        // now watched.
        ASSERT_TRUE(m_watcher.Sync({Str(m_dir.Path())}).empty());
    }

    // What is pending now; the kernel queues a notification before the file call returns.
    FolderWatcher::Changes Pending() { return m_watcher.Wait(0ms); }

    // m_dir is declared before m_watcher, so the watcher is destroyed first, while the folder it
    // watches still exists.
    qvtest::TempDir m_dir{"qv-watch"};
    FolderWatcher m_watcher;
};

// Each case pairs a test name with the change it makes inside the watched folder.
struct EntryChange
{
    const char* name;
    std::function<void(const fs::path&)> change;
};

class VisibleChangeTest : public FolderWatcherTest, public testing::WithParamInterface<EntryChange>
{
};

TEST_P(VisibleChangeTest, IsReported)
{
    GetParam().change(m_dir.Path());
    const FolderWatcher::Changes changes = Pending();
    EXPECT_TRUE(changes.changed);
    EXPECT_GT(changes.notificationCount, 0u);
    EXPECT_TRUE(changes.gone.empty());
    EXPECT_FALSE(Pending().changed) << "the notifications were read once";
}

INSTANTIATE_TEST_SUITE_P(
    EntryChanges, VisibleChangeTest,
    testing::Values(
        EntryChange{"CreateFile", [](const fs::path& d) { qvtest::WriteBytes(d / "new", "x"); }},
        EntryChange{"CreateFolder", [](const fs::path& d) { fs::create_directory(d / "new"); }},
        EntryChange{"DeleteFile", [](const fs::path& d) { fs::remove(d / "a.txt"); }},
        EntryChange{"DeleteFolder", [](const fs::path& d) { fs::remove(d / "sub"); }},
        EntryChange{"Rename", [](const fs::path& d) { fs::rename(d / "a.txt", d / "b.txt"); }},
        EntryChange{"HiddenRenamedVisible",
                    [](const fs::path& d)
                    {
                        // The hidden ".part" file alone is not reported, so only the rename to the
                        // visible "done" can set changed.
                        qvtest::WriteBytes(d / ".part", "x");
                        fs::rename(d / ".part", d / "done");
                    }}),
    [](const testing::TestParamInfo<EntryChange>& instance)
    { return std::string(instance.param.name); });

TEST_F(FolderWatcherTest, HiddenEntriesAreReadButNotReported)
{
    qvtest::WriteBytes(m_dir / ".hidden", "x");
    fs::create_directory(m_dir / ".cache");
    fs::rename(m_dir / ".hidden", m_dir / ".other");
    fs::remove(m_dir / ".other");
    fs::remove(m_dir / ".cache");

    const FolderWatcher::Changes changes = Pending();
    EXPECT_FALSE(changes.changed);
    // The five operations each queue at least one notification, so the count shows that the events
    // were read and then filtered out, not missed.
    EXPECT_GE(changes.notificationCount, 5u);
}

TEST_F(FolderWatcherTest, ChangesBelowAWatchedFolderAreNotReported)
{
    qvtest::WriteBytes(m_dir / "sub" / "deep", "x");
    EXPECT_FALSE(Pending().changed);
}

TEST_F(FolderWatcherTest, FileContentChangesAreNotReported)
{
    qvtest::WriteBytes(m_dir / "a.txt", "rewritten");
    EXPECT_FALSE(Pending().changed);
}

TEST_F(FolderWatcherTest, DeletedWatchedFolderEndsItsWatch)
{
    // The new set holds only "sub", so the root watch is dropped and deleting "sub" leaves no
    // watch, which gives a count of 0 below.
    ASSERT_TRUE(m_watcher.Sync({Str(m_dir / "sub")}).empty());
    fs::remove(m_dir / "sub");

    const FolderWatcher::Changes changes = Pending();
    EXPECT_TRUE(changes.changed);
    EXPECT_EQ(changes.gone, std::vector<std::string>{Str(m_dir / "sub")});
    EXPECT_EQ(m_watcher.GetWatchCount(), 0u);

    // Nothing is left to fire again: a gone watch is not re-armed.
    const FolderWatcher::Changes after = m_watcher.Wait(20ms);
    EXPECT_FALSE(after.changed);
    EXPECT_EQ(after.notificationCount, 0u);
    EXPECT_TRUE(after.gone.empty());
}

TEST_F(FolderWatcherTest, MovedWatchedFolderIsNoLongerWatched)
{
    ASSERT_TRUE(m_watcher.Sync({Str(m_dir / "sub")}).empty());
    // A rename out of the watched path is reported under the old path, and later writes inside
    // "moved" are not seen.
    fs::rename(m_dir / "sub", m_dir / "moved");

    const FolderWatcher::Changes changes = Pending();
    EXPECT_TRUE(changes.changed);
    EXPECT_EQ(changes.gone, std::vector<std::string>{Str(m_dir / "sub")});

    qvtest::WriteBytes(m_dir / "moved" / "inside", "x");
    EXPECT_FALSE(Pending().changed);
}

TEST_F(FolderWatcherTest, SyncAnswersWhatCannotBeWatched)
{
    const std::vector<std::string> wanted = {Str(m_dir.Path()), Str(m_dir / "missing"),
                                             Str(m_dir / "a.txt"), Str(m_dir / "sub")};
    // The missing path and the regular file come back in the order they were given; the root and
    // "sub" are watched, which gives the count of 2.
    EXPECT_EQ(m_watcher.Sync(wanted),
              (std::vector<std::string>{Str(m_dir / "missing"), Str(m_dir / "a.txt")}));
    EXPECT_EQ(m_watcher.GetWatchCount(), 2u);
}

TEST_F(FolderWatcherTest, FolderLeftOutOfSyncIsNoLongerReported)
{
    ASSERT_TRUE(m_watcher.Sync({Str(m_dir / "sub")}).empty());
    qvtest::WriteBytes(m_dir / "new", "x");
    EXPECT_FALSE(Pending().changed);
    qvtest::WriteBytes(m_dir / "sub" / "new", "x");
    EXPECT_TRUE(Pending().changed);
}

TEST_F(FolderWatcherTest, OneFolderUnderTwoPathsStaysWatchedUntilBothAreDropped)
{
    const fs::path link = m_dir / "link";
    // The symlink makes one folder reachable under two paths, so dropping the real path in the
    // next Sync still leaves it watched through the link.
    fs::create_directory_symlink(m_dir / "sub", link);
    ASSERT_TRUE(m_watcher.Sync({Str(m_dir / "sub"), Str(link)}).empty());
    ASSERT_TRUE(m_watcher.Sync({Str(link)}).empty());

    qvtest::WriteBytes(m_dir / "sub" / "new", "x");
    EXPECT_TRUE(Pending().changed);

    // An empty set drops every watch, including the one kept through the link.
    ASSERT_TRUE(m_watcher.Sync({}).empty());
    qvtest::WriteBytes(m_dir / "sub" / "other", "x");
    EXPECT_FALSE(Pending().changed);
}

TEST_F(FolderWatcherTest, DeletingAFolderWatchedUnderTwoPathsReportsBoth)
{
    const fs::path link = m_dir / "link";
    fs::create_directory_symlink(m_dir / "sub", link);
    ASSERT_TRUE(m_watcher.Sync({Str(m_dir / "sub"), Str(link)}).empty());
    fs::remove(m_dir / "sub");

    std::vector<std::string> gone = Pending().gone;
    // The order of gone is not fixed, so it is sorted; "link" comes before "sub" because 'l' <
    // 's'.
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (std::vector<std::string>{Str(link), Str(m_dir / "sub")}));
}

TEST_F(FolderWatcherTest, WakeFromAnotherThreadEndsAnEndlessWait)
{
    // Wait has no timeout here, so only the wake can end it; a Wake that lands before Wait starts
    // is still kept, as the next test shows.
    std::thread waker([this] { m_watcher.Wake(); });
    const FolderWatcher::Changes changes = m_watcher.Wait(std::nullopt);
    waker.join();
    EXPECT_TRUE(changes.woken);
    EXPECT_FALSE(changes.changed);
}

TEST_F(FolderWatcherTest, SeveralWakesCountOnce)
{
    m_watcher.Wake();
    m_watcher.Wake();
    m_watcher.Wake();
    // Three wakes made before any Wait give one woken result, and the second poll finds none left.
    EXPECT_TRUE(Pending().woken);
    EXPECT_FALSE(Pending().woken);
}

TEST_F(FolderWatcherTest, WaitWithNothingPendingTimesOut)
{
    // Nothing was changed after SetUp's Sync, so the 10 ms wait expires with nothing to report.
    const FolderWatcher::Changes changes = m_watcher.Wait(10ms);
    EXPECT_FALSE(changes.woken);
    EXPECT_FALSE(changes.changed);
    EXPECT_EQ(changes.notificationCount, 0u);
}

} // namespace
