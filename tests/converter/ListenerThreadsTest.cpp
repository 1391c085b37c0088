// Which thread each converter listener call comes on, and what a listener may do from inside
// one: the rules the conversion list relies on when it re-posts the calls to the GUI thread.
#include "tests/converter/ConverterFixture.h"

#include "engine/GuiDispatcher.h"
#include "engine/ManualGuiDispatcher.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using namespace std::chrono_literals;
using qvtest::CallLine;
using qvtest::ConverterFixture;
using qvtest::ReadOutput;

struct ThreadCall
{
    std::string what;
    pid_t thread = 0;
};

// The thread of the graph's control task: the one that closes the muxer once a filter has
// notified the end of the job (or a failure) from its own streaming thread.
struct JobThreads
{
    pid_t notifier = 0;
    pid_t control = 0;
};

JobThreads ThreadsOfTheJobEnd(const std::vector<CallLine>& log)
{
    JobThreads threads;
    auto notify = std::find_if(log.begin(), log.end(),
                               [](const CallLine& c) { return c.operation == "Notify"; });
    if (notify == log.end())
        return threads;
    threads.notifier = static_cast<pid_t>(notify->thread);
    auto close = std::find_if(notify, log.end(),
                              [](const CallLine& c)
                              { return c.filter == "muxer" && c.operation == "Close"; });
    if (close != log.end())
        threads.control = static_cast<pid_t>(close->thread);
    return threads;
}

class ListenerThreadsTest : public ConverterFixture
{
protected:
    ListenerThreadsTest()
    {
        m_listener.onStarted = [this] { Record("started"); };
        m_listener.onFinished = [this](int result)
        { Record("finished " + std::to_string(result)); };
    }

    void Record(const std::string& what)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({what, gettid()});
    }
    std::vector<ThreadCall> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> What()
    {
        std::vector<std::string> what;
        for (const ThreadCall& call : Calls())
            what.push_back(call.what);
        return what;
    }

    // Convert on a thread of its own, as the start/stop thread makes the first call of a run.
    pid_t ConvertOnAnotherThread(MediaFileInfo* file, int& result)
    {
        pid_t thread = 0;
        std::thread starter(
            [&]
            {
                thread = gettid();
                result = m_converter.Convert(file);
                Record("convert returned " + std::to_string(result));
            });
        starter.join();
        return thread;
    }

    std::mutex m_mutex;
    std::vector<ThreadCall> m_calls;
};

TEST_F(ListenerThreadsTest, StartedComesOnTheThreadThatCallsConvert)
{
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", "duration_ms=200\n");
    Start();

    int result = -2;
    const pid_t starter = ConvertOnAnotherThread(first.get(), result);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    ASSERT_EQ(m_converter.Convert(second.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(2));

    std::vector<pid_t> startedOn;
    for (const ThreadCall& call : Calls())
    {
        if (call.what == "started")
            startedOn.push_back(call.thread);
    }
    EXPECT_EQ(startedOn, (std::vector<pid_t>{starter, gettid()}));
    // Started is told inside Convert, before it returns.
    const auto what = What();
    EXPECT_LT(std::find(what.begin(), what.end(), "started"),
              std::find(what.begin(), what.end(), "convert returned 0"));
}

struct StreamingEnd
{
    const char* label;
    const char* body;
    int result;
};

class StreamingEndTest : public ListenerThreadsTest,
                         public testing::WithParamInterface<StreamingEnd>
{
};

TEST_P(StreamingEndTest, FinishedComesOnTheGraphsControlThread)
{
    auto file = MakeFile("clip.syn", GetParam().body);
    Start();
    Synth().ClearLog();

    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));

    const JobThreads job = ThreadsOfTheJobEnd(Synth().ReadLog());
    ASSERT_NE(job.control, 0);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "started");
    EXPECT_EQ(calls[0].thread, gettid());
    EXPECT_EQ(calls[1].what, "finished " + std::to_string(GetParam().result));
    EXPECT_EQ(calls[1].thread, job.control);
    EXPECT_NE(job.control, gettid());
    EXPECT_NE(job.control, job.notifier);
}

INSTANTIATE_TEST_SUITE_P(Converter, StreamingEndTest,
                         testing::Values(StreamingEnd{"Done", "duration_ms=200\n", MM_CONVERT_DONE},
                                         StreamingEnd{"StreamingFailure",
                                                      "duration_ms=400\nfail=stream\n",
                                                      MM_CONVERT_FAILED}),
                         [](const testing::TestParamInfo<StreamingEnd>& instance)
                         { return instance.param.label; });

struct StartFailure
{
    const char* label;
    const char* body;
    const wchar_t* muxerFail; // synth_muxer_fail, or null
};

class StartFailureTest : public ListenerThreadsTest,
                         public testing::WithParamInterface<StartFailure>
{
};

