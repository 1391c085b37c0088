#pragma once

#include "encsession/EncSdk.h"

#include <string>
#include <string_view>

namespace encsession
{

// The test switches of the SDK: QV_ENCSDK_RECORD appends one line per received call to a
// file, QV_ENCSDK_FAIL makes named calls fail with a given HRESULT, QV_ENCSDK_NO_EVENT keeps
// job events back, QV_ENCSDK_DISK_SPACE makes the output's disk full at a given size,
// QV_ENCSDK_SEGMENTS sets how the pictures are cut and spread over threads. They cost one
// atomic load per call when none is set.
class CallLog
{
public:
    // Reads the variables again; called whenever a job's library entry is used.
    static void Reload();

    // Records "<role>.<call> <args>" and returns the failure injected for "<role>.<call>"
    // or "<role>.<call>.<property>", or S_OK. args is a callable giving the argument text,
    // evaluated only while a switch is set.
    template <class Args>
    static HRESULT Enter(std::string_view role, std::string_view call, std::string_view property,
                         Args&& args)
    {
        if (!Active())
            return S_OK;
        return EnterSlow(role, call, property, args());
    }

    // Records a line without a chance of failure (releases, events, file completion).
    static void Note(std::string_view role, std::string_view call, std::string_view args);

    static bool Active();

    // QV_ENCSDK_NO_EVENT=started[,done]: the job keeps those events to itself, so that a
    // caller's time-outs can be tried.
    static bool EventWithheld(uint32_t event);

    // QV_ENCSDK_DISK_SPACE=<bytes>: the size an output file may reach before its writes fail
    // as on a full disk; -1 when there is no such limit.
    static int64_t DiskSpace();

    // QV_ENCSDK_SEGMENTS=<frames>,<workers>[,<pictures>]: segments of that many frames on that
    // many worker threads, with at most that many pictures waiting (one when not given);
    // frames is 0 when the switch is not set.
    struct SegmentSwitch
    {
        int64_t frames = 0;
        int workers = 0;
        int64_t pictures = 0;
    };
    static SegmentSwitch Segments();

private:
    static HRESULT EnterSlow(std::string_view role, std::string_view call,
                             std::string_view property, const std::string& args);
};

} // namespace encsession
