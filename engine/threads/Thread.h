#pragma once
// A worker thread that runs the CTask objects posted to it, last posted first. Any other thread
// may post tasks to it, start it and stop it; the worker itself may not, and trying ends the
// program. Stopping is cooperative: a running task is never interrupted.
//
// A class that overrides OnTask must stop the thread in its own destructor, because the worker
// may still call OnTask while the base destructor runs.
//
// Warnings and failures the library meets are written to the standard error stream.

#include "engine/threads/EventClass.h"
#include "engine/threads/MutexClass.h"
#include "platform/KernelServices.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

class CTask;

enum class CThreadState : int
{
    Busy = 0,
    Waiting = 1,
    Down = 2,
    ShuttingDown = 3,
    Fault = 4,
};

enum class CThreadType : int
{
    // Runs posted tasks; set by the first Event.
    TaskQueue = 0,
    // Waits for the wake event, then calls OnTask().
    EventDriven = 1,
    // Calls OnTask() every idle time without waiting.
    Interval = 2,
    Undefined = 3,
};

enum CThreadError : unsigned
{
    ThreadErrorMutexCreation = 0x1,
    ThreadErrorEventCreation = 0x2,
    ThreadErrorThreadCreation = 0x4,
    // 0x10 and 0x40 are set together by an Event on a thread of the wrong type.
    ThreadErrorWrongType = 0x10,
    ThreadErrorStackAllocation = 0x20,
    ThreadErrorInvalidEvent = 0x40,
    ThreadErrorStackFull = 0x80,
    ThreadErrorStackNearlyFull = 0x200,
};

class CThread
{
public:
    // Constructed down and of undefined type, and started at once.
    CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The body of a thread woken without a task; non-zero keeps it going.
    virtual int OnTask();
    // Runs one posted CTask and returns its Execute result. A task that throws counts as
    // completed and lets the thread go on.
    virtual int OnTask(void* task);
    // Stops a worker that still exists; fatal when it does not stop in time.
    virtual ~CThread();

    // Returns 1 once the worker runs (also when it already did), 0 when it could not be created
    // or a worker asked to stop earlier has not ended within the stop time-out.
    int Start();
    // Posts a task; 1 when posted, 0 when refused (null task, thread not running, wrong type,
    // full task stack).
    int Event(CTask* task);
    // Asks the worker to leave after its current round and waits up to the stop time-out:
    // 1 once it is down, 0 when it is still busy.
    int Stop();
    bool IsCurrentThread() const;
    // Checks the running flag every idle time until it is set (1) or more than limit
    // milliseconds have gone by (0); a limit of 0 waits without end.
    int WaitUntilRunning(unsigned limit);

    void SetStopTimeout(std::chrono::milliseconds timeout);
    // Stack size for the next start; 0 is the system default.
    void SetStackSize(std::size_t bytes);
    // Takes effect from the worker's next wake-up.
    void SetThreadType(CThreadType type);

    bool IsRunning() const;
    CThreadState GetState() const;
    CThreadType GetType() const;
    unsigned GetErrors() const;
    int GetTaskCount() const;
    // The worker's id, 0 before the first start.
    kernel::ThreadId GetId() const { return m_threadId.load(); }

    static constexpr int StackCapacity = 100;

private:
    static void ThreadRoutine(void* self);
    void Run();
    int DispatchRound();
    int RunTask(CTask* task);
    int RunWithoutTask();
    void SetFault(unsigned errors);

    CEventClass m_wakeEvent;
    std::chrono::milliseconds m_stopTimeout{std::chrono::seconds(30)};
    bool m_running = false;
    kernel::Thread m_thread;
    std::atomic<kernel::ThreadId> m_threadId{0};
    // The worker's id while its routine runs, else 0.
    std::atomic<kernel::ThreadId> m_workerId{0};
    std::unique_ptr<CTask*[]> m_stack;
    const int m_capacity = StackCapacity;
    int m_count = 0;
    CTask* m_currentTask = nullptr;
    CThreadState m_state = CThreadState::Down;
    const std::chrono::milliseconds m_idleTime{100};
    CThreadType m_type = CThreadType::Undefined;
    std::size_t m_stackSize = 0;
    unsigned m_errors = 0;
    mutable CMutexClass m_lock;

    // Serialises Start, Stop and destruction, which share the worker's handle.
    kernel::Mutex m_controlLock;
    // Set by the worker once its routine runs.
    kernel::Event m_started{kernel::ResetMode::Automatic};
    // Set by the worker when its routine has ended; cleared before each start.
    kernel::Event m_down{kernel::ResetMode::Manual};
};
