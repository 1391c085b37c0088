// Connection rules: pin order, every accepted pair tried, a connected output pin's further
// Connect answered -1, and a chain whose downstream filter ends with no connected input.
#include "tests/graph/GraphFakes.h"

#include <gtest/gtest.h>

namespace graphtest
{
namespace
{

// One pin to add to a FakeFilter: its name, its MM_PIN_* direction, and its media type numbers (an
// output offers the first; an input accepts any in the list).
struct PinSetup
{
    const char* name;
    int direction;
    std::vector<int> types;
};

// One row of the table: the pins of up and down, the scripted results, the result Connect must
// give, and the pin calls expected in the log.
struct ConnectCase
{
    const char* name;
    std::vector<PinSetup> upPins;
    std::vector<PinSetup> downPins;
    // Each entry queues results for one "<who> <Operation>" key through CallLog::Script; calls
    // without a queued result answer 0.
    std::vector<std::pair<std::string, std::vector<int>>> script;
    int expectedResult;
    // Pin calls in order (CheckMediaType and Connect), then IsConnected and SetGraph.
    std::vector<std::string> expectedCalls;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const ConnectCase& c)
{
    return out << c.name;
}

// m_log is declared first so it exists before the filters that keep a reference to it.
class GraphConnectTest : public testing::TestWithParam<ConnectCase>
{
protected:
    CallLog m_log;
    FakeFilter m_up{m_log, "up", MM_FILTER_SOURCE};
    FakeFilter m_down{m_log, "down", MM_FILTER_TRANSFORM};
    FakeFilter m_sink{m_log, "sink", MM_FILTER_MUXER};
    CMMFilterGraphManager m_graph;
};

// The connection of up to down, with the sink side made trivially connectable.
TEST_P(GraphConnectTest, ConnectsPairsInPinOrder)
{
    const ConnectCase& c = GetParam();
    for (const PinSetup& pin : c.upPins)
        m_up.AddPin(pin.name, pin.direction, pin.types);
    for (const PinSetup& pin : c.downPins)
        m_down.AddPin(pin.name, pin.direction, pin.types);
    // down gets an output and sink an input, both of type 9, so that the down-to-sink step has one
    // matching pair whatever the row says about up and down.
    m_down.AddPin("tail", MM_PIN_OUTPUT, {9});
    m_sink.AddPin("in", MM_PIN_INPUT, {9});
    for (const auto& [key, results] : c.script)
        m_log.Script(key, results);

    m_graph.SetFilters(&m_up, &m_down, &m_sink);
    EXPECT_EQ(m_graph.Connect(), c.expectedResult);
    // IsConnected must be true exactly when Connect answered 0.
    EXPECT_EQ(m_graph.IsConnected(), c.expectedResult == 0);

    // Only the first connection (up to down) is compared; it ends at down's SetGraph or at
    // the failure.
    std::vector<std::string> calls;
    // The scan stops at the first entry from the sink or down.tail, which belong to the second
    // connection; of what comes before, only pin checks, connects, IsConnected and SetGraph are
    // kept, so filter-level GetPinCount and GetPin entries are left out.
    for (const std::string& text : m_log.Texts())
    {
        // rfind with position 0 is a prefix test.
        if (text.rfind("sink", 0) == 0 || text.rfind("down.tail", 0) == 0)
            break;
        if (text.find("CheckMediaType") != std::string::npos ||
            text.find("Connect ") != std::string::npos ||
            text.find("IsConnected") != std::string::npos ||
            text.find("SetGraph") != std::string::npos)
            calls.push_back(text);
    }
    EXPECT_EQ(calls, c.expectedCalls);
}

// Media type numbers for the pins below; kBoth accepts either 1 or 2.
const std::vector<int> kVideo{1};
const std::vector<int> kAudio{2};
const std::vector<int> kBoth{1, 2};

// In TwoByTwoByType, out0 offers 1: in0 refuses it and in1 accepts, so out0 connects to in1; out1
// offers 2: in0 accepts and connects, and in1 refuses. IsConnected is then asked of down's inputs
// in order until one answers connected, here in0 at once. In GetPinFailsForOneIndex both GetPin 0
// calls fail, so in0 is skipped in the pairing and in the IsConnected scan alike. Cases are named
// after the name field.
INSTANTIATE_TEST_SUITE_P(
    Rules, GraphConnectTest,
    testing::Values(
        ConnectCase{"OnePair",
                    {{"out0", MM_PIN_OUTPUT, kVideo}},
                    {{"in0", MM_PIN_INPUT, kVideo}},
                    {},
                    0,
                    {"down.in0 CheckMediaType 1", "up.out0 Connect down.in0",
                     "down.in0 IsConnected", "up SetGraph", "down SetGraph"}},
        // Every pairing is offered; a connected output answers -1 and a connected input
        // refuses, and the graph goes on regardless.
        ConnectCase{"TwoByTwoAllAccepted",
                    {{"out0", MM_PIN_OUTPUT, kVideo}, {"out1", MM_PIN_OUTPUT, kAudio}},
                    {{"in0", MM_PIN_INPUT, kBoth}, {"in1", MM_PIN_INPUT, kBoth}},
                    {},
                    0,
                    {"down.in0 CheckMediaType 1", "up.out0 Connect down.in0",
                     "down.in1 CheckMediaType 1", "up.out0 Connect down.in1",
                     "down.in0 CheckMediaType 2", "up.out1 Connect down.in0",
                     "down.in1 CheckMediaType 2", "up.out1 Connect down.in1",
                     "down.in0 IsConnected", "up SetGraph", "down SetGraph"}},
        ConnectCase{"TwoByTwoByType",
                    {{"out0", MM_PIN_OUTPUT, kVideo}, {"out1", MM_PIN_OUTPUT, kAudio}},
                    {{"in0", MM_PIN_INPUT, kAudio}, {"in1", MM_PIN_INPUT, kVideo}},
                    {},
                    0,
                    {"down.in0 CheckMediaType 1", "down.in1 CheckMediaType 1",
                     "up.out0 Connect down.in1", "down.in0 CheckMediaType 2",
                     "up.out1 Connect down.in0", "down.in1 CheckMediaType 2",
                     "down.in0 IsConnected", "up SetGraph", "down SetGraph"}},
        // Pins of the wrong direction, or whose direction or type cannot be read, are skipped.
        ConnectCase{"SkipsPinsThatDoNotFit",
                    {{"in9", MM_PIN_INPUT, kVideo},
                     {"out0", MM_PIN_OUTPUT, kVideo},
                     {"out1", MM_PIN_OUTPUT, kVideo}},
                    {{"out9", MM_PIN_OUTPUT, kVideo},
                     {"in0", MM_PIN_INPUT, kVideo},
                     {"in1", MM_PIN_INPUT, kVideo}},
                    {{"up.out1 GetMediaType", {-1, -1}}, {"down.in0 GetDirection", {-1}}},
                    0,
                    {"down.in1 CheckMediaType 1", "up.out0 Connect down.in1",
                     "down.out9 IsConnected", "down.in0 IsConnected", "down.in1 IsConnected",
                     "up SetGraph", "down SetGraph"}},
        ConnectCase{"NothingAccepted",
                    {{"out0", MM_PIN_OUTPUT, kVideo}},
                    {{"in0", MM_PIN_INPUT, kAudio}},
                    {},
                    -1,
                    {"down.in0 CheckMediaType 1", "down.in0 IsConnected"}},
        ConnectCase{"PinCountFails",
                    {{"out0", MM_PIN_OUTPUT, kVideo}},
                    {{"in0", MM_PIN_INPUT, kVideo}},
                    {{"down GetPinCount", {-1}}},
                    -1,
                    {}},
        ConnectCase{"NoPinsUpstream", {}, {{"in0", MM_PIN_INPUT, kVideo}}, {}, -1, {}},
        // A GetPin failure skips that index only.
        ConnectCase{"GetPinFailsForOneIndex",
                    {{"out0", MM_PIN_OUTPUT, kVideo}},
                    {{"in0", MM_PIN_INPUT, kVideo}, {"in1", MM_PIN_INPUT, kVideo}},
                    {{"down GetPin 0", {-1, -1}}},
                    0,
                    {"down.in1 CheckMediaType 1", "up.out0 Connect down.in1",
                     "down.in1 IsConnected", "up SetGraph", "down SetGraph"}}),
    [](const testing::TestParamInfo<ConnectCase>& instance)
    { return std::string(instance.param.name); });

// Every pin has type 1, so each of the two connections has exactly one matching pair; m_log is
// declared first for the same reason as in GraphConnectTest.
class GraphChainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_source.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_transform.AddPin("in0", MM_PIN_INPUT, {1});
        m_transform.AddPin("out0", MM_PIN_OUTPUT, {1});
        m_sink.AddPin("in0", MM_PIN_INPUT, {1});
    }

