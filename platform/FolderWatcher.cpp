/*
 * Keeps one inotify instance's watches matched to a list of folder paths and waits on it with
 * poll, together with an eventfd used for waking. Sync compares the wanted paths with
 * m_watchByPath, adds kernel watches and drops those that no path uses any more. Wait polls both
 * descriptors, drains the wake counter and leaves the inotify reading to ReadNotifications, which
 * turns raw events into the Changes flags. m_watchByPath and m_pathsByWatch mirror each other, and
 * DropWatch removes a watch from both and reports its paths as gone.
 */
#include "platform/FolderWatcher.h"

#include "platform/ShellNamespace.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

namespace
{

// Entry events plus the watched folder's own deletion or move; IN_ONLYDIR makes adding a watch on
// something that is not a folder fail, so Sync reports it as failed.
constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Without a wake event nothing can interrupt a wait, so it is cut into slices this long.
constexpr std::chrono::milliseconds WakelessSlice{100};

// Converts an optional time-out to poll's int milliseconds: none gives -1 (wait without limit),
// negatives become 0 and values above INT32_MAX are cut to it; 5000 ms stays 5000.
int TimeoutMs(std::optional<std::chrono::milliseconds> timeout)
{
    if (!timeout)
    {
        return -1;
    }
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT32_MAX);
    return static_cast<int>(ms);
}

} // namespace

// Either call may fail and leave its descriptor at -1; the other members check for that rather
// than the constructor failing.
FolderWatcher::FolderWatcher()
    : m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

FolderWatcher::~FolderWatcher()
{
    if (m_inotify >= 0)
    {
        close(m_inotify);
    }
    if (m_wake >= 0)
    {
        close(m_wake);
    }
}

// Adds 1 to the eventfd counter, which makes it readable and so ends a poll in Wait; the write is
// retried only when a signal interrupted it.
void FolderWatcher::Wake()
{
    if (m_wake < 0)
    {
        return;
    }
    const std::uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 wakes that nobody read; a full counter is
    // already a pending wake, so EAGAIN needs no handling.
    while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}

std::vector<std::string> FolderWatcher::Sync(const std::vector<std::string>& folders)
{
    std::vector<std::string> failed;
    const std::set<std::string> wanted(folders.begin(), folders.end());

    Changes ignored;
    // First pass removes paths no longer wanted; a kernel watch is removed only when its last
    // sharing path goes. The gone list that DropWatch fills is not reported by Sync.
    for (auto it = m_watchByPath.begin(); it != m_watchByPath.end();)
    {
        if (wanted.count(it->first) != 0)
        {
            ++it;
            continue;
        }
        const int watch = it->second;
        auto& paths = m_pathsByWatch[watch];
        paths.erase(std::remove(paths.begin(), paths.end(), it->first), paths.end());
        it = m_watchByPath.erase(it);
        if (paths.empty())
        {
            DropWatch(watch, true, ignored);
        }
    }

    for (const std::string& path : folders)
    {
        if (m_watchByPath.count(path) != 0)
        {
            continue;
        }
        // With no inotify instance every path fails. For a folder already watched under another
        // path, inotify_add_watch answers the existing watch, which is why m_pathsByWatch holds a
        // list.
        const int watch =
            m_inotify >= 0 ? inotify_add_watch(m_inotify, path.c_str(), WatchMask) : -1;
        if (watch < 0)
        {
            // A path that appears twice in folders and fails is reported once; a duplicate that
            // succeeds is skipped by the check above.
            if (std::find(failed.begin(), failed.end(), path) == failed.end())
            {
                failed.push_back(path);
            }
            continue;
        }
        m_watchByPath[path] = watch;
        m_pathsByWatch[watch].push_back(path);
    }
    return failed;
}

