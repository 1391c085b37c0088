#pragma once
// Runs the wxWidgets dispatcher under a wxWidgets event loop on the test's thread: wxBase's
// console loop, or the GUI loop the programs run (GTK).
#include "engine/WxGuiDispatcher.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/evtloop.h>

template <class Loop, int Threads, int PostsEach>
class WxLoopDriver
{
public:
    static constexpr int kThreads = Threads;
    static constexpr int kPostsEach = PostsEach;
    static constexpr bool kServesOtherEvents = true;

    IGuiDispatcher& Dispatcher() { return *m_dispatcher; }
    void Close() { m_dispatcher->Close(); }
    // The application destroys its dispatcher after its loop, with events still queued for it.
    void DestroyDispatcher() { m_dispatcher.reset(); }

    // Runs the loop until a call ends it; a call that never comes hangs the loop, which the
    // test's time limit reports.
    void RunLoop()
    {
        Loop loop;
        m_loop = &loop;
        loop.Run();
        m_loop = nullptr;
    }
    void Exit() { m_loop->ScheduleExit(); }

    // A nested loop, as a modal box runs one: it serves the program's other handlers.
    void NestedLoop(std::vector<std::string>& ran)
    {
        wxEvtHandler other;
        Loop nested;
        other.CallAfter(
            [&]
            {
                ran.push_back("other handler");
                nested.ScheduleExit();
            });
        nested.Run();
    }

    void RunAfterClose()
    {
        wxAppConsole::GetInstance()->CallAfter([this] { Exit(); });
        RunLoop();
    }
    // wxWidgets hands an exception from a handler to the loop's caller; that loop is gone.
    void AfterThrow() { m_loop = nullptr; }
    // The wx dispatcher keeps no count of its own: the loop holds its events.
    void AfterAllRan() {}

private:
    std::unique_ptr<CWxGuiDispatcher> m_dispatcher = std::make_unique<CWxGuiDispatcher>();
    wxEventLoopBase* m_loop = nullptr;
};
