/*
 * Counts a window's start and stop requests and owns their threads. RunOnThread registers a
 * request before its thread exists, and the thread unregisters it once its body returns. WaitIdle
 * waits on m_idle for a zero count, then joins every kept thread. Run wraps the window's routines
 * so that no exception leaves the thread.
 */
#include "mainwindow/shared/StartStopControl.h"

#include <system_error>

CStartStopControl::~CStartStopControl()
{
    WaitIdle();
}

bool CStartStopControl::TryBeginStart()
{
    if (m_closing)
        return false;
    bool expected = false;
    // Only the caller that turns false into true wins, so a second start while one is under way
    // gets false.
    return m_starting.compare_exchange_strong(expected, true);
}

bool CStartStopControl::BeginRequest()
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return false;
    ++m_requests;
    return true;
}

void CStartStopControl::EndRequest()
{
    std::lock_guard lock(m_mutex);
    // An EndRequest without a matching BeginRequest leaves the count at zero instead of going
    // negative.
    if (m_requests > 0)
        --m_requests;
    if (m_requests == 0)
        m_idle.notify_all();
}

int CStartStopControl::Run(bool start, IMMAVParameter* params, IStartStopRoutines& routines)
{
    int result = -1;
    try
    {
        result = start ? routines.RunStart(params) : routines.RunStop();
    }
    catch (...)
    {
        try
        {
            routines.OnRequestFailed(start);
        }
        catch (...)
        {
            // The thread must end normally whatever the recovery met.
        }
        result = -1;
    }
    // Here -1 covers both a routine that threw and a start the list refused, so the starting flag
    // is released either way.
    if (start && result == -1)
        EndStart();
    return result;
}

bool CStartStopControl::RunOnThread(std::function<void()> body)
{
    // Reaps the threads of earlier requests whose body has returned, so m_workers does not grow
    // with every request.
    JoinFinished();
    if (!BeginRequest())
        return false;
    auto done = std::make_shared<std::atomic<bool>>(false);
    try
    {
        std::thread thread(
            [this, body = std::move(body), done]
            {
                body();
                // Marked before EndRequest, so any thread JoinFinished joins is already past its
                // body.
                done->store(true);
                // The last touch of the window's data: closing may go on from here.
                EndRequest();
            });
        m_workers.push_back({std::move(thread), done});
    }
    catch (const std::system_error&)
    {
        EndRequest();
        return false;
    }
    return true;
}

void CStartStopControl::JoinFinished()
{
    for (auto worker = m_workers.begin(); worker != m_workers.end();)
    {
        if (worker->done->load())
        {
            worker->thread.join();
            worker = m_workers.erase(worker);
        }
        else
        {
            ++worker;
        }
    }
}

void CStartStopControl::WaitIdle()
{
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_idle.wait(lock, [this] { return m_requests == 0; });
        --m_waiting;
    }
    for (Worker& worker : m_workers)
        worker.thread.join();
    m_workers.clear();
}

int CStartStopControl::RequestsUnderWay() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int CStartStopControl::ThreadsWaitingForIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}
