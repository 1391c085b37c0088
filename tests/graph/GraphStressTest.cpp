// Races that must end well, many times over: an owner's Stop against a completion from a
// filter's own thread, and a source that completes before Run has returned. Each job gets
// exactly one final report, OnStart first, and no filter is called once released.
#include "tests/graph/GraphFakes.h"
#include "tests/graph/GraphPlugins.h"

#include <gtest/gtest.h>

namespace graphtest
{
namespace
{

constexpr int kFakeJobs = 300;
constexpr int kPluginJobs = 60;

// The listener's calls of one job: OnStart on the caller's thread, then either the owner's
// OnStop on the caller's thread, or OnStop and OnComplete on one other thread.
void ExpectOneEnding(const std::vector<Call>& calls, int job)
{
    std::vector<Call> listener;
    for (const Call& call : calls)
    {
        if (call.text.rfind("listener", 0) == 0)
            listener.push_back(call);
    }
    const kernel::ThreadId self = kernel::CurrentThreadId();
    ASSERT_GE(listener.size(), 2u) << "job " << job;
    EXPECT_EQ(listener[0].text, "listener OnStart") << "job " << job;
    EXPECT_EQ(listener[0].thread, self) << "job " << job;
    EXPECT_EQ(listener[1].text, "listener OnStop") << "job " << job;
    if (listener[1].thread == self)
    {
        EXPECT_EQ(listener.size(), 2u) << "job " << job << ": a report after the owner's stop";
        return;
    }
    ASSERT_EQ(listener.size(), 3u) << "job " << job;
    EXPECT_EQ(listener[2].text, "listener OnComplete") << "job " << job;
    EXPECT_EQ(listener[2].thread, listener[1].thread) << "job " << job;
}

class GraphStressTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_source.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_transform.AddPin("in0", MM_PIN_INPUT, {1});
        m_transform.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_sink.AddPin("in0", MM_PIN_INPUT, {1});
        m_graph->SetListener(&m_listener);
    }

    void StartJob()
    {
        m_log.Clear();
        for (FakeFilter* filter : {&m_source, &m_transform, &m_sink})
            filter->Rearm();
        m_graph->SetFilters(&m_source, &m_transform, &m_sink);
        ASSERT_EQ(m_graph->Connect(), 0);
        ASSERT_EQ(m_graph->Run(), 0);
    }

    // Once OnStop has come from another thread, the OnComplete that follows it.
    void WaitForControlEnding()
    {
        for (const Call& call : m_log.Calls())
        {
            if (call.text == "listener OnStop" && call.thread != kernel::CurrentThreadId())
            {
                ASSERT_TRUE(m_log.WaitFor("listener OnComplete"));
                return;
            }
        }
    }

    int Violations() const
    {
        return m_source.Violations() + m_transform.Violations() + m_sink.Violations();
    }

    CallLog m_log;
    FakeFilter m_source{m_log, "source", MM_FILTER_SOURCE};
    FakeFilter m_transform{m_log, "transform", MM_FILTER_TRANSFORM};
    FakeFilter m_sink{m_log, "muxer", MM_FILTER_MUXER};
    FakeListener m_listener{m_log};
    std::unique_ptr<CMMFilterGraphManager> m_graph = std::make_unique<CMMFilterGraphManager>();
};

TEST_F(GraphStressTest, OwnerStopRacesCompletionFromSinkThread)
{
    m_sink.m_completion = FakeFilter::Completion::OwnThread;
    for (int job = 0; job < kFakeJobs; ++job)
    {
        const int notices = m_sink.m_notices;
        StartJob();
        // A third of the stops come at once, the others once the completion has been sent,
        // some of those after a few more turns, so that either side may win.
        if (job % 3 != 0)
        {
            while (m_sink.m_notices == notices)
                std::this_thread::yield();
            for (int turn = 0; turn < (job % 50) * 8 && job % 3 == 2; ++turn)
                std::this_thread::yield();
        }
        // What the converter does on a user's stop.
        if (m_graph->Stop() == 0)
            m_graph->ReleaseFilters();
        WaitForControlEnding();
        // A report that comes late shows up in the next job's log, or in the last check.
        ExpectOneEnding(m_log.Calls(), job);
        if (HasFailure())
            return;
    }
    m_graph.reset();
    ExpectOneEnding(m_log.Calls(), kFakeJobs - 1);
    EXPECT_EQ(Violations(), 0);
}

TEST_F(GraphStressTest, SourceCompletingDuringRun)
{
    m_source.m_completion = FakeFilter::Completion::DuringRun;
    for (int job = 0; job < kFakeJobs; ++job)
    {
        StartJob();
        ASSERT_TRUE(m_log.WaitFor("listener OnComplete"));
        WaitForControlEnding();
        ExpectOneEnding(m_log.Calls(), job);
        if (HasFailure())
            return;
    }
    m_graph.reset();
    ExpectOneEnding(m_log.Calls(), kFakeJobs - 1);
    EXPECT_EQ(Violations(), 0);
}

// The same races with the synthetic plug-ins: short files, a stop right after Run on every
// other job, and files that end at once.
TEST(GraphPluginStressTest, ShortJobsWithRacingStops)
{
    SyntheticPlugins plugins;
    ASSERT_TRUE(plugins.Loaded());
    CParameterManager params;
    params.m_converting = 1;
    const std::string files[] = {
        plugins.WriteMedia("empty.syn", "duration_ms=0\n"),
        plugins.WriteMedia("short.syn", "duration_ms=10\nvideo=16x16@100/1\naudio=8000/1\n")};
    CallLog log;
    FakeListener listener(log);
    auto graph = std::make_unique<CMMFilterGraphManager>();
    graph->SetListener(&listener);
    graph->SetParameter(&params);

    for (int job = 0; job < kPluginJobs; ++job)
    {
        log.Clear();
        MediaFileInfo file = MediaRecord(files[job % 2]);
        ASSERT_EQ(plugins.Source()->Open(&file, MM_OPEN_RUN), 0);
        ASSERT_EQ(plugins.Muxer()->SetParameter(&params), 0);
        ASSERT_EQ(plugins.Muxer()->SetOutputFile(Wide(plugins.PathOf("out")).c_str()), 0);
        ASSERT_EQ(plugins.Transform()->Reset(), 0);
        ASSERT_EQ(plugins.Transform()->SetParameter(&params), 0);
        graph->SetFilters(plugins.m_source, plugins.m_transform, plugins.m_muxer);
        ASSERT_EQ(graph->Connect(), 0);
        ASSERT_EQ(graph->Run(), 0);
        if (job % 4 < 2)
        {
            if (graph->Stop() == 0)
                graph->ReleaseFilters();
        }
        else
        {
            ASSERT_TRUE(log.WaitFor("listener OnComplete"));
        }
        for (const Call& call : log.Calls())
        {
            if (call.text == "listener OnStop" && call.thread != kernel::CurrentThreadId())
            {
                ASSERT_TRUE(log.WaitFor("listener OnComplete"));
                break;
            }
        }
        ExpectOneEnding(log.Calls(), job);
        if (testing::Test::HasFailure())
            return;
        EXPECT_EQ(graph->GetFilterCount(), 0);
    }
    graph.reset();
    ExpectOneEnding(log.Calls(), kPluginJobs - 1);
}

} // namespace
} // namespace graphtest
