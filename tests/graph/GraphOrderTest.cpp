// The order of filter and listener calls made by Run, Pause and Stop, sink first, with the
// failures that make the graph report and release the chain.
#include "tests/graph/GraphFakes.h"

#include <gtest/gtest.h>

namespace graphtest
{
namespace
{

// The release expected after every failing operation, naming the chain from the source to the
// muxer; the failure rows append it after their report.
const std::vector<std::string> kReleaseAll = ReleaseCalls({"source", "transform", "muxer"});

// One row of the table: an optional preparing operation, the operation under test, scripted
// results, and the result, state and filter and listener calls expected from it.
struct OrderCase
{
    const char* name;
    const char* prepare; // "", "Run" or "Pause", done before the log is cleared
    const char* operation;
    // Each key is a logged call text and its list the results given to that call in turn;
    // StopSinkRefusesSecondStop lets the first muxer Stop return 0 and the second -1.
    std::vector<std::pair<std::string, std::vector<int>>> script;
    // Either 0 or -1 in the table; any nonzero value also means the graph must have released its
    // filters.
    int expectedResult;
    int expectedState;
    std::vector<std::string> expectedCalls;
    // Only RunNotConnected clears this, to run a chain that was set but never connected.
    bool connect = true;
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c)
{
    return out << c.name;
}

// Each test starts from a chain of three fakes, source, transform and muxer, whose facing pins
// carry the same list {1}.
class GraphOrderTest : public testing::TestWithParam<OrderCase>
{
protected:
    void SetUp() override
    {
        m_source.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_transform.AddPin("in0", MM_PIN_INPUT, {1});
        m_transform.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_sink.AddPin("in0", MM_PIN_INPUT, {1});
        m_graph.SetListener(&m_listener);
        // Filters are set but not connected here, so that a row can run without Connect.
        m_graph.SetFilters(&m_source, &m_transform, &m_sink);
    }

    // Maps an operation name to the graph call; any name other than Run or Pause means Stop.
    int Do(const std::string& operation)
    {
        if (operation == "Run")
            return m_graph.Run();
        if (operation == "Pause")
            return m_graph.Pause();
        return m_graph.Stop();
    }

