#pragma once
// What every GUI dispatcher promises, whichever loop runs its calls: calls posted from several
// threads run in the order the posts happened, on the loop's thread; a call posted from inside
// a call runs after those already queued; a call that runs a nested loop (as a modal box does)
// is not overtaken by later calls; a closed dispatcher drops what is queued and every later
// post; a call that throws leaves the calls behind it queued.
//
// A driver runs one dispatcher under one loop:
//   IGuiDispatcher& Dispatcher();  void Close();
//   void RunLoop();                runs calls until Exit() is called from one of them
//   void Exit();
//   void NestedLoop(std::vector<std::string>& ran);  runs a nested loop inside a call; a loop
//                                  that serves other events records "other handler" in ran
//   static constexpr bool kServesOtherEvents;
//   void RunAfterClose();          gives a closed dispatcher the chance to run something
//   void AfterThrow();             checks what the loop kept after a call threw
//   void AfterAllRan();            checks that nothing is left queued
//   static constexpr int kThreads, kPostsEach;
#include "engine/GuiDispatcher.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

template <class Driver>
class DispatcherContractTest : public testing::Test
{
protected:
    DispatcherContractTest() : m_previous(SetGuiDispatcher(&m_driver.Dispatcher())) {}
    ~DispatcherContractTest() override { SetGuiDispatcher(m_previous); }

    Driver m_driver;
    IGuiDispatcher* m_previous;
};

TYPED_TEST_SUITE_P(DispatcherContractTest);

// Several threads post under one lock, so the posts have a single order; the calls must run
// in exactly that order, all on the loop's thread.
TYPED_TEST_P(DispatcherContractTest, CallsFromSeveralThreadsRunInPostOrderOnTheLoopsThread)
{
    constexpr int kThreads = TypeParam::kThreads;
    constexpr int kTotal = kThreads * TypeParam::kPostsEach;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::mutex postLock;
    std::vector<int> posted;
    std::vector<int> ran;
    bool allOnLoopThread = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < TypeParam::kPostsEach; ++i)
                {
                    std::lock_guard lock(postLock);
                    const int ticket = t * TypeParam::kPostsEach + i;
                    posted.push_back(ticket);
                    ASSERT_TRUE(PostToGui(
                        [&, ticket]
                        {
                            allOnLoopThread &= std::this_thread::get_id() == loopThread;
                            ran.push_back(ticket);
                            if (ran.size() == size_t(kTotal))
                                this->m_driver.Exit();
                        }));
                }
            });
    }
    // The loop runs while the threads still post.
    this->m_driver.RunLoop();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ran, posted);
    EXPECT_TRUE(allOnLoopThread);
    this->m_driver.AfterAllRan();
}

TYPED_TEST_P(DispatcherContractTest, PostFromInsideACallRunsAfterThoseAlreadyQueued)
{
    std::vector<std::string> ran;
    PostToGui(
        [&]
        {
            ran.push_back("a");
            PostToGui(
                [&]
                {
                    ran.push_back("a's post");
                    this->m_driver.Exit();
                });
        });
    PostToGui([&] { ran.push_back("b"); });
    this->m_driver.RunLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a's post"}));
}

TYPED_TEST_P(DispatcherContractTest, NestedLoopInsideACallDoesNotLetLaterCallsOvertakeIt)
{
    std::vector<std::string> ran;
    PostToGui(
        [&]
        {
            ran.push_back("a begins");
            this->m_driver.NestedLoop(ran);
            ran.push_back("a ends");
        });
    PostToGui(
        [&]
        {
            ran.push_back("b");
            this->m_driver.Exit();
        });
    this->m_driver.RunLoop();
    std::vector<std::string> expected{"a begins", "a ends", "b"};
    if (TypeParam::kServesOtherEvents)
        expected.insert(expected.begin() + 1, "other handler");
    EXPECT_EQ(ran, expected);
}

// Closing is what a program does at shut-down: queued calls are destroyed unrun, and later
// posts are refused, from any thread, also when the loop runs again afterwards.
TYPED_TEST_P(DispatcherContractTest, ClosedDispatcherDropsQueuedAndLaterCalls)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    PostToGui([&ran, token] { ran = true; });
    ASSERT_EQ(token.use_count(), 2);

    this->m_driver.Close();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(PostToGui([&ran] { ran = true; }));
    bool refused = false;
    std::thread late([&] { refused = !PostToGui([&ran] { ran = true; }); });
    late.join();
    EXPECT_TRUE(refused);

    this->m_driver.RunAfterClose();
    EXPECT_FALSE(ran);
}

TYPED_TEST_P(DispatcherContractTest, AThrowingCallDoesNotStrandTheCallsBehindIt)
{
    std::vector<std::string> ran;
    PostToGui([] { throw std::runtime_error("posted call failed"); });
    PostToGui(
        [&]
        {
            ran.push_back("b");
            this->m_driver.Exit();
        });
    // The exception reaches whoever runs the loop.
    EXPECT_THROW(this->m_driver.RunLoop(), std::runtime_error);
    this->m_driver.AfterThrow();
    this->m_driver.RunLoop();
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
}

REGISTER_TYPED_TEST_SUITE_P(DispatcherContractTest,
                            CallsFromSeveralThreadsRunInPostOrderOnTheLoopsThread,
                            PostFromInsideACallRunsAfterThoseAlreadyQueued,
                            NestedLoopInsideACallDoesNotLetLaterCallsOvertakeIt,
                            ClosedDispatcherDropsQueuedAndLaterCalls,
                            AThrowingCallDoesNotStrandTheCallsBehindIt);
