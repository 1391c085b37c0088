#include "engine/ManualGuiDispatcher.h"

#include <utility>

bool CManualGuiDispatcher::Post(std::function<void()> call)
{
    if (!call)
        return false;
    bool wake = false;
    return m_queue.Push(std::move(call), wake);
}

size_t CManualGuiDispatcher::Pump()
{
    return m_queue.RunQueued();
}

bool CManualGuiDispatcher::PumpUntil(const std::function<bool()>& done,
                                     CGuiCallQueue::Clock::time_point deadline)
{
    // A pump inside one of the calls must not wait for the calls queued behind that call.
    if (m_queue.IsRunningOnThisThread())
        return done();
    for (;;)
    {
        if (done())
            return true;
        m_queue.RunQueued(done);
        if (done())
            return true;
        // False once the deadline passed or the dispatcher was closed.
        if (!m_queue.WaitForCalls(deadline))
            return done();
    }
}

void CManualGuiDispatcher::Close()
{
    m_queue.Close();
}

size_t CManualGuiDispatcher::Pending() const
{
    return m_queue.Size();
}
