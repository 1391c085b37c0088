#include "engine/threads/Thread.h"

#include "engine/threads/MutexLock.h"
#include "engine/threads/Task.h"
#include "platform/FatalBox.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>

namespace
{

void ReportTaskException(const char* what)
{
    std::cerr << "CThread: a task ended with an exception";
    if (what != nullptr)
    {
        std::cerr << ": " << what;
    }
    std::cerr << '\n';
}

// Runs a task body; one that throws is reported and counts as having asked to go on.
template <typename Body> int RunGuarded(Body body)
{
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        ReportTaskException(error.what());
    }
    catch (...)
    {
        ReportTaskException(nullptr);
    }
    return 1;
}

} // namespace

CThread::CThread() : m_stack(new (std::nothrow) CTask*[StackCapacity]())
{
    // No other thread can see the object yet, so the fields are written without the lock.
    if (!m_stack)
    {
        m_errors |= ThreadErrorStackAllocation;
        m_state = CThreadState::Fault;
    }
    if (!m_lock.IsCreated())
    {
        std::perror("mutex creation failed");
        m_errors |= ThreadErrorMutexCreation;
        m_state = CThreadState::Fault;
    }
    else if (!m_wakeEvent.IsCreated())
    {
        std::perror("event creation failed");
        m_errors |= ThreadErrorEventCreation;
        m_state = CThreadState::Fault;
    }
    else if (m_stack)
    {
        Start();
    }
}

CThread::~CThread()
{
    bool workerHeld = false;
    {
        std::lock_guard control(m_controlLock);
        workerHeld = m_thread.IsHeld();
    }
    if (workerHeld && Stop() == 0)
    {
        FatalExit("Fatal exception CThread::Stop",
                  "\n\tthread failed to stop in a timely manner!\n");
    }
}

int CThread::OnTask()
{
    if (GetType() == CThreadType::Interval)
    {
        std::cerr << "\nthread is alive\n";
        return 1;
    }
    std::cerr << "Warning CThread::OnTask:\n\tOnTask() called for a non-event driven thread!\n";
    return 0;
}

int CThread::OnTask(void* task)
{
    if (GetType() != CThreadType::TaskQueue)
    {
        std::cerr
            << "Warning CThread::OnTask:\n\tOnTask(LPVOID) called for a non-homogeneous thread!\n";
        return 0;
    }
    auto* work = static_cast<CTask*>(task);
    work->SetStatus(CTaskStatus::Running);
    // A task that throws has still ended; the worker must survive it to serve the next one.
    const int result = RunGuarded([work] { return work->Execute(); });
    work->SetStatus(CTaskStatus::Completed);
    return result;
}

int CThread::Start()
{
    if (IsCurrentThread())
    {
        FatalExit("Fatal exception CThread::Start",
                  "\n\tit is illegal for a thread to attempt to start itself!\n");
    }
    std::lock_guard control(m_controlLock);
    std::chrono::milliseconds stopTimeout{};
    std::size_t stackSize = 0;
    {
        CMutexLock lock(m_lock);
        if (m_running)
        {
            return 1;
        }
        if (!m_stack)
        {
            return 0;
        }
        stopTimeout = m_stopTimeout;
        stackSize = m_stackSize;
    }
    if (m_thread.IsHeld())
    {
        // A worker asked to stop earlier may still be finishing its round; two workers must
        // never share one task stack and wake event.
        if (m_down.Wait(stopTimeout) != kernel::WaitResult::Signalled)
        {
            return 0;
        }
        m_thread.Join();
    }
    {
        CMutexLock lock(m_lock);
        m_errors &= ~ThreadErrorThreadCreation;
    }
    // A wake meant for the previous worker (a Stop after it had left) must not make the new one
    // run a round at once: an idle thread of undefined type would end in it.
    m_wakeEvent.Wait(std::chrono::milliseconds(0));
    m_wakeEvent.Reset();
    m_down.Clear();
    if (const int error = m_thread.Start(&ThreadRoutine, this, stackSize); error != 0)
    {
        errno = error;
        std::perror("thread creation failed");
        SetFault(ThreadErrorThreadCreation);
        return 0;
    }
    // Returning only once the routine runs means an Event right after Start is never refused.
    m_started.Wait();
    if (GetTaskCount() > 0)
    {
        // Tasks left on the stack by the previous worker are served by this one.
        m_wakeEvent.Set();
    }
    return 1;
}

