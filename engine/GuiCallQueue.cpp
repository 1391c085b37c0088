/*
 * A mutex-guarded FIFO of calls posted from any thread and drained by one runner at a time. Push
 * tells its caller through wake whether to request a run. m_wakePending keeps a single request
 * outstanding until RunQueued empties the queue. WaitForCalls blocks a thread until calls arrive
 * or the queue closes; Close drops queued calls and refuses later pushes.
 */
#include "engine/GuiCallQueue.h"

#include <utility>

// wake is true only for the push that finds no run requested. Example: three pushes before a run
// report true, false, false.
bool CGuiCallQueue::Push(std::function<void()> call, bool& wake)
{
    wake = false;
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return false;
        m_calls.push_back(std::move(call));
        if (!m_wakePending)
        {
            m_wakePending = true;
            wake = true;
        }
    }
    // Notified after the lock is dropped; wakes threads blocked in WaitForCalls.
    m_posted.notify_all();
    return true;
}

// Returns 0 at once while any thread is running the queue, so a queued call that calls RunQueued
// does nothing.
size_t CGuiCallQueue::RunQueued(const std::function<bool()>& stop)
{
    {
        std::lock_guard lock(m_lock);
        if (m_running)
            return 0;
        m_running = true;
        m_runner = std::this_thread::get_id();
    }
    // Leaves the queue consistent when a call throws: the next post (or ArmWake) asks for a
    // run again.
    struct RunningGuard
    {
        CGuiCallQueue& queue;
        bool finished = false;
        ~RunningGuard()
        {
            std::lock_guard lock(queue.m_lock);
            queue.m_running = false;
            queue.m_runner = std::thread::id();
            if (!finished)
                queue.m_wakePending = false;
        }
    } guard{*this};

    size_t ran = 0;
    for (;;)
    {
        std::function<void()> call;
        {
            std::lock_guard lock(m_lock);
            if (m_calls.empty())
            {
                // Cleared under the same lock as the empty check, so a push right after this point
                // requests a new run.
                m_wakePending = false;
                break;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
        ++ran;
        // Leaving here keeps m_wakePending set, so later pushes report no wake and the remaining
        // calls wait for the next RunQueued.
        if (stop && stop())
            break;
    }
    guard.finished = true;
    return ran;
}

// Requests a run again after a throwing call cleared m_wakePending with calls left; false when
// closed, empty, or a run is already requested.
bool CGuiCallQueue::ArmWake()
{
    std::lock_guard lock(m_lock);
    if (m_closed || m_calls.empty() || m_wakePending)
        return false;
    m_wakePending = true;
    return true;
}

bool CGuiCallQueue::WaitForCalls(Clock::time_point deadline)
{
    std::unique_lock lock(m_lock);
    m_posted.wait_until(lock, deadline, [this] { return m_closed || !m_calls.empty(); });
    return !m_calls.empty();
}

void CGuiCallQueue::Close()
{
    // The calls are moved out under the lock and destroyed only when dropped leaves scope, after
    // the lock is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        dropped.swap(m_calls);
    }
    m_posted.notify_all();
}

size_t CGuiCallQueue::Size() const
{
    std::lock_guard lock(m_lock);
    return m_calls.size();
}

bool CGuiCallQueue::IsRunningOnThisThread() const
{
    std::lock_guard lock(m_lock);
    return m_running && m_runner == std::this_thread::get_id();
}
