/*
 * Keeps the log path taken from QV_SYNTH_LOG behind a mutex, plus an atomic flag for the cheap
 * check in Log. Each WriteLogLine copies the path and formats one line prefixed by the thread id.
 * It then appends that line through a freshly opened descriptor and closes it.
 */
#include "tests/plugins/synthetic/common/SynthLog.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace synth
{
namespace
{
std::atomic<bool> g_enabled{false};

std::mutex& PathLock()
{
    static std::mutex lock;
    return lock;
}

std::string& Path()
{
    static std::string path;
    return path;
}
} // namespace

void ConfigureLog()
{
    const char* value = std::getenv("QV_SYNTH_LOG");
    std::lock_guard guard(PathLock());
    Path() = value ? value : "";
    g_enabled = !Path().empty();
}

bool LogEnabled()
{
    // Relaxed order is enough because the flag is only a hint; WriteLogLine checks the path again
    // under the lock.
    return g_enabled.load(std::memory_order_relaxed);
}

void WriteLogLine(const char* filter, const std::string& text)
{
    std::string path;
    {
        std::lock_guard guard(PathLock());
        path = Path();
    }
    if (path.empty())
        return;
    const std::string line = std::to_string(gettid()) + ' ' + filter + ' ' + text + '\n';
    // Opened per line: a test may truncate or replace the file between cases.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char* data = line.data();
    size_t left = line.size();
    // Retries after EINTR and carries on after partial writes; any other failure, or a zero write,
    // drops the rest of the line.
    while (left > 0)
    {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= static_cast<size_t>(written);
    }
    close(fd);
}

} // namespace synth