    CallLog m_log;
    FakeFilter m_source{m_log, "source", MM_FILTER_SOURCE};
    FakeFilter m_transform{m_log, "transform", MM_FILTER_TRANSFORM};
    FakeFilter m_sink{m_log, "muxer", MM_FILTER_MUXER};
    CMMFilterGraphManager m_graph;
};

TEST_F(GraphChainTest, ConnectsSourceToTransformThenTransformToSink)
{
    m_graph.SetFilters(&m_source, &m_transform, &m_sink);
    EXPECT_EQ(m_graph.GetFilterCount(), 3);
    ASSERT_EQ(m_graph.Connect(), 0);
    std::vector<std::string> setGraph;
    for (const std::string& text : m_log.Texts())
    {
        if (text.find("SetGraph") != std::string::npos)
            setGraph.push_back(text);
    }
    // Both ends of each connection receive SetGraph, so transform, which is downstream of the
    // first connection and upstream of the second, appears twice.
    EXPECT_EQ(setGraph, (std::vector<std::string>{"source SetGraph", "transform SetGraph",
                                                  "transform SetGraph", "muxer SetGraph"}));
    EXPECT_TRUE(m_graph.IsConnected());
}

// An output pin that claims success without connecting leaves no connected input.
TEST_F(GraphChainTest, NoConnectedInputFailsAndKeepsTheFilters)
{
    // Pin(1) is transform's out0, since pins are indexed in the order they were added; the first
    // connection succeeds and the second leaves the muxer's input unconnected.
    m_transform.Pin(1).m_connectDoesNothing = true;
    m_graph.SetFilters(&m_source, &m_transform, &m_sink);
    EXPECT_EQ(m_graph.Connect(), -1);
    EXPECT_FALSE(m_graph.IsConnected());
    EXPECT_EQ(m_graph.GetFilterCount(), 3);
    for (const std::string& text : m_log.Texts())
        EXPECT_NE(text, "muxer SetGraph");
}

