#pragma once
// The renderer's playback clock: media time that advances with a monotonic timer while
// running, stands still while paused and jumps when set. It takes no lock; its owner
// guards it.

#include <cstdint>
#include <functional>

class CPlaybackClock
{
public:
    // Monotonic microseconds; replaced in tests by a clock they move by hand.
    using TimeSource = std::function<int64_t()>;

    explicit CPlaybackClock(TimeSource now = &SteadyMicroseconds);

    static int64_t SteadyMicroseconds();

    // Forgets the position and stops; the next SetPosition gives it one again.
    void Clear();
    bool HasPosition() const { return m_hasPosition; }
    // Media microseconds; MM_TIME_NONE while there is no position.
    int64_t Position() const;
    // Keeps running or standing still, whichever it did.
    void SetPosition(int64_t media);
    void Start();
    void Pause();
    bool IsRunning() const { return m_running; }
    // The monotonic time at which the clock shows the given media time; INT64_MAX when it
    // will not get there by itself (standing still or without a position).
    int64_t MonotonicTimeOf(int64_t media) const;

private:
    TimeSource m_now;
    bool m_running = false;
    bool m_hasPosition = false;
    // Media time m_base was shown at monotonic time m_anchor.
    int64_t m_base = 0;
    int64_t m_anchor = 0;
};
