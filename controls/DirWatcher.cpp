#include "controls/DirWatcher.h"

#include "engine/threads/MutexLock.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace
{

bool IsExistingDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

CDirWatcher::CDirWatcher(ChangeCallback onChange) : CDirWatcher(std::move(onChange), Timing()) {}

CDirWatcher::CDirWatcher(ChangeCallback onChange, Timing timing)
    : m_onChange(std::move(onChange)), m_timing(timing)
{
}

bool CDirWatcher::AddWatch(const std::string& path)
{
    if (!IsExistingDirectory(path))
    {
        return false;
    }
    {
        CMutexLock lock(m_watchLock);
        if (std::find(m_watchList.begin(), m_watchList.end(), path) != m_watchList.end())
        {
            return false;
        }
        m_watchList.push_back(path);
        m_watchChanged = true;
        ++m_listVersion;
    }
    m_watcher.Wake();
    return true;
}

bool CDirWatcher::RemoveWatch(const std::string& path)
{
    {
        CMutexLock lock(m_watchLock);
        const auto found = std::find(m_watchList.begin(), m_watchList.end(), path);
        if (found == m_watchList.end())
        {
            return false;
        }
        m_watchList.erase(found);
        m_watchChanged = true;
        ++m_listVersion;
    }
    m_watcher.Wake();
    return true;
}

std::vector<std::string> CDirWatcher::GetWatchList() const
{
    CMutexLock lock(m_watchLock);
    return m_watchList;
}

void CDirWatcher::RequestStop()
{
    m_stop.store(true);
    m_watcher.Wake();
}

void CDirWatcher::SyncWatches()
{
    std::vector<std::string> wanted;
    unsigned long long version = 0;
    {
        CMutexLock lock(m_watchLock);
        if (!m_watchChanged)
        {
            return;
        }
        wanted = m_watchList;
        version = m_listVersion.load();
        m_watchChanged = false;
    }
    // The lock is not re-entrant and RemoveWatch takes it, so it is released first.
    for (const std::string& path : m_watcher.Sync(wanted))
    {
        RemoveWatch(path);
    }
    m_armedVersion.store(version);
}

int CDirWatcher::Run()
{
    using Clock = std::chrono::steady_clock;
    // A change waits for quiet from its first notification until the callback is made.
    bool waiting = false;
    Clock::time_point firstChange{};
    Clock::time_point lastChange{};

    while (!m_stop.load())
    {
        SyncWatches();

        std::optional<std::chrono::milliseconds> timeout;
        if (waiting)
        {
            const Clock::time_point due =
                std::min(lastChange + m_timing.quiet, firstChange + m_timing.longest);
            timeout = std::max(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()),
                               std::chrono::milliseconds(0));
        }

        FolderWatcher::Changes changes = m_watcher.Wait(timeout);
        for (const std::string& path : changes.gone)
        {
            RemoveWatch(path);
        }

        const Clock::time_point now = Clock::now();
        // While the owner has not yet started on the last callback, its coming rebuild will
        // read the folders after these changes, so they need no callback of their own.
        if (changes.changed && !m_changePosted.load())
        {
            if (!waiting)
            {
                waiting = true;
                firstChange = now;
            }
            lastChange = now;
            m_changeDue.store(true);
        }
        const bool due = waiting && (now >= lastChange + m_timing.quiet ||
                                     now >= firstChange + m_timing.longest);
        if (due && !m_stop.load())
        {
            waiting = false;
            m_changePosted.store(true);
            m_onChange();
            // Only now is the change no longer due: whoever sees it settled sees its callback.
            m_changeDue.store(false);
        }
        m_passCount.fetch_add(1);
        m_notificationCount.fetch_add(changes.notificationCount);
    }
    return 1;
}
