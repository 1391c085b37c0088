#pragma once
// The programs' GUI dispatcher: calls wait in their own first-in, first-out queue, and one
// queued wxWidgets event (CallAfter on a handler of the dispatcher's own) asks the event loop
// of the GUI thread to run them. The application installs it once its object exists and,
// when its loop has ended, removes it (SetGuiDispatcher) and destroys it: calls still queued
// then, or posted while it shuts down, are dropped unrun, never run on a window that is gone.

#include "engine/GuiCallQueue.h"
#include "engine/GuiDispatcher.h"

#include <wx/event.h>

class CWxGuiDispatcher final : public IGuiDispatcher
{
public:
    CWxGuiDispatcher() = default;
    // Drops the calls not yet run; wxWidgets forgets the handler's queued event.
    ~CWxGuiDispatcher() override;
    CWxGuiDispatcher(const CWxGuiDispatcher&) = delete;
    CWxGuiDispatcher& operator=(const CWxGuiDispatcher&) = delete;

    bool Post(std::function<void()> call) override;
    // Drops what is queued and every later post.
    void Close();

private:
    void RunQueued();
    void AskForRun();

    CGuiCallQueue m_queue;
    wxEvtHandler m_handler;
};
