/*
 * Each accessor holds the task's own mutex for one field, so status and thread id can be read from
 * any thread while the worker updates them.
 */
#include "engine/threads/Task.h"

#include "engine/threads/MutexLock.h"

CTask::CTask() = default;

CTask::~CTask() = default;

void CTask::SetStatus(CTaskStatus status)
{
    CMutexLock lock(m_lock);
    m_status = status;
}

CTaskStatus CTask::GetStatus() const
{
    CMutexLock lock(m_lock);
    return m_status;
}

void CTask::SetThreadId(kernel::ThreadId id)
{
    CMutexLock lock(m_lock);
    m_threadId = id;
}

kernel::ThreadId CTask::GetThreadId() const
{
    CMutexLock lock(m_lock);
    return m_threadId;
}
