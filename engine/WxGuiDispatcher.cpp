#include "engine/WxGuiDispatcher.h"

#include <utility>

CWxGuiDispatcher::~CWxGuiDispatcher()
{
    Close();
}

bool CWxGuiDispatcher::Post(std::function<void()> call)
{
    if (!call)
        return false;
    bool wake = false;
    if (!m_queue.Push(std::move(call), wake))
        return false;
    if (wake)
        AskForRun();
    return true;
}

void CWxGuiDispatcher::Close()
{
    m_queue.Close();
}

void CWxGuiDispatcher::AskForRun()
{
    // Queued to the handler from any thread; the event loop of the GUI thread runs it. Without
    // an application object wxWidgets deletes the event, and the calls stay queued unrun.
    m_handler.CallAfter([this] { RunQueued(); });
}

void CWxGuiDispatcher::RunQueued()
{
    try
    {
        m_queue.RunQueued();
    }
    catch (...)
    {
        // The calls behind the one that threw still get their turn.
        if (m_queue.ArmWake())
            AskForRun();
        throw;
    }
}
