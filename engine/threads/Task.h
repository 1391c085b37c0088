#pragma once
// A unit of work posted to a CThread. Its status and the id of the thread it was posted to are
// read and written under the task's own mutex, never while the thread's mutex is held.

#include "engine/threads/MutexClass.h"
#include "platform/KernelServices.h"

enum class CTaskStatus : int
{
    New = 0,
    Queued = 1,
    Running = 2,
    Completed = 3,
};

class CTask
{
public:
    CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    // The task's body, run on the worker thread. Returning 0 makes the thread end its dispatch
    // round and leave; any other value lets it go on.
    virtual int Execute() = 0;
    virtual ~CTask();

    void SetStatus(CTaskStatus status);
    CTaskStatus GetStatus() const;
    void SetThreadId(kernel::ThreadId id);
    // The id of the thread the task was posted to, 0 until posted.
    kernel::ThreadId GetThreadId() const;

private:
    CTaskStatus m_status = CTaskStatus::New;
    kernel::ThreadId m_threadId = 0;
    mutable CMutexClass m_lock;
};
