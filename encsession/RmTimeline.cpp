/*
 * The first sample of any stream sets the shared offset so that it maps to 0. Each stream keeps
 * its own offset and epoch. On a jump it first takes the shared offset, if another stream has
 * already opened a new epoch. Only if it is still out of range does it open a new epoch at the
 * furthest end any stream reached. For example, a restart at 0 after an end at 60000 maps to
 * 60000.
 */
#include "encsession/RmTimeline.h"

#include <algorithm>

namespace encsession
{

int64_t Timeline::Map(int stream, int64_t start, int64_t end)
{
    Clock& clock = clocks_[stream];
    if (!haveOrigin_)
    {
        haveOrigin_ = true;
        offset_ = -start;
    }
    if (!clock.started)
    {
        clock.started = true;
        clock.offset = offset_;
        clock.epoch = epoch_;
    }
    else if (Jumped(clock, start + clock.offset))
    {
        if (clock.epoch != epoch_)
        {
            clock.offset = offset_;
            clock.epoch = epoch_;
        }
        if (Jumped(clock, start + clock.offset))
        {
            int64_t reached = 0;
            for (const Clock& any : clocks_)
                if (any.started)
                    reached = std::max(reached, any.lastEnd);
            ++epoch_;
            offset_ = reached - start;
            clock.offset = offset_;
            clock.epoch = epoch_;
        }
    }
    int64_t mapped = start + clock.offset;
    clock.lastStart = mapped;
    clock.lastEnd = std::max(clock.lastEnd, std::max(end, start) + clock.offset);
    return mapped;
}

int64_t Timeline::MapEnd(int stream, int64_t end) const
{
    const Clock& clock = clocks_[stream];
    // A stream not yet started uses the shared offset.
    return end + (clock.started ? clock.offset : offset_);
}

bool Timeline::Jumped(const Clock& clock, int64_t time)
{
    constexpr int64_t kBackMs = 20;
    constexpr int64_t kAheadMs = 5000;
    // Allows 20 ms back from the last start and 5000 ms past the last end.
    return time < clock.lastStart - kBackMs || time > clock.lastEnd + kAheadMs;
}

} // namespace encsession
