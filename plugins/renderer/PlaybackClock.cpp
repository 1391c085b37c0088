/*
 * Keeps media time as a pair: media time m_base was shown at monotonic time m_anchor. Position
 * adds the monotonic time elapsed since the anchor while running. Start re-anchors so paused time
 * is not counted, and Pause folds the elapsed time into m_base. SetPosition re-bases without
 * changing whether the clock runs. MonotonicTimeOf inverts Position.
 */
#include "plugins/renderer/PlaybackClock.h"

#include "engine/interfaces/MMTypes.h"

#include <chrono>
#include <limits>
#include <utility>

CPlaybackClock::CPlaybackClock(TimeSource now) : m_now(std::move(now)) {}

int64_t CPlaybackClock::SteadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void CPlaybackClock::Clear()
{
    m_running = false;
    m_hasPosition = false;
    m_base = 0;
    m_anchor = 0;
}

int64_t CPlaybackClock::Position() const
{
    if (!m_hasPosition)
        return MM_TIME_NONE;
    if (!m_running)
        return m_base;
    // For example, base 5 s, anchor 100 s and now 102 s give a position of 7 s.
    return m_base + (m_now() - m_anchor);
}

void CPlaybackClock::SetPosition(int64_t media)
{
    m_base = media;
    m_anchor = m_now();
    m_hasPosition = true;
}

void CPlaybackClock::Start()
{
    if (m_running)
        return;
    m_anchor = m_now();
    m_running = true;
}

void CPlaybackClock::Pause()
{
    if (!m_running)
        return;
    // Position must be read while m_running is still true, or the elapsed time would be lost.
    m_base = Position();
    m_running = false;
}

int64_t CPlaybackClock::MonotonicTimeOf(int64_t media) const
{
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    if (!m_running || !m_hasPosition)
        return never;
    // Far-off or broken sample times must not wrap around into the past.
    int64_t distance = 0;
    int64_t when = 0;
    // Overflow saturates to INT64_MAX or INT64_MIN instead of wrapping. In the normal case, media
    // 10 s with base 5 s and anchor 100 s gives 105 s.
    if (__builtin_sub_overflow(media, m_base, &distance))
        return media > m_base ? never : std::numeric_limits<int64_t>::min();
    if (__builtin_add_overflow(m_anchor, distance, &when))
        return distance > 0 ? never : std::numeric_limits<int64_t>::min();
    return when;
}
