// The wxWidgets dispatcher under the programs' own event loop (GTK): calls posted from several
// threads run on the GUI thread in the order the posts happened, also while a call of its own
// runs a nested loop, and a closed dispatcher runs nothing more.
#include "engine/GuiDispatcher.h"
#include "engine/WxGuiDispatcher.h"
#include "tests/support/WxTest.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>

namespace
{
class GtkLoopDispatcherTest : public testing::Test
{
protected:
    GtkLoopDispatcherTest() : m_previous(SetGuiDispatcher(&m_dispatcher)) {}
    ~GtkLoopDispatcherTest() override { SetGuiDispatcher(m_previous); }

    // The GUI thread's loop, until a posted call ends it.
    void RunLoop()
    {
        wxEventLoop loop;
        m_loop = &loop;
        loop.Run();
        m_loop = nullptr;
    }

    CWxGuiDispatcher m_dispatcher;
    IGuiDispatcher* m_previous;
    wxEventLoopBase* m_loop = nullptr;
};

TEST_F(GtkLoopDispatcherTest, CallsFromSeveralThreadsRunInPostOrderOnTheGuiThread)
{
    constexpr int kThreads = 4;
    constexpr int kPostsEach = 250;
    const std::thread::id gui = std::this_thread::get_id();
    std::mutex postLock;
    std::vector<int> posted;
    std::vector<int> ran;
    bool onGui = true;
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
                            onGui &= std::this_thread::get_id() == gui;
                            ran.push_back(ticket);
                            if (ran.size() == size_t(kThreads * kPostsEach))
                                m_loop->ScheduleExit();
                        });
                }
            });
    }
    RunLoop();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ran, posted);
    EXPECT_TRUE(onGui);
}

// A call that runs a nested loop, as a modal box does: the program's other events go on, the
// calls posted after it wait until it returns.
TEST_F(GtkLoopDispatcherTest, NestedLoopInsideACallKeepsTheOrder)
{
    std::vector<std::string> ran;
    wxEvtHandler other;
    PostToGui(
        [&]
        {
            ran.push_back("a begins");
            wxEventLoop nested;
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
            m_loop->ScheduleExit();
        });
    RunLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"a begins", "other handler", "a ends", "b"}));
}

TEST_F(GtkLoopDispatcherTest, ClosedDispatcherRunsNothingMore)
{
    bool ran = false;
    PostToGui([&ran] { ran = true; });
    m_dispatcher.Close();
    EXPECT_FALSE(PostToGui([&ran] { ran = true; }));
    wxAppConsole::GetInstance()->CallAfter([this] { m_loop->ScheduleExit(); });
    RunLoop();
    EXPECT_FALSE(ran);
}
} // namespace
