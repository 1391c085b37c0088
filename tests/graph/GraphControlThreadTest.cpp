// A graph whose control thread could not be created fails Run at once instead of running a
// chain whose completion nobody would handle; it recovers once threads can be created.
#include "tests/graph/GraphFakes.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <pthread.h>

namespace
{
std::atomic<bool> g_refuseThreads{false};
} // namespace

// The test program is linked with --wrap=pthread_create, so the thread library's threads
// come through here.
extern "C" int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                     void* (*routine)(void*), void* argument);
extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                     void* (*routine)(void*), void* argument)
{
    if (g_refuseThreads.load())
        return EAGAIN;
    return __real_pthread_create(thread, attributes, routine, argument);
}

namespace graphtest
{
namespace
{

TEST(GraphControlThreadTest, RunFailsWhileTheControlThreadCannotStart)
{
    CallLog log;
    FakeFilter source(log, "source", MM_FILTER_SOURCE);
    FakeFilter transform(log, "transform", MM_FILTER_TRANSFORM);
    FakeFilter sink(log, "muxer", MM_FILTER_MUXER);
    source.AddPin("out0", MM_PIN_OUTPUT, {1});
    transform.AddPin("in0", MM_PIN_INPUT, {1});
    transform.AddPin("out0", MM_PIN_OUTPUT, {1});
    sink.AddPin("in0", MM_PIN_INPUT, {1});
    FakeListener listener(log);

    g_refuseThreads = true;
    auto graph = std::make_unique<CMMFilterGraphManager>();
    graph->SetListener(&listener);
    graph->SetFilters(&source, &transform, &sink);
    ASSERT_EQ(graph->Connect(), 0);
    log.Clear();
    EXPECT_EQ(graph->Run(), -1);
    g_refuseThreads = false;
    EXPECT_EQ(log.Texts(),
              Concat({"listener OnError -10001"}, ReleaseCalls({"source", "transform", "muxer"})));
    EXPECT_EQ(graph->GetState(), MM_STATE_STOPPED);
    EXPECT_EQ(graph->GetFilterCount(), 0);

    for (FakeFilter* filter : {&source, &transform, &sink})
        filter->Rearm();
    graph->SetFilters(&source, &transform, &sink);
    ASSERT_EQ(graph->Connect(), 0);
    ASSERT_EQ(graph->Run(), 0);
    graph->Notify(MM_FILTER_MUXER, 1, 0, 0);
    EXPECT_TRUE(log.WaitFor("listener OnComplete"));
    graph.reset();
}

} // namespace
} // namespace graphtest
