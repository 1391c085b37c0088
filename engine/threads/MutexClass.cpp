/*
 * The owner id sits in an atomic beside the kernel mutex; it is stored only after the lock is
 * taken and cleared just before release, so a thread that reads its own id is the holder.
 */
#include "engine/threads/MutexClass.h"

#include "platform/FatalBox.h"

CMutexClass::CMutexClass() = default;

CMutexClass::~CMutexClass()
{
    // A mutex destroyed by its own holder is released here, because locking a non-recursive mutex
    // again would deadlock.
    if (m_owner.load() == kernel::CurrentThreadId())
    {
        m_owner.store(0);
        m_mutex.unlock();
        return;
    }
    // Taking the mutex once makes sure no other thread is still inside it.
    m_mutex.lock();
    m_mutex.unlock();
}

void CMutexClass::Lock()
{
    const kernel::ThreadId self = kernel::CurrentThreadId();
    if (m_owner.load() == self)
    {
        FatalExit("Fatal exception CMutexClass::Lock",
                  "\n\tthe same thread can not acquire a mutex twice!\n");
    }
    m_mutex.lock();
    m_owner.store(self);
}

void CMutexClass::Unlock()
{
    if (m_owner.load() != kernel::CurrentThreadId())
    {
        FatalExit("Fatal exception CMutexClass::Unlock",
                  "\n\tonly the thread that acquires a mutex can release it!");
    }
    m_owner.store(0);
    m_mutex.unlock();
}
