#pragma once
// What the renderer shows its tests beyond the filter contract: a third role that a test
// reaches by a run-time cast from the filter, as the host reaches the others. It only reports
// and waits; what moves the clock by hand or stands in for the sound device belongs to the
// tests' build of the plug-in (tests/plugins/test_renderer), not to this one.

#include <cstdint>
#include <functional>

// Video frames waiting for their time; a video Receive waits for room beyond that.
constexpr int kRendererMaxQueuedFrames = 3;
// Audio is let through this long (microseconds) before its time: a source that reads audio
// and video from one thread in file order may have audio a good way ahead of the pictures it
// interleaves. A sound device gets each buffer when the clock is within its buffer time.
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
    int64_t samplesTaken = 0;    // samples let through, video and audio
    // The render thread's last look before it waited saw every change up to this nudge.
    uint64_t settled = 0;
    // The same for the sound thread, while a device plays.
    uint64_t soundSettled = 0;
    bool rendering = false;  // a render thread runs
    bool soundOpen = false;  // a sound device plays this run's audio
    int64_t soundFrames = 0; // audio frames written to it
};

class IRendererProbe
{
public:
    virtual RendererProbeState GetProbeState() = 0;
    // Waits until the condition holds for the renderer's state; false after the time-out.
    virtual bool WaitForProbe(const std::function<bool(const RendererProbeState&)>& condition,
                              int timeoutMs) = 0;
    // Returns a nudge: once RendererProbeState::settled reaches it, the render thread has
    // looked at everything that changed before it and found nothing more to do for now.
    virtual uint64_t Nudge() = 0;

protected:
    ~IRendererProbe() = default;
};
