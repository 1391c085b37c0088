#pragma once
// The renderer's test build offers two roles beyond the shipped plug-in: a clock the tests move
// by hand, here, and a stand-in for the sound device (RendererSoundStandIn.h), each reached by
// a run-time cast from the filter as the probe is.

#include <cstdint>

class IRendererManualClock
{
public:
    // With a manual clock the monotonic time behind the playback clock stands still until
    // AdvanceClock moves it (it starts at 0); without, it is the steady clock. Switched
    // between jobs, while stopped.
    virtual void UseManualClock(bool manual) = 0;
    // Returns a nudge, as IRendererProbe::Nudge does.
    virtual uint64_t AdvanceClock(int64_t microseconds) = 0;

protected:
    ~IRendererManualClock() = default;
};
