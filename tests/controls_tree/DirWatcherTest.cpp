#include "controls/DirWatcher.h"
#include "controls/DirWatchTask.h"
#include "engine/threads/Thread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Creates a file as fast as the system allows, so that a thousand come in one burst.
void CreateEmptyFile(const fs::path& path)
{
    const int fd = ::creat(path.c_str(), 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

// A watcher running on its own thread over a fresh folder. Each change callback is counted
// and acknowledged at once, as if the tree rebuilt instantly: the fastest owner there is, so
// any flood of callbacks would show.
class DirWatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_thread.Event(&m_task), 1);
        ASSERT_TRUE(m_watcher.AddWatch(Path()));
        ASSERT_TRUE(ProbeWatched(m_dir.Path()));
    }

    void TearDown() override
    {
        m_watcher.RequestStop();
        EXPECT_EQ(m_thread.Stop(), 1);
        EXPECT_EQ(m_task.GetStatus(), CTaskStatus::Completed);
    }

    std::string Path(const fs::path& name = {}) const
    {
        return name.empty() ? m_dir.Path().string() : (m_dir / name).string();
    }

    int Callbacks()
    {
        std::lock_guard lock(m_mutex);
        return m_callbacks;
    }

    bool WaitForCallbacks(int count, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_callbacks >= count; });
    }

    // Proves that a folder is watched: once the loop has taken up the list, a visible change
    // in it reaches the callback.
    bool ProbeWatched(const fs::path& folder)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!m_watcher.IsArmed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const int before = Callbacks();
        qvtest::WriteBytes(folder / ("probe" + std::to_string(m_probes++)), "x");
        return WaitForCallbacks(before + 1);
    }

    // Waits until the loop has dealt with at least `count` notifications and holds no change
    // back any more, so every callback those notifications will cause has been made.
    bool WaitForSettled(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (m_watcher.GetNotificationCount() >= count && !m_watcher.IsChangeDue())
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    qvtest::TempDir m_dir{"qv-dirwatch"};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_callbacks = 0;
    int m_probes = 0;
    CDirWatcher m_watcher{[this]
                          {
                              {
                                  std::lock_guard lock(m_mutex);
                                  ++m_callbacks;
                              }
                              m_watcher.ChangeHandled();
                              m_changed.notify_all();
                          }};
    CDirWatchTask m_task{m_watcher};
    CThread m_thread;
};

TEST_F(DirWatcherTest, DeletedWatchedFolderLeavesTheThreadIdle)
{
    fs::create_directory(m_dir / "sub");
    ASSERT_TRUE(m_watcher.AddWatch(Path("sub")));
    ASSERT_TRUE(ProbeWatched(m_dir / "sub"));

    const int before = Callbacks();
    fs::remove_all(m_dir / "sub");
    ASSERT_TRUE(WaitForCallbacks(before + 1));
    EXPECT_EQ(m_watcher.GetWatchList(), std::vector<std::string>{Path()});

    // Nothing is left for the loop to do, so the next things it reads are hidden sentinels
    // written one after another, each in a pass of its own at most, and none gives a callback.
    // A watcher that re-armed the gone folder would spin, its passes running on meanwhile.
    constexpr std::size_t sentinels = 10;
    const int callbacksBefore = Callbacks();
    const std::size_t passesBefore = m_watcher.GetPassCount();
    for (std::size_t i = 0; i < sentinels; ++i)
    {
        const std::size_t seen = m_watcher.GetNotificationCount();
        qvtest::WriteBytes(m_dir / (".sentinel" + std::to_string(i)), "x");
        ASSERT_TRUE(WaitForSettled(seen + 1));
    }
    // One more for the pass that made the callback, if it had not ended yet.
    EXPECT_LE(m_watcher.GetPassCount() - passesBefore, sentinels + 1);
    EXPECT_EQ(Callbacks(), callbacksBefore);

    // The watcher still serves the folders that remain.
    EXPECT_TRUE(ProbeWatched(m_dir.Path()));
}

TEST_F(DirWatcherTest, ThousandQuickCreationsGiveAHandfulOfCallbacks)
{
    constexpr int files = 1000;
    const int before = Callbacks();
    const std::size_t seen = m_watcher.GetNotificationCount();
    for (int i = 0; i < files; ++i)
        CreateEmptyFile(m_dir / ("file" + std::to_string(i)));

    ASSERT_TRUE(WaitForSettled(seen + files));
    EXPECT_GE(Callbacks() - before, 1);
    EXPECT_LE(Callbacks() - before, 5);
}