int CThread::Event(CTask* task)
{
    if (IsCurrentThread())
    {
        FatalExit("Fatal exception CThread::CEvent",
                  "\n\tit is illegal for a thread to place an event on its own event stack!\n");
    }
    if (task == nullptr)
    {
        return 0;
    }

    bool running = false;
    unsigned errors = 0;
    {
        CMutexLock lock(m_lock);
        running = m_running;
        errors = m_errors;
    }
    if (!running && errors == 0)
    {
        WaitUntilRunning(2 * static_cast<unsigned>(m_idleTime.count()));
    }

    kernel::ThreadId threadId = 0;
    bool wrongType = false;
    {
        CMutexLock lock(m_lock);
        if (!m_running)
        {
            return 0;
        }
        m_errors &= ~(ThreadErrorWrongType | ThreadErrorInvalidEvent);
        if (m_type != CThreadType::TaskQueue && m_type != CThreadType::Undefined)
        {
            m_errors |= ThreadErrorWrongType | ThreadErrorInvalidEvent;
            m_state = CThreadState::Fault;
            wrongType = true;
        }
        else
        {
            m_type = CThreadType::TaskQueue;
            threadId = m_threadId.load();
        }
    }
    if (wrongType)
    {
        std::cerr
            << "Warning: invalid call to CEvent::Event(CTask *), thread type is not specialized\n";
        return 0;
    }

    // The task is marked queued before the worker can see it, so its running and completed
    // marks always come after.
    const CTaskStatus previousStatus = task->GetStatus();
    task->SetThreadId(threadId);
    task->SetStatus(CTaskStatus::Queued);
    bool pushed = false;
    {
        CMutexLock lock(m_lock);
        if (m_count + 1 >= m_capacity)
        {
            m_errors |= ThreadErrorStackFull;
        }
        else
        {
            m_errors &= ~ThreadErrorStackFull;
            m_stack[m_count++] = task;
            if (m_count + 1 >= m_capacity)
            {
                m_errors |= ThreadErrorStackNearlyFull;
            }
            pushed = true;
        }
    }
    if (!pushed)
    {
        task->SetStatus(previousStatus);
        return 0;
    }
    m_wakeEvent.Set();
    return 1;
}

int CThread::Stop()
{
    if (IsCurrentThread())
    {
        FatalExit("Fatal exception CThread::Stop",
                  "\n\tit is illegal for a thread to attempt to signal itself to stop!\n");
    }
    std::lock_guard control(m_controlLock);
    std::chrono::milliseconds stopTimeout{};
    {
        CMutexLock lock(m_lock);
        m_running = false;
        stopTimeout = m_stopTimeout;
    }
    m_wakeEvent.Set();
    if (!m_thread.IsHeld())
    {
        CMutexLock lock(m_lock);
        return m_state == CThreadState::Down ? 1 : 0;
    }
    if (m_down.Wait(stopTimeout) != kernel::WaitResult::Signalled)
    {
        return 0;
    }
    m_thread.Join();
    return 1;
}

bool CThread::IsCurrentThread() const
{
    // Only a live worker counts: once it has ended, the system may give its id to a new thread.
    const kernel::ThreadId worker = m_workerId.load();
    return worker != 0 && worker == kernel::CurrentThreadId();
}

int CThread::WaitUntilRunning(unsigned limit)
{
    const auto step = static_cast<unsigned>(m_idleTime.count());
    for (unsigned waited = 0; waited <= limit || limit == 0; waited += step)
    {
        if (IsRunning())
        {
            return 1;
        }
        kernel::Sleep(m_idleTime);
    }
    return 0;
}

