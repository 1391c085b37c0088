// Which thread the player's listener calls come on, and what the player panel may do from
// inside one: the end of playback and a streaming failure arrive on the graph's control
// thread, a failed start or pause at once on the calling thread.
#include "tests/converter/SynthHarness.h"

#include "engine/GuiDispatcher.h"
#include "engine/MMPlayer.h"
#include "engine/ManualGuiDispatcher.h"
#include "engine/ParameterManager.h"
#include "tests/converter/Recorders.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace
{
using namespace std::chrono_literals;
using qvtest::CallLine;
using qvtest::SynthPlugins;

struct PlayerCall
{
    MediaFileInfo* file = nullptr;
    pid_t thread = 0;
};

class ThreadRecorder final : public IMMPlayerListener
{
public:
    void OnPlayerEvent(MediaFileInfo* file) override
    {
        if (onEvent)
            onEvent(file);
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({file, gettid()});
        }
        m_changed.notify_all();
    }
    bool Wait(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_calls.size() >= count; });
    }
    std::vector<PlayerCall> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Set before the player runs; called on the notifying thread before the call is recorded.
    std::function<void(MediaFileInfo*)> onEvent;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PlayerCall> m_calls;
};

// The thread that closes the renderer after a filter notified the end of the job (or a
// failure) from its streaming thread: the graph's control thread.
pid_t ControlThread(const std::vector<CallLine>& log, pid_t& notifier)
{
    auto notify = std::find_if(log.begin(), log.end(),
                               [](const CallLine& c) { return c.operation == "Notify"; });
    if (notify == log.end())
        return 0;
    notifier = static_cast<pid_t>(notify->thread);
    auto close = std::find_if(notify, log.end(),
                              [](const CallLine& c)
                              { return c.filter == "renderer" && c.operation == "Close"; });
    return close == log.end() ? 0 : static_cast<pid_t>(close->thread);
}

class PlayerListenerThreadsTest : public testing::Test
{
protected:
    PlayerListenerThreadsTest()
    {
        m_params.m_converting = 0;
        m_player.SetParameter(&m_params);
        m_player.SetVideoWindow(&m_window);
    }
    ~PlayerListenerThreadsTest() override { m_player.Stop(); }

    std::unique_ptr<MediaFileInfo> MakeFile(const std::string& body)
    {
        return SynthPlugins::Get().MakeFile(m_dir / "clip.syn", body);
    }

    qvtest::TempDir m_dir{"qv-player-threads"};
    qvtest::MessageRecorder m_messages;
    ThreadRecorder m_listener;
    CParameterManager m_params;
    MMVideoWindow m_window{0x2a, 320, 240};
    CMMPlayer m_player{&m_listener};
};

class PlaybackEndTest : public PlayerListenerThreadsTest,
                        public testing::WithParamInterface<const char*>
{
};

// The panel stops the player and reads its state from inside the call, on that thread.
TEST_P(PlaybackEndTest, NullEventComesOnTheControlThreadAndMayStopThePlayer)
{
    auto file = MakeFile(GetParam());
    int stateInside = -1;
    double positionInside = -2;
    m_listener.onEvent = [&](MediaFileInfo*)
    {
        m_player.Stop();
        stateInside = m_player.GetState();
        positionInside = m_player.GetPosition();
    };
    ASSERT_EQ(m_player.Open(file.get()), 0);
    SynthPlugins::Get().ClearLog();
    ASSERT_EQ(m_player.Play(), 0);

    ASSERT_TRUE(m_listener.Wait(1));
    pid_t notifier = 0;
    const pid_t control = ControlThread(SynthPlugins::Get().ReadLog(), notifier);
    ASSERT_NE(control, 0);
    const auto calls = m_listener.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, nullptr);
    EXPECT_EQ(calls[0].thread, control);
    EXPECT_NE(control, gettid());
    EXPECT_NE(control, notifier);
    EXPECT_EQ(stateInside, MM_STATE_STOPPED);
    EXPECT_EQ(positionInside, 0);
}

INSTANTIATE_TEST_SUITE_P(Player, PlaybackEndTest,
                         testing::Values("duration_ms=200\n", "duration_ms=400\nfail=stream\n"),
                         [](const testing::TestParamInfo<const char*>& instance)
                         { return instance.index == 0 ? "EndOfFile" : "StreamingFailure"; });

struct StartFailure
{
    const char* label;
    const wchar_t* control; // synth_renderer_fail
    bool pause;
};

class PlayerStartFailureThreadTest : public PlayerListenerThreadsTest,
                                     public testing::WithParamInterface<StartFailure>
{
};

// A failed start or pause reaches the panel with the file before Play or Pause returns, on
// the GUI thread that called it; the panel may post to itself and stop the player there.
TEST_P(PlayerStartFailureThreadTest, FileEventComesAtOnceOnTheCallingThread)
{
    CManualGuiDispatcher gui;
    IGuiDispatcher* previous = SetGuiDispatcher(&gui);
    m_params.SetCustomValue(L"synth_renderer_fail", GetParam().control);
    auto file = MakeFile("duration_ms=200\n");
    std::vector<std::string> order;
    m_listener.onEvent = [&](MediaFileInfo*)
    {
        order.push_back("event");
        m_player.Stop();
        PostToGui([&] { order.push_back("posted"); });
    };
    ASSERT_EQ(m_player.Open(file.get()), 0);

    EXPECT_EQ(GetParam().pause ? m_player.Pause() : m_player.Play(), -1);
    order.push_back("returned");
    EXPECT_EQ(gui.Pump(), 1u);
    SetGuiDispatcher(previous);

    const auto calls = m_listener.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, file.get());
    EXPECT_EQ(calls[0].thread, gettid());
    EXPECT_EQ(order, (std::vector<std::string>{"event", "returned", "posted"}));
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(m_player.GetState(), MM_STATE_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerStartFailureThreadTest,
                         testing::Values(StartFailure{"Run", L"run:-800", false},
                                         StartFailure{"Pause", L"pause:-1001", true}),
                         [](const testing::TestParamInfo<StartFailure>& instance)
                         { return instance.param.label; });
} // namespace
