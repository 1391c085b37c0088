#pragma once
// Holds a CMutexClass locked for the length of a block.

#include "engine/threads/MutexClass.h"

class CMutexLock
{
public:
    explicit CMutexLock(CMutexClass* mutex) : m_mutex(mutex) { m_mutex->Lock(); }
    explicit CMutexLock(CMutexClass& mutex) : CMutexLock(&mutex) {}
    ~CMutexLock() { m_mutex->Unlock(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    CMutexClass* m_mutex;
};
