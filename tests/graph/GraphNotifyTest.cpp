// Notifications from filters: the answer, and the stop, release and report that follow on
// the graph's control thread; merge continuation only for a conversion; a failure is never
// turned into a completion; a notice never reaches the job after the one it came in.
#include "engine/ParameterManager.h"
#include "tests/graph/GraphFakes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace graphtest
{
namespace
{

class GraphNotifyFixture
{
protected:
    GraphNotifyFixture()
    {
        m_source.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_transform.AddPin("in0", MM_PIN_INPUT, {1});
        m_transform.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_sink.AddPin("in0", MM_PIN_INPUT, {1});
        m_graph->SetListener(&m_listener);
        m_graph->SetParameter(&m_params);
    }

    // Puts the three filters into a new job and runs it.
    void StartJob()
    {
        for (FakeFilter* filter : {&m_source, &m_transform, &m_sink})
            filter->Rearm();
        m_graph->SetFilters(&m_source, &m_transform, &m_sink);
        ASSERT_EQ(m_graph->Connect(), 0);
        ASSERT_EQ(m_graph->Run(), 0);
    }

    // Ends the graph's control thread, so that the log holds everything it will ever hold.
    void FinishGraph() { m_graph.reset(); }

    CallLog m_log;
    FakeFilter m_source{m_log, "source", MM_FILTER_SOURCE};
    FakeFilter m_transform{m_log, "transform", MM_FILTER_TRANSFORM};
    FakeFilter m_sink{m_log, "muxer", MM_FILTER_MUXER};
    FakeListener m_listener{m_log};
    CParameterManager m_params;
    std::unique_ptr<CMMFilterGraphManager> m_graph = std::make_unique<CMMFilterGraphManager>();
};

struct NotifyCase
{
    const char* name;
    int merge;
    int converting;
    int senderKind;
    int code;
    int expectedAnswer;
    bool sinkKept;
    const char* report;
};

std::ostream& operator<<(std::ostream& out, const NotifyCase& c)
{
    return out << c.name;
}

class GraphNotifyTest : public GraphNotifyFixture, public testing::TestWithParam<NotifyCase>
{
};

TEST_P(GraphNotifyTest, StopsReleasesAndReportsOnTheControlThread)
{
    const NotifyCase& c = GetParam();
    m_params.m_G_Merge = c.merge;
    m_params.m_converting = c.converting;
    StartJob();
    m_log.Clear();

    EXPECT_EQ(m_graph->Notify(c.senderKind, c.code, 0, 0), c.expectedAnswer);
    ASSERT_TRUE(m_log.WaitForFinalReport());
    FinishGraph();

    const std::vector<std::string> expected =
        c.sinkKept ? Concat({"transform Stop", "source Stop", "listener OnStop"},
                            Concat(ReleaseCalls({"source", "transform"}), {c.report}))
                   : Concat({"muxer Stop", "transform Stop", "source Stop", "listener OnStop",
                             "muxer Stop"},
                            Concat(ReleaseCalls({"source", "transform", "muxer"}), {c.report}));
    const std::vector<Call> calls = m_log.Calls();
    std::vector<std::string> texts;
    for (const Call& call : calls)
        texts.push_back(call.text);
    EXPECT_EQ(texts, expected);
    ASSERT_FALSE(calls.empty());
    for (const Call& call : calls)
    {
        EXPECT_NE(call.thread, kernel::CurrentThreadId()) << call.text;
        EXPECT_EQ(call.thread, calls.front().thread) << call.text;
    }
    EXPECT_EQ(m_sink.State(), c.sinkKept ? MM_STATE_RUNNING : MM_STATE_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GraphNotifyTest,
    testing::Values(
        NotifyCase{"MuxerComplete", 0, 1, MM_FILTER_MUXER, 1, 0, false, "listener OnComplete"},
        NotifyCase{"RendererComplete", 0, 0, MM_FILTER_RENDERER, 1, 0, false,
                   "listener OnComplete"},
        NotifyCase{"SourceFailure", 0, 1, MM_FILTER_SOURCE, -100, 0, false, "listener OnError 0"},
        NotifyCase{"MergeKeepsTheMuxer", 1, 1, MM_FILTER_TRANSFORM, 1, 99, true,
                   "listener OnComplete"},
        // A preview's renderer is never left running.
        NotifyCase{"MergeInPreviewStopsTheRenderer", 1, 0, MM_FILTER_TRANSFORM, 1, 0, false,
                   "listener OnComplete"},
        // A transform's failure stays a failure with merge on.
        NotifyCase{"MergeTransformFailure", 1, 1, MM_FILTER_TRANSFORM, -100, 0, false,
                   "listener OnError 0"},
        NotifyCase{"TransformEndWithoutMerge", 0, 1, MM_FILTER_TRANSFORM, 1, 0, false,
                   "listener OnComplete"}),
    [](const testing::TestParamInfo<NotifyCase>& instance)
    { return std::string(instance.param.name); });

class GraphNoticeTest : public GraphNotifyFixture, public testing::Test
{
protected:
    // Completes a first job whose OnComplete holds the control thread until the latch opens.
    void HoldControlThread()
    {
        // Set once before any thread reads it; it holds the first completion only.
        m_listener.m_onComplete = [this]
        {
            if (m_holding.exchange(false))
            {
                m_held.Open();
                m_release.Wait();
            }
        };
        m_holding = true;
        StartJob();
        m_graph->Notify(MM_FILTER_MUXER, 1, 0, 0);
        ASSERT_TRUE(m_held.Wait());
        m_log.Clear();
    }

    // The log from the first entry equal to text.
    std::vector<std::string> From(const std::string& text)
    {
        const std::vector<std::string> texts = m_log.Texts();
        auto first = std::find(texts.begin(), texts.end(), text);
        return std::vector<std::string>(first, texts.end());
    }

    std::atomic<bool> m_holding{false};
    Latch m_held;
    Latch m_release;
    std::mutex m_startLock;
    std::condition_variable m_startChanged;
};

TEST_F(GraphNoticeTest, FailureIsNotOverwrittenByLaterCompletion)
{
    HoldControlThread();
    StartJob();
    EXPECT_EQ(m_graph->Notify(MM_FILTER_SOURCE, -100, 0, 0), 0);
    EXPECT_EQ(m_graph->Notify(MM_FILTER_MUXER, 1, 0, 0), 0);
    m_release.Open();
    ASSERT_TRUE(m_log.WaitForFinalReport());
    FinishGraph();
    EXPECT_EQ(
        From("listener OnStart"),
        Concat({"listener OnStart", "muxer Stop", "transform Stop", "source Stop",
                "listener OnStop", "muxer Stop"},
               Concat(ReleaseCalls({"source", "transform", "muxer"}), {"listener OnError 0"})));
}

// A completion that arrives while the owner stops the job must not end the next job.
TEST_F(GraphNoticeTest, NoticeOfStoppedJobDoesNotReachNextJob)
{
    HoldControlThread();
    StartJob();
    m_graph->Notify(MM_FILTER_MUXER, 1, 0, 0);
    ASSERT_EQ(m_graph->Stop(), 0);
    ASSERT_EQ(m_graph->ReleaseFilters(), 0);
    StartJob();
    m_log.Clear();
    m_release.Open();
    // The control task wakes for the stale notice; a failure of the new job comes after it
    // and is reported as the new job's only report.
    m_graph->Notify(MM_FILTER_SOURCE, -100, 0, 0);
    ASSERT_TRUE(m_log.WaitForFinalReport());
    FinishGraph();
    EXPECT_EQ(
        m_log.Texts(),
        Concat({"muxer Stop", "transform Stop", "source Stop", "listener OnStop", "muxer Stop"},
               Concat(ReleaseCalls({"source", "transform", "muxer"}), {"listener OnError 0"})));
}

// A source that completes inside Run: OnComplete only after OnStart has returned.
TEST_F(GraphNoticeTest, CompletionDuringRunComesAfterOnStart)
{
    m_source.m_completion = FakeFilter::Completion::DuringRun;
    m_listener.m_onStart = [this]
    {
        // Time for the control thread to act too early, were it allowed to.
        std::unique_lock lock(m_startLock);
        m_startChanged.wait_for(lock, std::chrono::milliseconds(20), [] { return false; });
    };
    StartJob();
    ASSERT_TRUE(m_log.WaitFor("listener OnComplete"));
    FinishGraph();
    std::vector<std::string> listener;
    for (const std::string& text : m_log.Texts())
    {
        if (text.rfind("listener", 0) == 0)
            listener.push_back(text);
    }
    EXPECT_EQ(listener, (std::vector<std::string>{"listener OnStart", "listener OnStop",
                                                  "listener OnComplete"}));
    EXPECT_EQ(m_source.Violations(), 0);
}

TEST_F(GraphNoticeTest, OtherCodesWakeWithoutEffect)
{
    StartJob();
    m_log.Clear();
    for (int code : {0, 2, 5, -1, -800})
        EXPECT_EQ(m_graph->Notify(MM_FILTER_MUXER, code, 0, 0), 0);
    // The control thread is still serving: a completion is handled as usual.
    m_graph->Notify(MM_FILTER_MUXER, 1, 0, 0);
    ASSERT_TRUE(m_log.WaitFor("listener OnComplete"));
    FinishGraph();
    const std::vector<std::string> texts = m_log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "listener OnComplete"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "listener OnStop"), 1);
}

TEST_F(GraphNoticeTest, NoticeWithoutJobIsIgnored)
{
    m_graph->Notify(MM_FILTER_MUXER, 1, 0, 0);
    m_graph->Notify(MM_FILTER_SOURCE, -100, 0, 0);
    m_graph->SetFilters(&m_source, &m_transform, &m_sink);
    ASSERT_EQ(m_graph->Connect(), 0);
    m_log.Clear();
    ASSERT_EQ(m_graph->Run(), 0);
    ASSERT_EQ(m_graph->Stop(), 0);
    FinishGraph();
    EXPECT_EQ(m_log.Texts(),
              (std::vector<std::string>{"muxer Run", "transform Run", "source Run",
                                        "listener OnStart", "muxer Stop", "transform Stop",
                                        "source Stop", "listener OnStop", "muxer Stop"}));
}

} // namespace
} // namespace graphtest