TEST_F(DirWatcherTest, HiddenEntryChangesGiveNoCallback)
{
    constexpr int files = 100;
    const int before = Callbacks();
    const std::size_t seen = m_watcher.GetNotificationCount();
    for (int i = 0; i < files; ++i)
    {
        const fs::path name = m_dir / (".hidden" + std::to_string(i));
        qvtest::WriteBytes(name, "x");
        fs::rename(name, m_dir / (".renamed" + std::to_string(i)));
    }
    fs::create_directory(m_dir / ".cache");

    // Each file gives a creation and a rename pair.
    ASSERT_TRUE(WaitForSettled(seen + 3 * files + 1));
    EXPECT_EQ(Callbacks(), before);
}

TEST_F(DirWatcherTest, WatchListKeepsExistingFoldersOnceEach)
{
    fs::create_directory(m_dir / "a");
    qvtest::WriteBytes(m_dir / "file", "x");

    EXPECT_FALSE(m_watcher.AddWatch(Path())) << "already listed";
    EXPECT_FALSE(m_watcher.AddWatch(Path("missing")));
    EXPECT_FALSE(m_watcher.AddWatch(Path("file")));
    EXPECT_TRUE(m_watcher.AddWatch(Path("a")));
    EXPECT_FALSE(m_watcher.RemoveWatch(Path("missing")));
    EXPECT_EQ(m_watcher.GetWatchList(), (std::vector<std::string>{Path(), Path("a")}));
    EXPECT_TRUE(m_watcher.RemoveWatch(Path()));
    EXPECT_EQ(m_watcher.GetWatchList(), std::vector<std::string>{Path("a")});
}

TEST_F(DirWatcherTest, RemovedFolderIsNoLongerReported)
{
    fs::create_directory(m_dir / "a");
    ASSERT_TRUE(m_watcher.AddWatch(Path("a")));
    ASSERT_TRUE(ProbeWatched(m_dir / "a"));
    ASSERT_TRUE(m_watcher.RemoveWatch(Path("a")));
    // The removal is taken up before the next notifications are read, and changes in the
    // root are reported after any in "a" would have been.
    ASSERT_TRUE(ProbeWatched(m_dir.Path()));

    const int before = Callbacks();
    const std::size_t seen = m_watcher.GetNotificationCount();
    qvtest::WriteBytes(m_dir / "a" / "unwatched", "x");
    qvtest::WriteBytes(m_dir / ".marker", "x");
    ASSERT_TRUE(WaitForSettled(seen + 1));
    EXPECT_EQ(Callbacks(), before);
}

TEST_F(DirWatcherTest, GoneFolderIsDroppedAndNewFoldersAreStillWatched)
{
    fs::create_directory(m_dir / "gone");
    fs::create_directory(m_dir / "later");
    ASSERT_TRUE(m_watcher.AddWatch(Path("gone")));
    ASSERT_TRUE(ProbeWatched(m_dir / "gone"));

    const int before = Callbacks();
    fs::remove_all(m_dir / "gone");
    ASSERT_TRUE(WaitForCallbacks(before + 1));
    ASSERT_TRUE(m_watcher.AddWatch(Path("later")));

    EXPECT_TRUE(ProbeWatched(m_dir / "later"));
    EXPECT_EQ(m_watcher.GetWatchList(), (std::vector<std::string>{Path(), Path("later")}));
}

TEST(DirWatcherCallbackTest, NoSecondCallbackUntilTheFirstIsHandled)
{
    qvtest::TempDir dir("qv-dirwatch");
    std::mutex mutex;
    std::condition_variable changed;
    int callbacks = 0;
    CDirWatcher watcher(
        [&]
        {
            {
                std::lock_guard lock(mutex);
                ++callbacks;
            }
            changed.notify_all();
        },
        CDirWatcher::Timing{1ms, 10ms});
    const auto count = [&]
    {
        std::lock_guard lock(mutex);
        return callbacks;
    };
    const auto waitFor = [&](int target, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return callbacks >= target; });
    };
    CDirWatchTask task(watcher);
    CThread thread;
    ASSERT_EQ(thread.Event(&task), 1);
    ASSERT_TRUE(watcher.AddWatch(dir.Path().string()));

    const auto armedBy = std::chrono::steady_clock::now() + 20s;
    while (!watcher.IsArmed() && std::chrono::steady_clock::now() < armedBy)
        std::this_thread::yield();
    ASSERT_TRUE(watcher.IsArmed());
    qvtest::WriteBytes(dir / "first", "x");
    ASSERT_TRUE(waitFor(1, 20s));
    ASSERT_EQ(count(), 1);

    const std::size_t seen = watcher.GetNotificationCount();
    qvtest::WriteBytes(dir / "unhandled", "x");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (watcher.GetNotificationCount() <= seen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(watcher.GetNotificationCount(), seen);
    EXPECT_EQ(count(), 1) << "the owner has not started on the first callback";

    watcher.ChangeHandled();
    qvtest::WriteBytes(dir / "handled", "x");
    EXPECT_TRUE(waitFor(2, 20s));

    watcher.RequestStop();
    EXPECT_EQ(thread.Stop(), 1);
}

} // namespace
