// The manual dispatcher under the dispatcher contract, with what is its own (the pumping
// thread, waiting for a post), the global port, and the call group that drops a dead owner's
// calls.
#include "engine/GuiCallGroup.h"
#include "engine/GuiDispatcher.h"
#include "engine/ManualGuiDispatcher.h"
#include "tests/dispatch/DispatcherContract.h"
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

// Runs the manual dispatcher the way its owner does: the test's thread pumps it.
class ManualDriver
{
public:
    static constexpr int kThreads = 6;
    static constexpr int kPostsEach = 400;
    // Pumping runs only the dispatcher's own calls.
    static constexpr bool kServesOtherEvents = false;

    IGuiDispatcher& Dispatcher() { return m_dispatcher; }
    void Close() { m_dispatcher.Close(); }
    void RunLoop()
    {
        m_exit = false;
        EXPECT_TRUE(m_dispatcher.PumpUntil([this] { return m_exit; }, 60s));
    }
    void Exit() { m_exit = true; }
    // A pump from inside one of its own calls runs nothing and does not wait.
    void NestedLoop(std::vector<std::string>&)
    {
        EXPECT_EQ(m_dispatcher.Pump(), 0u);
        EXPECT_FALSE(m_dispatcher.PumpUntil([] { return false; }, 10s));
    }
    void RunAfterClose()
    {
        EXPECT_EQ(m_dispatcher.Pump(), 0u);
        EXPECT_FALSE(m_dispatcher.PumpUntil([] { return false; }, 10s));
    }
    void AfterThrow() { EXPECT_EQ(m_dispatcher.Pending(), 1u); }
    void AfterAllRan() { EXPECT_EQ(m_dispatcher.Pending(), 0u); }

private:
    CManualGuiDispatcher m_dispatcher;
    bool m_exit = false;
};
INSTANTIATE_TYPED_TEST_SUITE_P(Manual, DispatcherContractTest, ManualDriver);

// Installs the dispatcher for one test and restores the previous one.
class ManualDispatcherTest : public testing::Test
{
protected:
    ManualDispatcherTest() : m_previous(SetGuiDispatcher(&m_dispatcher)) {}
    ~ManualDispatcherTest() override { SetGuiDispatcher(m_previous); }

    CManualGuiDispatcher m_dispatcher;
    IGuiDispatcher* m_previous;
};

TEST_F(ManualDispatcherTest, CallsRunOnlyOnThePumpingThread)
{
    std::thread::id runner;
    std::thread poster([&] { PostToGui([&] { runner = std::this_thread::get_id(); }); });
    poster.join();
    EXPECT_EQ(runner, std::thread::id());
    EXPECT_EQ(m_dispatcher.Pump(), 1u);
    EXPECT_EQ(runner, std::this_thread::get_id());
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