TEST_F(GraphChainTest, MissingFiltersFail)
{
    struct Case
    {
        IMMFilter* source;
        IMMFilter* transform;
        IMMFilter* sink;
    };
    // Each case leaves out one of the three filters.
    for (const Case& c : {Case{nullptr, &m_transform, &m_sink}, Case{&m_source, nullptr, &m_sink},
                          Case{&m_source, &m_transform, nullptr}})
    {
        // Rearm clears the closed, released and connected flags left by the previous case's
        // Connect.
        m_source.Rearm();
        m_transform.Rearm();
        m_sink.Rearm();
        m_graph.SetFilters(c.source, c.transform, c.sink);
        EXPECT_EQ(m_graph.Connect(), -1);
        EXPECT_FALSE(m_graph.IsConnected());
    }
}

TEST_F(GraphChainTest, ExceptionWhileConnectingFails)
{
    // Transform's first GetPinCount answers 0 and its second throws; Connect must turn the
    // exception into -1.
    m_log.Script("transform GetPinCount", {0, kThrow});
    m_graph.SetFilters(&m_source, &m_transform, &m_sink);
    EXPECT_EQ(m_graph.Connect(), -1);
    EXPECT_FALSE(m_graph.IsConnected());
}

} // namespace
} // namespace graphtest
