/*
 * Reads the SDK's test switches from the environment in Reload and serves them to every call. The
 * record file's descriptor, its path and the fault table live in one Switches object under its
 * mutex, while the withheld events, disk limit and segment settings sit in atomics read without
 * the lock. Enter checks Active, and only then does EnterSlow build the name, write the line and
 * look up a fault. Active is true only while a record file is open or a fault is set, so the other
 * switches work without it, and none takes effect before the first Reload.
 */
#include "encsession/CallLog.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace encsession
{
namespace
{

struct Switches
{
    std::mutex lock;
    std::string recordPath;
    int recordFd = -1;
    std::map<std::string, HRESULT, std::less<>> faults;

    ~Switches()
    {
        if (recordFd >= 0)
            ::close(recordFd);
    }
};

std::atomic<bool> g_active{false};
// Bit n set keeps event n back.
std::atomic<uint32_t> g_withheld{0}; // bit per event type
std::atomic<int64_t> g_diskSpace{-1};
std::atomic<int64_t> g_segmentFrames{0};
std::atomic<int> g_segmentWorkers{0};
std::atomic<int64_t> g_segmentPictures{0};

Switches& State()
{
    // Built on first use; its destructor closes the record file at exit.
    static Switches state;
    return state;
}

// "<call>:<hex>[,<call>:<hex>...]"; entries that do not parse are skipped.
std::map<std::string, HRESULT, std::less<>> ParseFaults(const char* text)
{
    std::map<std::string, HRESULT, std::less<>> faults;
    std::string_view rest = text ? text : "";
    while (!rest.empty())
    {
        size_t end = rest.find_first_of(",;");
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The last colon splits name from code, so "EncJob.StartEncoding:80041903" maps that call
        // to 0x80041903; an entry with an empty name is skipped.
        size_t colon = entry.rfind(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        std::string code(entry.substr(colon + 1));
        char* stop = nullptr;
        unsigned long value = std::strtoul(code.c_str(), &stop, 16);
        // An empty code or trailing characters after the hex digits skip the entry; a later entry
        // for the same name replaces an earlier one.
        if (code.empty() || *stop != '\0')
            continue;
        faults[std::string(entry.substr(0, colon))] = static_cast<HRESULT>(value);
    }
    return faults;
}

// "started", "done", "error" or event numbers, separated by commas.
uint32_t ParseWithheld(const char* text)
{
    uint32_t mask = 0;
    std::string_view rest = text ? text : "";
    while (!rest.empty())
    {
        size_t end = rest.find_first_of(",;");
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A single digit sets that event's bit; longer numbers and unknown words are ignored.
        if (entry == "started")
            mask |= 1u << ENC_EVENT_STARTED;
        else if (entry == "done")
            mask |= 1u << ENC_EVENT_DONE;
        else if (entry == "error")
            mask |= 1u << ENC_EVENT_ERROR;
        else if (entry.size() == 1 && entry[0] >= '0' && entry[0] <= '9')
            mask |= 1u << (entry[0] - '0');
    }
    return mask;
}

// A byte count; -1 (no limit) when the text is absent or no count.
int64_t ParseDiskSpace(const char* text)
{
    if (!text || !*text)
        return -1;
    char* stop = nullptr;
    const long long bytes = std::strtoll(text, &stop, 10);
    // Trailing characters or a negative count mean no limit: "4096" gives 4096, "4k" gives -1.
    return *stop == '\0' && bytes >= 0 ? bytes : -1;
}

// "<frames>,<workers>[,<pictures>]", each at least 1; all zero when the text is absent or
// does not parse.
CallLog::SegmentSwitch ParseSegments(const char* text)
{
    CallLog::SegmentSwitch parsed;
    if (!text || !*text)
        return parsed;
    // pictures defaults to 1: "30,4" gives 30 frames on 4 workers with 1 picture, while "30"
    // alone, any 0, or more than 64 workers give all zero.
    long long values[3] = {0, 0, 1};
    int count = 0;
    const char* at = text;
    while (count < 3)
    {
        char* stop = nullptr;
        values[count++] = std::strtoll(at, &stop, 10);
        if (stop == at || values[count - 1] < 1)
            return {};
        if (*stop == '\0')
            break;
        if (*stop != ',')
            return {};
        at = stop + 1;
    }
    if (count < 2 || values[1] > 64)
        return {};
    parsed.frames = values[0];
    parsed.workers = static_cast<int>(values[1]);
    parsed.pictures = values[2];
    return parsed;
}

void WriteLine(Switches& state, std::string line)
{
    if (state.recordFd < 0)
        return;
    line += '\n';
    // One write per line on an O_APPEND descriptor keeps lines whole between processes.
    ssize_t written = ::write(state.recordFd, line.data(), line.size());
    (void)written;
}

} // namespace

void CallLog::Reload()
{
    Switches& state = State();
    std::lock_guard guard(state.lock);
    const char* record = std::getenv("QV_ENCSDK_RECORD");
    std::string path = record ? record : "";
    // The file is reopened only when the path changes, so repeated reloads keep appending to one
    // descriptor; a failed open stays at -1 until the path changes again.
    if (path != state.recordPath)
    {
        if (state.recordFd >= 0)
            ::close(state.recordFd);
        state.recordFd =
            path.empty() ? -1
                         : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        state.recordPath = path;
    }
    state.faults = ParseFaults(std::getenv("QV_ENCSDK_FAIL"));
    g_withheld.store(ParseWithheld(std::getenv("QV_ENCSDK_NO_EVENT")), std::memory_order_release);
    g_diskSpace.store(ParseDiskSpace(std::getenv("QV_ENCSDK_DISK_SPACE")),
                      std::memory_order_release);
    const SegmentSwitch segments = ParseSegments(std::getenv("QV_ENCSDK_SEGMENTS"));
    g_segmentWorkers.store(segments.workers, std::memory_order_relaxed);
    g_segmentPictures.store(segments.pictures, std::memory_order_relaxed);
    // frames is stored last with release, after the relaxed workers and pictures, and Segments
    // loads it first with acquire, so a reader that sees the new frames also sees the values
    // stored before it.
    g_segmentFrames.store(segments.frames, std::memory_order_release);
    g_active.store(state.recordFd >= 0 || !state.faults.empty(), std::memory_order_release);
}

bool CallLog::EventWithheld(uint32_t event)
{
    // Events of 32 or more are never withheld; the check keeps the shift within the mask.
    return event < 32 && (g_withheld.load(std::memory_order_acquire) & (1u << event)) != 0;
}

int64_t CallLog::DiskSpace()
{
    return g_diskSpace.load(std::memory_order_acquire);
}

CallLog::SegmentSwitch CallLog::Segments()
{
    SegmentSwitch segments;
    segments.frames = g_segmentFrames.load(std::memory_order_acquire);
    segments.workers = g_segmentWorkers.load(std::memory_order_relaxed);
    segments.pictures = g_segmentPictures.load(std::memory_order_relaxed);
    return segments;
}

bool CallLog::Active()
{
    return g_active.load(std::memory_order_acquire);
}

HRESULT CallLog::EnterSlow(std::string_view role, std::string_view call, std::string_view property,
                           const std::string& args)
{
    Switches& state = State();
    std::string name(role);
    if (!name.empty())
        name += '.';
    name.append(call);
    std::lock_guard guard(state.lock);
    // The line is written before the fault lookup, so failing calls are recorded too.
    WriteLine(state, args.empty() ? name : name + " " + args);
    if (state.faults.empty())
        return S_OK;
    // A key with the property wins over the plain call name: "EncAudience.SetUINT.avgBitrate" is
    // tried before "EncAudience.SetUINT".
    if (!property.empty())
    {
        auto precise = state.faults.find(name + "." + std::string(property));
        if (precise != state.faults.end())
            return precise->second;
    }
    auto general = state.faults.find(name);
    return general == state.faults.end() ? S_OK : general->second;
}

void CallLog::Note(std::string_view role, std::string_view call, std::string_view args)
{
    // Returns at once when no switch is set; the line is built before the lock is taken.
    if (!Active())
        return;
    Switches& state = State();
    std::string line(role);
    if (!line.empty())
        line += '.';
    line.append(call);
    if (!args.empty())
        line.append(" ").append(args);
    std::lock_guard guard(state.lock);
    WriteLine(state, std::move(line));
}

} // namespace encsession