    // Declared before the fakes, which take it by reference when built, since members are built in
    // declaration order.
    CallLog m_log;
    FakeFilter m_source{m_log, "source", MM_FILTER_SOURCE};
    FakeFilter m_transform{m_log, "transform", MM_FILTER_TRANSFORM};
    FakeFilter m_sink{m_log, "muxer", MM_FILTER_MUXER};
    FakeListener m_listener{m_log};
    // Declared last so it is destroyed first, while the fakes and the log it calls into still
    // exist.
    CMMFilterGraphManager m_graph;
};

TEST_P(GraphOrderTest, CallsFiltersAndListenerInOrder)
{
    const OrderCase& c = GetParam();
    if (c.connect)
    {
        ASSERT_EQ(m_graph.Connect(), 0);
    }
    // An empty prepare leaves the graph stopped; Run or Pause brings it to that state before the
    // measured call.
    if (*c.prepare)
    {
        ASSERT_EQ(Do(c.prepare), 0);
    }
    // The log is cleared and the scripts set only after preparing, so the preparing calls neither
    // show in the comparison nor use up scripted results.
    m_log.Clear();
    for (const auto& [key, results] : c.script)
        m_log.Script(key, results);

    EXPECT_EQ(Do(c.operation), c.expectedResult);
    EXPECT_EQ(m_graph.GetState(), c.expectedState);

    const std::vector<Call> calls = m_log.Calls();
    std::vector<std::string> texts;
    // The thread check covers pin calls too, since only the text comparison skips them.
    for (const Call& call : calls)
    {
        if (call.text.find('.') == std::string::npos) // pin calls are not part of these
            texts.push_back(call.text);
        // Everything happens on the calling thread; none of it waits for the control task.
        EXPECT_EQ(call.thread, kernel::CurrentThreadId()) << call.text;
    }
    EXPECT_EQ(texts, c.expectedCalls);

    // A failing operation ends with the chain released: no filters and no connection. On success
    // the three filters stay, connected as set up, so RunNotConnected (-1) expects 0 filters and
    // IsConnected false.
    const bool released = c.expectedResult != 0;
    EXPECT_EQ(m_graph.GetFilterCount(), released ? 0 : 3);
    EXPECT_EQ(m_graph.IsConnected(), !released && c.connect);
}

// Calls go from the sink to the source, then to the listener, and Stop then stops the muxer once
// more. A refusing or throwing call ends the walk and the operation returns -1; Run and Pause
// report the refusal's code through OnError, a throw is reported as -10001, while a Stop that
// returns an error is released without OnError. Run while running and Pause while paused call
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, GraphOrderTest,
    testing::Values(
        OrderCase{"RunFromStopped",
                  "",
                  "Run",
                  {},
                  0,
                  MM_STATE_RUNNING,
                  {"muxer Run", "transform Run", "source Run", "listener OnStart"}},
        OrderCase{"RunSinkRefuses",
                  "",
                  "Run",
                  {{"muxer Run", {-1000}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Run", "listener OnError -1000"}, kReleaseAll)},
        OrderCase{"RunTransformRefuses",
                  "",
                  "Run",
                  {{"transform Run", {-801}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Run", "transform Run", "listener OnError -801"}, kReleaseAll)},
        OrderCase{"RunSourceThrows",
                  "",
                  "Run",
                  {{"source Run", {kThrow}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Run", "transform Run", "source Run", "listener OnError -10001"},
                         kReleaseAll)},
        OrderCase{"RunListenerThrows",
                  "",
                  "Run",
                  {{"listener OnStart", {kThrow}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Run", "transform Run", "source Run", "listener OnStart",
                          "listener OnError -10001"},
                         kReleaseAll)},
        OrderCase{"RunNotConnected",
                  "",
                  "Run",
                  {},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"listener OnError 0"}, kReleaseAll),
                  false},
        OrderCase{"RunWhileRunning", "Run", "Run", {}, 0, MM_STATE_RUNNING, {}},
        OrderCase{"RunFromPaused",
                  "Pause",
                  "Run",
                  {},
                  0,
                  MM_STATE_RUNNING,
                  {"muxer Run", "transform Run", "source Run", "listener OnStart"}},
        OrderCase{"PauseFromRunning",
                  "Run",
                  "Pause",
                  {},
                  0,
                  MM_STATE_PAUSED,
                  {"muxer Pause", "transform Pause", "source Pause", "listener OnPause"}},
        OrderCase{"PauseWhilePaused", "Pause", "Pause", {}, 0, MM_STATE_PAUSED, {}},
        OrderCase{"PauseSinkRefuses",
                  "Run",
                  "Pause",
                  {{"muxer Pause", {-5}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Pause", "listener OnError -5"}, kReleaseAll)},
        OrderCase{"StopRunning",
                  "Run",
                  "Stop",
                  {},
                  0,
                  MM_STATE_STOPPED,
                  {"muxer Stop", "transform Stop", "source Stop", "listener OnStop", "muxer Stop"}},
        OrderCase{"StopPaused",
                  "Pause",
                  "Stop",
                  {},
                  0,
                  MM_STATE_STOPPED,
                  {"muxer Stop", "transform Stop", "source Stop", "listener OnStop", "muxer Stop"}},
        // The sink alone is stopped once more; no OnStop.
        OrderCase{"StopStopped", "", "Stop", {}, 0, MM_STATE_STOPPED, {"muxer Stop"}},
        OrderCase{"StopTransformRefuses",
                  "Run",
                  "Stop",
                  {{"transform Stop", {-1}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Stop", "transform Stop"}, kReleaseAll)},
        OrderCase{
            "StopSinkRefusesSecondStop",
            "Run",
            "Stop",
            {{"muxer Stop", {0, -1}}},
            -1,
            MM_STATE_STOPPED,
            Concat({"muxer Stop", "transform Stop", "source Stop", "listener OnStop", "muxer Stop"},
                   kReleaseAll)},
        OrderCase{"StopSourceThrows",
                  "Run",
                  "Stop",
                  {{"source Stop", {kThrow}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Stop", "transform Stop", "source Stop", "listener OnError -10001"},
                         kReleaseAll)},
        OrderCase{"StopListenerThrows",
                  "Run",
                  "Stop",
                  {{"listener OnStop", {kThrow}}},
                  -1,
                  MM_STATE_STOPPED,
                  Concat({"muxer Stop", "transform Stop", "source Stop", "listener OnStop",
                          "listener OnError -10001"},
                         kReleaseAll)}),
    [](const testing::TestParamInfo<OrderCase>& instance)
    { return std::string(instance.param.name); });

// ReleaseFilters walks the chain from the source, closing and resetting each filter; a throwing
// transform Close neither stops the walk nor changes the result from 0, and afterwards no source,
// sink or connection remains.
TEST_F(GraphOrderTest, ReleaseClosesAndResetsEachFilterInChainOrder)
{
    ASSERT_EQ(m_graph.Connect(), 0);
    m_log.Clear();
    m_log.Script("transform Close", {kThrow});
    EXPECT_EQ(m_graph.ReleaseFilters(), 0);
    EXPECT_EQ(m_log.Texts(), kReleaseAll);
    EXPECT_EQ(m_graph.GetFilterCount(), 0);
    EXPECT_FALSE(m_graph.IsConnected());
    EXPECT_EQ(m_graph.GetSource(), nullptr);
    EXPECT_EQ(m_graph.GetSink(), nullptr);
}

// A listener is optional: every report is skipped without one.
TEST_F(GraphOrderTest, WorksWithoutListener)
{
    // Without a listener, Run and Stop succeed and a refused Run still returns -1; the check
    // covers the calls of all three operations.
    m_graph.SetListener(nullptr);
    ASSERT_EQ(m_graph.Connect(), 0);
    EXPECT_EQ(m_graph.Run(), 0);
    EXPECT_EQ(m_graph.Stop(), 0);
    m_log.Script("muxer Run", {-7});
    m_source.Rearm();
    EXPECT_EQ(m_graph.Run(), -1);
    for (const std::string& text : m_log.Texts())
        EXPECT_EQ(text.rfind("listener", 0), std::string::npos) << text;
}

} // namespace
} // namespace graphtest
