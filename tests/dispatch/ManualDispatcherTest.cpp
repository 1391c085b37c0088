// The manual dispatcher and the global port: order, re-entrant posts, nested pumps, calls
// that throw, shut-down, and the call group that drops a dead owner's calls.
#include "engine/GuiCallGroup.h"
#include "engine/GuiDispatcher.h"
#include "engine/ManualGuiDispatcher.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Installs the dispatcher for one test and restores the previous one.
class ManualDispatcherTest : public testing::Test
{
protected:
    ManualDispatcherTest() : m_previous(SetGuiDispatcher(&m_dispatcher)) {}
    ~ManualDispatcherTest() override { SetGuiDispatcher(m_previous); }

    CManualGuiDispatcher m_dispatcher;
    IGuiDispatcher* m_previous;
};

// Several threads post under one lock, so the posts have a single order; the calls must run
// in exactly that order.
TEST_F(ManualDispatcherTest, CallsRunInTheOrderThePostsHappenedAcrossThreads)
{
    constexpr int kThreads = 6;
    constexpr int kPostsEach = 400;
    std::mutex postLock;
    std::vector<int> posted;
    std::vector<int> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPostsEach; ++i)
                {
                    std::lock_guard lock(postLock);
                    const int ticket = t * kPostsEach + i;
                    posted.push_back(ticket);
                    ASSERT_TRUE(PostToGui([&ran, ticket] { ran.push_back(ticket); }));
                }
            });
    }
    // The pump runs while the threads still post.
    const bool all =
        m_dispatcher.PumpUntil([&] { return ran.size() == size_t(kThreads * kPostsEach); }, 60s);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(ran, posted);
    EXPECT_EQ(m_dispatcher.Pending(), 0u);
}

TEST_F(ManualDispatcherTest, CallsRunOnlyOnThePumpingThread)
{
    std::thread::id runner;
    std::thread poster([&] { PostToGui([&] { runner = std::this_thread::get_id(); }); });
    poster.join();
    EXPECT_EQ(runner, std::thread::id());
    EXPECT_EQ(m_dispatcher.Pump(), 1u);
    EXPECT_EQ(runner, std::this_thread::get_id());
}

TEST_F(ManualDispatcherTest, PostFromInsideACallRunsAfterThoseAlreadyQueued)
{
    std::vector<std::string> ran;
    PostToGui(
        [&]
        {
            ran.push_back("a");
            PostToGui([&] { ran.push_back("a's post"); });
        });
    PostToGui([&] { ran.push_back("b"); });

    EXPECT_EQ(m_dispatcher.Pump(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a's post"}));
}

// A call that pumps (as a modal box's loop would) does not let later calls overtake it.
TEST_F(ManualDispatcherTest, NestedPumpRunsNothingAndTheOuterPumpGoesOn)
{
    std::vector<std::string> ran;
    PostToGui(
        [&]
        {
            ran.push_back("a begins");
            EXPECT_EQ(m_dispatcher.Pump(), 0u);
            EXPECT_FALSE(m_dispatcher.PumpUntil([] { return false; }, 10s));
            ran.push_back("a ends");
        });
    PostToGui([&] { ran.push_back("b"); });

    EXPECT_EQ(m_dispatcher.Pump(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a begins", "a ends", "b"}));
}

TEST_F(ManualDispatcherTest, AThrowingCallLeavesTheLaterCallsQueued)
{
    std::vector<std::string> ran;
    PostToGui([] { throw std::runtime_error("posted call failed"); });
    PostToGui([&] { ran.push_back("b"); });

    EXPECT_THROW(m_dispatcher.Pump(), std::runtime_error);
    EXPECT_EQ(m_dispatcher.Pending(), 1u);
    EXPECT_EQ(m_dispatcher.Pump(), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
}

TEST_F(ManualDispatcherTest, PumpUntilWaitsForAPostFromAnotherThread)
{
    std::atomic<bool> ready{false};
    bool done = false;
    std::thread poster(
        [&]
        {
            while (!ready.load())
                std::this_thread::yield();
            PostToGui([&] { done = true; });
        });
    ready = true;
    EXPECT_TRUE(m_dispatcher.PumpUntil([&] { return done; }, 60s));
    poster.join();
}

// Closing is what a program does at shut-down: queued calls are destroyed unrun, and later
// posts are refused, from any thread.
TEST_F(ManualDispatcherTest, CloseDropsQueuedAndLaterCallsUnrun)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    PostToGui([&ran, token] { ran = true; });
    ASSERT_EQ(token.use_count(), 2);

    m_dispatcher.Close();
    EXPECT_EQ(token.use_count(), 1);
    bool refused = false;
    std::thread late([&] { refused = !PostToGui([&ran] { ran = true; }); });
    late.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(m_dispatcher.Pump(), 0u);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(m_dispatcher.PumpUntil([] { return false; }, 10s));
}

TEST(GuiDispatcherPortTest, WithoutADispatcherAPostIsDropped)
{
    IGuiDispatcher* previous = SetGuiDispatcher(nullptr);
    auto token = std::make_shared<int>(0);
    EXPECT_FALSE(PostToGui([token] {}));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(PostToGui(nullptr));
    SetGuiDispatcher(previous);
}

TEST(GuiDispatcherPortTest, SetReturnsThePreviousDispatcher)
{
    CManualGuiDispatcher first;
    CManualGuiDispatcher second;
    IGuiDispatcher* original = SetGuiDispatcher(&first);
    EXPECT_EQ(SetGuiDispatcher(&second), &first);
    PostToGui([] {});
    EXPECT_EQ(first.Pending(), 0u);
    EXPECT_EQ(second.Pending(), 1u);
    EXPECT_EQ(SetGuiDispatcher(original), &second);
}

// Posting threads keep posting while the dispatcher is removed and destroyed: no post may
// reach it once SetGuiDispatcher has returned (ASan and TSan watch the destroyed object).
TEST(GuiDispatcherPortTest, RemovingTheDispatcherWhilePostsRunIsSafe)
{
    IGuiDispatcher* original = SetGuiDispatcher(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
    {
        posters.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    if (PostToGui([] {}))
                        ++accepted;
                }
            });
    }
    for (int round = 0; round < 50; ++round)
    {
        auto dispatcher = std::make_unique<CManualGuiDispatcher>();
        SetGuiDispatcher(dispatcher.get());
        const int before = accepted.load();
        while (accepted.load() == before)
            std::this_thread::yield();
        EXPECT_EQ(SetGuiDispatcher(nullptr), dispatcher.get());
        dispatcher.reset();
    }
    stop = true;
    for (std::thread& poster : posters)
        poster.join();
    SetGuiDispatcher(original);
}

TEST_F(ManualDispatcherTest, CallsOfADestroyedGroupAreDropped)
{
    std::vector<std::string> ran;
    auto group = std::make_unique<CGuiCallGroup>();
    CGuiCallGroup other;
    group->Post([&] { ran.push_back("gone"); });
    other.Post([&] { ran.push_back("alive"); });
    group.reset();

    EXPECT_EQ(m_dispatcher.Pump(), 2u);
    EXPECT_EQ(ran, std::vector<std::string>{"alive"});
}
} // namespace