void CThread::SetStopTimeout(std::chrono::milliseconds timeout)
{
    CMutexLock lock(m_lock);
    m_stopTimeout = timeout;
}

void CThread::SetStackSize(std::size_t bytes)
{
    CMutexLock lock(m_lock);
    m_stackSize = bytes;
}

void CThread::SetThreadType(CThreadType type)
{
    CMutexLock lock(m_lock);
    m_type = type;
}

bool CThread::IsRunning() const
{
    CMutexLock lock(m_lock);
    return m_running;
}

CThreadState CThread::GetState() const
{
    CMutexLock lock(m_lock);
    return m_state;
}

CThreadType CThread::GetType() const
{
    CMutexLock lock(m_lock);
    return m_type;
}

unsigned CThread::GetErrors() const
{
    CMutexLock lock(m_lock);
    return m_errors;
}

int CThread::GetTaskCount() const
{
    CMutexLock lock(m_lock);
    return m_count;
}

void CThread::ThreadRoutine(void* self)
{
    static_cast<CThread*>(self)->Run();
}

void CThread::Run()
{
    {
        CMutexLock lock(m_lock);
        const kernel::ThreadId self = kernel::CurrentThreadId();
        m_threadId.store(self);
        m_workerId.store(self);
        m_state = CThreadState::Waiting;
        m_running = true;
    }
    m_started.Set();

    for (;;)
    {
        const CThreadType type = GetType();
        if (type != CThreadType::Interval)
        {
            const int signalled = m_wakeEvent.Wait();
            m_wakeEvent.Reset();
            if (signalled == 0)
            {
                break;
            }
        }
        if (DispatchRound() == 0)
        {
            break;
        }
        if (type == CThreadType::Interval)
        {
            kernel::Sleep(m_idleTime);
        }
    }

    {
        CMutexLock lock(m_lock);
        m_state = CThreadState::Down;
        m_running = false;
        m_workerId.store(0);
    }
    m_down.Set();
}

int CThread::DispatchRound()
{
    {
        CMutexLock lock(m_lock);
        m_state = CThreadState::Busy;
        if (!m_running)
        {
            m_state = CThreadState::ShuttingDown;
            return 0;
        }
    }

    bool ranTask = false;
    for (;;)
    {
        CTask* task = nullptr;
        {
            CMutexLock lock(m_lock);
            if (m_count == 0)
            {
                if (!ranTask)
                {
                    break;
                }
                m_currentTask = nullptr;
                m_state = CThreadState::Waiting;
                return 1;
            }
            task = m_stack[--m_count];
            m_currentTask = task;
            m_errors &= ~(ThreadErrorStackFull | ThreadErrorStackNearlyFull);
        }
        ranTask = true;
        if (RunTask(task) == 0)
        {
            CMutexLock lock(m_lock);
            m_currentTask = nullptr;
            m_state = CThreadState::ShuttingDown;
            return 0;
        }
    }
    return RunWithoutTask();
}

int CThread::RunTask(CTask* task)
{
    return RunGuarded([this, task] { return OnTask(task); });
}

int CThread::RunWithoutTask()
{
    {
        CMutexLock lock(m_lock);
        // A task posted while the worker was busy leaves the wake event set; the wake-up that
        // follows finds the stack empty and is no reason for a task queue to end.
        if (m_type == CThreadType::TaskQueue)
        {
            m_state = CThreadState::Waiting;
            return 1;
        }
    }
    const int result = RunGuarded([this] { return OnTask(); });
    CMutexLock lock(m_lock);
    m_state = result != 0 ? CThreadState::Waiting : CThreadState::ShuttingDown;
    return result != 0 ? 1 : 0;
}

void CThread::SetFault(unsigned errors)
{
    CMutexLock lock(m_lock);
    m_errors |= errors;
    m_state = CThreadState::Fault;
}
