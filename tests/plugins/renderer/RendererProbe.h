#pragma once
// What the renderer shows its tests beyond the filter contract: a third role that a test
// reaches by a run-time cast from the filter, as the host reaches the others.

#include <cstdint>
#include <functional>

// Video frames waiting for their time; a video Receive waits for room beyond that.
constexpr int kRendererMaxQueuedFrames = 3;
// Audio is let through this long (microseconds) before its time. Without a sound device
// holding audio back gains nothing, and a source that reads audio and video from one
// thread in file order may have audio a good way ahead of the pictures it interleaves.
constexpr int64_t kRendererAudioLead = 1000000;

// Counted from the start of a run (Run or Pause from stopped).
struct RendererProbeState
{
    int64_t framesShown = 0;     // frames taken off the queue at their time, drawn or not
    int64_t lastShownStart = -1; // start time of the last of them
    int64_t paints = 0;          // pictures drawn into the window, repaints included
    int32_t paintWidth = 0;      // size of the last drawn picture
    int32_t paintHeight = 0;
    int32_t waitingReceives = 0; // Receive calls held back until their time or room
    int32_t volume = 0;          // 0..256
};

class IRendererProbe
{
public:
    virtual RendererProbeState GetProbeState() = 0;
    // Waits until the condition holds for the renderer's state; false after the time-out.
    virtual bool WaitForProbe(const std::function<bool(const RendererProbeState&)>& condition,
                              int timeoutMs) = 0;

protected:
    ~IRendererProbe() = default;
};