FolderWatcher::Changes FolderWatcher::Wait(std::optional<std::chrono::milliseconds> timeout)
{
    Changes changes;
    // Without a wake event a wait is capped at WakelessSlice: no time-out or 2 s becomes 100 ms,
    // while 50 ms stays 50 ms.
    if (m_wake < 0 && (!timeout || *timeout > WakelessSlice))
    {
        timeout = WakelessSlice;
    }

    // poll ignores an entry with a negative descriptor, so a missing inotify instance or wake
    // event simply never reports ready.
    pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // The deadline is fixed once, so a retry after EINTR waits only for what is left: with 1000 ms
    // and an interrupt at 300 ms, the next poll gets about 700 ms.
    const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                  : std::chrono::steady_clock::time_point{};
    int ready = 0;
    for (;;)
    {
        int ms = -1;
        if (timeout)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ms = TimeoutMs(std::max(left, std::chrono::milliseconds(0)));
        }
        ready = poll(fds, 2, ms);
        if (ready >= 0 || errno != EINTR)
        {
            break;
        }
    }
    // 0 means the time ran out and a negative value means poll failed for a reason other than
    // EINTR; both give empty Changes.
    if (ready <= 0)
    {
        return changes;
    }

    if ((fds[1].revents & POLLIN) != 0)
    {
        // Reading the eventfd resets its counter to zero, so any number of pending wakes gives a
        // single woken result.
        std::uint64_t count = 0;
        while (read(m_wake, &count, sizeof count) < 0 && errno == EINTR)
        {
        }
        changes.woken = true;
    }
    if ((fds[0].revents & POLLIN) != 0)
    {
        ReadNotifications(changes);
    }
    return changes;
}

// Reads the non-blocking descriptor until it has nothing more, walking each buffer of
// variable-length records: an inotify_event header followed by event.len bytes of null-padded
// name.
void FolderWatcher::ReadNotifications(Changes& changes)
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;)
    {
        const ssize_t length = read(m_inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
        {
            continue;
        }
        if (length <= 0)
        {
            return;
        }
        for (ssize_t offset = 0; offset < length;)
        {
            inotify_event event;
            // The header is copied out rather than cast in place because records follow one
            // another at offsets set by each name's length.
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof event;
            // The next record starts after this header and its len name bytes.
            offset += static_cast<ssize_t>(sizeof event + event.len);
            ++changes.notificationCount;

            // An overflow event means notifications were lost; it names no folder, so it only
            // marks a change.
            if ((event.mask & IN_Q_OVERFLOW) != 0)
            {
                changes.changed = true;
                continue;
            }
            if (m_pathsByWatch.count(event.wd) == 0)
            {
                // A watch removed by Sync may still have notifications in the queue.
                continue;
            }
            if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0)
            {
                // A moved folder keeps its kernel watch, which would report under a path
                // that no longer names it; the other cases end the watch by themselves.
                DropWatch(event.wd, (event.mask & IN_IGNORED) == 0, changes);
                changes.changed = true;
                continue;
            }
            // The name is padded with nulls up to len, so strnlen finds its real end; events about
            // the watched folder itself carry len 0 and give an empty entry.
            const std::string_view entry(name, event.len > 0 ? strnlen(name, event.len) : 0);
            if (!entry.empty() && !shell::IsHiddenName(entry))
            {
                changes.changed = true;
            }
        }
    }
}

// Forgets a watch and every path sharing it, adding those paths to changes.gone. An unknown watch
// does nothing; removeFromKernel is false for IN_IGNORED, where the kernel has already removed the
// watch.
void FolderWatcher::DropWatch(int watch, bool removeFromKernel, Changes& changes)
{
    const auto found = m_pathsByWatch.find(watch);
    if (found == m_pathsByWatch.end())
    {
        return;
    }
    for (const std::string& path : found->second)
    {
        m_watchByPath.erase(path);
        changes.gone.push_back(path);
    }
    m_pathsByWatch.erase(found);
    if (removeFromKernel && m_inotify >= 0)
    {
        inotify_rm_watch(m_inotify, watch);
    }
}
