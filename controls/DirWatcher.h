#pragma once
// The folder tree's watch list and the loop that watches it. Folders join the list when they
// are opened in the tree and leave it when they are closed or have gone. The loop runs on the
// tree's own watcher thread: a burst of changes in the watched folders leads to one call of
// the change callback once the folders have been quiet for a moment, and no further call
// until the owner reports with ChangeHandled that it has started acting on that one.
// Free of any window code, so tests drive it on a thread of their own.

#include "engine/threads/MutexClass.h"
#include "platform/FolderWatcher.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CDirWatcher
{
public:
    using ChangeCallback = std::function<void()>;

    struct Timing
    {
        // How long the folders must stay quiet after a change before the callback is made.
        std::chrono::milliseconds quiet{100};
        // The longest a change waits for quiet, so that constant churn still shows.
        std::chrono::milliseconds longest{1000};
    };

    // The callback is made on the thread that runs Run.
    explicit CDirWatcher(ChangeCallback onChange);
    CDirWatcher(ChangeCallback onChange, Timing timing);
    CDirWatcher(const CDirWatcher&) = delete;
    CDirWatcher& operator=(const CDirWatcher&) = delete;

    // Adds an existing folder that is not listed yet (exact comparison) and wakes the loop;
    // false when nothing changed. Any thread.
    bool AddWatch(const std::string& path);
    // Removes a listed folder and wakes the loop; false when it was not listed. Any thread.
    bool RemoveWatch(const std::string& path);
    std::vector<std::string> GetWatchList() const;

    // Asks the loop to end and wakes it. Any thread.
    void RequestStop();
    bool IsStopRequested() const { return m_stop.load(); }

    // The owner has started acting on the last callback: later changes call it again, while
    // changes read before this were already on disk for the owner to see.
    void ChangeHandled() { m_changePosted.store(false); }

    // The watch loop; returns 1 once a stop was requested.
    int Run();

    // The notifications the loop has read and dealt with, hidden entries included; when it
    // grows, the loop's decision about those notifications has been taken.
    std::size_t GetNotificationCount() const { return m_notificationCount.load(); }
    // The loop's passes, one for each return from waiting. With nothing to do the loop waits
    // and the count stands still, so a loop that spins shows as a count that runs on.
    std::size_t GetPassCount() const { return m_passCount.load(); }
    // A change waits for the folders to become quiet before the callback is made.
    bool IsChangeDue() const { return m_changeDue.load(); }
    // The loop watches exactly the folders listed now (those that could not be watched have
    // left the list); a change made in them from now on is seen.
    bool IsArmed() const { return m_armedVersion.load() >= m_listVersion.load(); }

private:
    void SyncWatches();

    mutable CMutexClass m_watchLock;
    // Guarded by m_watchLock, as is m_watchChanged.
    std::vector<std::string> m_watchList;
    bool m_watchChanged = false;
    // Counts the list's changes; the loop notes the count it has put into effect.
    std::atomic<unsigned long long> m_listVersion{0};
    std::atomic<unsigned long long> m_armedVersion{0};

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_changePosted{false};
    std::atomic<bool> m_changeDue{false};
    std::atomic<std::size_t> m_notificationCount{0};
    std::atomic<std::size_t> m_passCount{0};

    FolderWatcher m_watcher;
    const ChangeCallback m_onChange;
    const Timing m_timing;
};
