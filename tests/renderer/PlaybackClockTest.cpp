// The renderer's playback clock against a hand-moved time source: where it stands after
// each step of a script of starts, pauses, jumps and the passing of time.
#include "plugins/renderer/PlaybackClock.h"
#include "engine/interfaces/MMTypes.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
// What MonotonicTimeOf returns when the clock will not reach a media time: it has no position, or
// it is standing still.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

class PlaybackClockTest : public testing::Test
{
protected:
    // The clock reads time only through this lambda, so the tests move time by changing m_now.
    // Declared first, m_now is set before the clock that reads it is built.
    int64_t m_now = 1'000'000'000;
    CPlaybackClock m_clock{[this] { return m_now; }};
};

TEST_F(PlaybackClockTest, HasNoPositionUntilSet)
{
    EXPECT_FALSE(m_clock.HasPosition());
    EXPECT_EQ(m_clock.Position(), MM_TIME_NONE);
    m_clock.Start();
    m_now += 500;
    EXPECT_FALSE(m_clock.HasPosition());
    EXPECT_EQ(m_clock.Position(), MM_TIME_NONE);
    // Start alone gives no position, so no media time can be mapped to a monotonic time.
    EXPECT_EQ(m_clock.MonotonicTimeOf(0), kNever);
}

enum class Step
{
    Elapse,
    Start,
    Pause,
    SetPosition,
    Clear,
};

struct ScriptLine
{
    Step step;
    int64_t argument;
    int64_t expectedPosition; // after the step
    bool expectedRunning;
};

TEST_F(PlaybackClockTest, FollowsAScriptOfControls)
{
    // While running, media time moves one-for-one with the time source. For example, SetPosition
    // 2000, Start, then 40000 elapsed gives 42000, and 8000 more after the resume gives 50000.
    const std::vector<ScriptLine> script = {
        {Step::SetPosition, 2'000, 2'000, false},
        {Step::Elapse, 300, 2'000, false}, // standing still before Start
        {Step::Start, 0, 2'000, true},
        {Step::Elapse, 40'000, 42'000, true},
        {Step::Start, 0, 42'000, true}, // a second Start changes nothing
        {Step::Pause, 0, 42'000, false},
        {Step::Elapse, 1'000'000, 42'000, false},
        {Step::Pause, 0, 42'000, false},
        {Step::Start, 0, 42'000, true}, // resumes where it stood
        {Step::Elapse, 8'000, 50'000, true},
        {Step::SetPosition, 5'000'000, 5'000'000, true}, // a jump keeps it running
        {Step::Elapse, 1'000, 5'001'000, true},
        {Step::Pause, 0, 5'001'000, false},
        {Step::SetPosition, 300, 300, false}, // a jump while paused stays paused
        {Step::Elapse, 1'000, 300, false},
        {Step::Clear, 0, MM_TIME_NONE, false},
    };
    // Counts script entries so that a failing expectation names the entry after which it failed.
    int line = 0;
    for (const ScriptLine& s : script)
    {
        switch (s.step)
        {
        case Step::Elapse:
            m_now += s.argument;
            break;
        case Step::Start:
            m_clock.Start();
            break;
        case Step::Pause:
            m_clock.Pause();
            break;
        case Step::SetPosition:
            m_clock.SetPosition(s.argument);
            break;
        case Step::Clear:
            m_clock.Clear();
            break;
        }
        EXPECT_EQ(m_clock.Position(), s.expectedPosition) << "after line " << line;
        EXPECT_EQ(m_clock.IsRunning(), s.expectedRunning) << "after line " << line;
        ++line;
    }
}

TEST_F(PlaybackClockTest, TellsWhenAMediaTimeIsReached)
{
    m_clock.SetPosition(10'000);
    EXPECT_EQ(m_clock.MonotonicTimeOf(50'000), kNever) << "a clock standing still gets nowhere";
    m_clock.Start();
    // Running from 10000, media time 50000 lies 40000 ahead of now. A target already passed maps
    // into the past rather than being clamped to now.
    EXPECT_EQ(m_clock.MonotonicTimeOf(50'000), m_now + 40'000);
    EXPECT_EQ(m_clock.MonotonicTimeOf(4'000), m_now - 6'000) << "a time already passed";
    m_now += 40'000;
    EXPECT_EQ(m_clock.Position(), 50'000);
    m_clock.Pause();
    // Paused, the clock again cannot reach any later time.
    EXPECT_EQ(m_clock.MonotonicTimeOf(60'000), kNever);
}
} // namespace
