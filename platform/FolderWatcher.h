#pragma once
// Folder-change notifications: one inotify instance watching a set of folders (each on its
// own, not its subtree) for entries created, deleted or renamed, and an eventfd through which
// another thread wakes the waiter; both are waited on together with poll.
//
// Sync and Wait belong to the one thread that waits; Wake may be called from any thread.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FolderWatcher
{
public:
    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // False when the inotify instance or the wake event could not be created. Such a watcher
    // reports no changes; its Wait still returns on a wake when the wake event exists.
    bool IsOpen() const { return m_inotify >= 0 && m_wake >= 0; }

    // Makes the next Wait (or the current one) return with `woken` set. Any number of wakes
    // before a Wait count once.
    void Wake();

    // Watches exactly these folders from now on and answers those that cannot be watched
    // (gone, not a folder, not readable, over the system's watch limit), in the given order.
    std::vector<std::string> Sync(const std::vector<std::string>& folders);

    struct Changes
    {
        bool woken = false;
        // An entry that is not hidden was created, deleted or renamed in a watched folder, a
        // watched folder itself went, or the kernel's queue overflowed.
        bool changed = false;
        // Watched folders that were deleted, moved or unmounted; they are no longer watched.
        std::vector<std::string> gone;
        // Every notification read, hidden entries included.
        std::size_t notificationCount = 0;
    };

    // Waits for a notification or a wake (at most `timeout` when one is given), then reads
    // everything that is pending.
    Changes Wait(std::optional<std::chrono::milliseconds> timeout);

    // The number of folders watched.
    std::size_t GetWatchCount() const { return m_watchByPath.size(); }

private:
    void ReadNotifications(Changes& changes);
    void DropWatch(int watch, bool removeFromKernel, Changes& changes);

    int m_inotify = -1;
    int m_wake = -1;
    // Two paths can name one folder (through a symbolic link); the kernel then gives both the
    // same watch, which is removed only when neither is watched any more.
    std::map<std::string, int> m_watchByPath;
    std::map<int, std::vector<std::string>> m_pathsByWatch;
};
