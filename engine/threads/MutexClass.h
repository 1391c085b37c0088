#pragma once
// A non-recursive mutex that knows its owner, so that misuse ends the program instead of
// deadlocking or silently releasing another thread's lock.

#include "platform/KernelServices.h"

#include <atomic>

class CMutexClass
{
public:
    CMutexClass();
    CMutexClass(const CMutexClass&) = delete;
    CMutexClass& operator=(const CMutexClass&) = delete;
    // Waits until no other thread holds the mutex.
    ~CMutexClass();

    // Fatal when the caller already owns the mutex.
    void Lock();
    // Fatal unless the caller owns the mutex.
    void Unlock();

    bool IsCreated() const { return m_created; }
    // The id of the owning thread, 0 when free.
    kernel::ThreadId GetOwner() const { return m_owner.load(); }

private:
    kernel::Mutex m_mutex;
    std::atomic<kernel::ThreadId> m_owner{0};
    // The standard library's mutex cannot fail to be created; the flag stays for callers.
    bool m_created = true;
};