// A chain that cannot be built or started is reported once, at once, on the calling thread:
// the conversion list relies on it to end the run before Convert returns.
TEST_P(StartFailureTest, FinishedComesOnceOnTheCallingThreadBeforeConvertReturns)
{
    if (GetParam().muxerFail)
        m_params.SetCustomValue(L"synth_muxer_fail", GetParam().muxerFail);
    auto file = MakeFile("clip.syn", GetParam().body);
    Start();

    int result = 0;
    const pid_t starter = ConvertOnAnotherThread(file.get(), result);
    EXPECT_EQ(result, -1);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u) << testing::PrintToString(What());
    EXPECT_EQ(calls[0].what, "finished -1");
    EXPECT_EQ(calls[0].thread, starter);
    EXPECT_EQ(calls[1].what, "convert returned -1");
}

INSTANTIATE_TEST_SUITE_P(
    Converter, StartFailureTest,
    testing::Values(StartFailure{"SourceOpen", "fail=open\n", nullptr},
                    StartFailure{"MuxerOutput", "duration_ms=200\n", L"setoutput"},
                    StartFailure{"SourceRun", "fail=run:-1000\n", nullptr},
                    StartFailure{"MuxerRun", "duration_ms=200\n", L"run:-2001"},
                    StartFailure{"SourceRunThrows", "fail=throw\n", nullptr}),
    [](const testing::TestParamInfo<StartFailure>& instance) { return instance.param.label; });

// What the conversion list does: each listener call is re-posted to the GUI thread, which
// reads the progress and starts the next file itself.
TEST_F(ListenerThreadsTest, ListenerMayPostToTheGuiThreadWhichStartsTheNextFile)
{
    CManualGuiDispatcher gui;
    IGuiDispatcher* previous = SetGuiDispatcher(&gui);
    std::vector<std::unique_ptr<MediaFileInfo>> files;
    for (const char* name : {"a.syn", "b.syn", "c.syn"})
        files.push_back(MakeFile(name, "duration_ms=200\n"));
    size_t next = 1;
    std::vector<std::string> onGui;
    std::vector<double> progressInStarted;
    bool runEnded = false;
    m_listener.onStarted = [&]
    {
        progressInStarted.push_back(m_converter.GetProgress());
        PostToGui([&] { onGui.push_back("started"); });
    };
    m_listener.onFinished = [&](int result)
    {
        const double progress = m_converter.GetProgress();
        PostToGui(
            [&, result, progress]
            {
                onGui.push_back("finished " + std::to_string(result) + " at " +
                                std::to_string(static_cast<int>(progress)));
                if (result == MM_CONVERT_DONE && next < files.size())
                    EXPECT_EQ(m_converter.Convert(files[next++].get()), 0);
                else
                    runEnded = true;
            });
    };
    Start();

    int result = -2;
    ConvertOnAnotherThread(files[0].get(), result);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(gui.PumpUntil([&] { return runEnded; }, 60s));
    m_converter.Stop();
    SetGuiDispatcher(previous);

    const std::string idle = std::to_string(static_cast<int>(MM_PROGRESS_IDLE));
    const std::vector<std::string> expected = {"started", "finished 0 at " + idle,
                                               "started", "finished 0 at " + idle,
                                               "started", "finished 0 at " + idle};
    EXPECT_EQ(onGui, expected);
    // While the chain runs the progress is known or unknown, never idle.
    ASSERT_EQ(progressInStarted.size(), 3u);
    for (double progress : progressInStarted)
        EXPECT_NE(progress, MM_PROGRESS_IDLE);
    for (const char* name : {"a.qvs", "b.qvs", "c.qvs"})
        EXPECT_TRUE(ReadOutput(m_out / name).ended) << name;
}

// The list stops the converter on the notifying thread when a file failed; stopping from the
// control thread's report of a finished job must not wait for that thread either.
TEST_F(ListenerThreadsTest, StopFromInsideFinishedOnTheControlThread)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    std::atomic<int> stopResult{-2};
    m_listener.onFinished = [&](int) { stopResult = m_converter.Stop(); };
    Start();

    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(stopResult.load(), 0);
    EXPECT_TRUE(ReadOutput(m_out / "clip.qvs").ended);
}

// Starting the next file straight from the control thread's report, without the GUI thread.
TEST_F(ListenerThreadsTest, ConvertFromInsideFinishedOnTheControlThread)
{
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", "duration_ms=200\n");
    std::atomic<int> nextResult{-2};
    std::atomic<bool> started{false};
    m_listener.onFinished = [&](int result)
    {
        if (result == MM_CONVERT_DONE && !started.exchange(true))
            nextResult = m_converter.Convert(second.get());
    };
    Start();

    ASSERT_EQ(m_converter.Convert(first.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(2));
    EXPECT_EQ(nextResult.load(), 0);
    EXPECT_EQ(m_listener.Finished(), (std::vector<int>{MM_CONVERT_DONE, MM_CONVERT_DONE}));
    m_converter.Stop();
    EXPECT_TRUE(ReadOutput(m_out / "a.qvs").ended);
    EXPECT_TRUE(ReadOutput(m_out / "b.qvs").ended);
}
} // namespace
