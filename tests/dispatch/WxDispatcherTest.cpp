// The wxWidgets dispatcher over a real event loop of wxBase on the test's thread: calls from
// several threads arrive in the order posted, on the loop's thread, and a dispatcher that is
// closed or destroyed drops its calls instead of running them.
#include "engine/GuiDispatcher.h"
#include "engine/WxGuiDispatcher.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>

namespace
{
class WxDispatcherTest : public testing::Test
{
protected:
    WxDispatcherTest() : m_previous(SetGuiDispatcher(m_dispatcher.get())) {}
    ~WxDispatcherTest() override
    {
        SetGuiDispatcher(m_previous);
        m_dispatcher.reset();
    }

    // Runs an event loop on this thread until a call ends it; a loop ended by a call that
    // never came would hang, which the test's time limit reports.
    void RunLoop()
    {
        wxConsoleEventLoop loop;
        m_loop = &loop;
        loop.Run();
        m_loop = nullptr;
    }
    void ExitLoop() { m_loop->ScheduleExit(); }

    std::unique_ptr<CWxGuiDispatcher> m_dispatcher = std::make_unique<CWxGuiDispatcher>();
    IGuiDispatcher* m_previous;
    wxEventLoopBase* m_loop = nullptr;
};

TEST_F(WxDispatcherTest, CallsFromSeveralThreadsRunInPostOrderOnTheLoopsThread)
{
    ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    constexpr int kThreads = 5;
    constexpr int kPostsEach = 300;
    constexpr int kTotal = kThreads * kPostsEach;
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
                for (int i = 0; i < kPostsEach; ++i)
                {
                    std::lock_guard lock(postLock);
                    const int ticket = t * kPostsEach + i;
                    posted.push_back(ticket);
                    PostToGui(
                        [&, ticket]
                        {
                            allOnLoopThread &= std::this_thread::get_id() == loopThread;
                            ran.push_back(ticket);
                            if (ran.size() == size_t(kTotal))
                                ExitLoop();
                        });
                }
            });
    }
    RunLoop();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ran, posted);
    EXPECT_TRUE(allOnLoopThread);
}

TEST_F(WxDispatcherTest, PostFromInsideACallRunsAfterThoseAlreadyQueued)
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
                    ExitLoop();
                });
        });
    PostToGui([&] { ran.push_back("b"); });
    RunLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a's post"}));
}

// A call that runs a nested event loop (as a modal box does) holds the later calls until it
// returns; the nested loop still serves the rest of the program.
TEST_F(WxDispatcherTest, NestedLoopInsideACallDoesNotLetLaterCallsOvertakeIt)
{
    std::vector<std::string> ran;
    wxEvtHandler other;
    PostToGui(
        [&]
        {
            ran.push_back("a begins");
            wxConsoleEventLoop nested;
            other.CallAfter(
                [&]
                {
                    ran.push_back("other handler");
                    nested.ScheduleExit();
                });
            nested.Run();
            ran.push_back("a ends");
        });
    PostToGui(
        [&]
        {
            ran.push_back("b");
            ExitLoop();
        });
    RunLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"a begins", "other handler", "a ends", "b"}));
}

// Shut-down: once closed, the queued call and later posts are dropped, also when the loop
// runs again afterwards.
TEST_F(WxDispatcherTest, ClosedDispatcherDropsItsCalls)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    PostToGui([&ran, token] { ran = true; });
    m_dispatcher->Close();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(PostToGui([&ran] { ran = true; }));

    wxAppConsole::GetInstance()->CallAfter([this] { ExitLoop(); });
    RunLoop();
    EXPECT_FALSE(ran);
}

// The application removes and destroys its dispatcher after its loop: the event wxWidgets
// still holds for it goes with it, so nothing runs on the destroyed object (ASan watches).
TEST_F(WxDispatcherTest, DestroyedDispatcherLeavesNothingForTheLoop)
{
    bool ran = false;
    PostToGui([&ran] { ran = true; });
    EXPECT_EQ(SetGuiDispatcher(nullptr), m_dispatcher.get());
    m_dispatcher.reset();
    EXPECT_FALSE(PostToGui([&ran] { ran = true; }));

    wxAppConsole::GetInstance()->CallAfter([this] { ExitLoop(); });
    RunLoop();
    EXPECT_FALSE(ran);
}

TEST_F(WxDispatcherTest, AThrowingCallDoesNotStrandTheCallsBehindIt)
{
    std::vector<std::string> ran;
    PostToGui([] { throw std::runtime_error("posted call failed"); });
    PostToGui(
        [&]
        {
            ran.push_back("b");
            ExitLoop();
        });
    // wxWidgets hands an exception from an event handler to the loop's caller.
    EXPECT_THROW(RunLoop(), std::runtime_error);
    m_loop = nullptr;
    RunLoop();
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
}
} // namespace
