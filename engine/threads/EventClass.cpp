/*
 * Implements the single-waiter rule with one atomic thread id: Wait claims it by compare-and-swap
 * from 0, Reset hands it back, and Set only signals the kernel event without touching the
 * registration.
 */
#include "engine/threads/EventClass.h"

#include "platform/FatalBox.h"

CEventClass::CEventClass() = default;

CEventClass::~CEventClass() = default;

int CEventClass::Wait(std::optional<std::chrono::milliseconds> timeout)
{
    const kernel::ThreadId self = kernel::CurrentThreadId();
    kernel::ThreadId registered = 0;
    // A failed swap leaves the current holder in registered, which tells a second Wait by the same
    // thread apart from another thread already waiting.
    if (!m_waiter.compare_exchange_strong(registered, self))
    {
        if (registered == self)
        {
            FatalExit("Fatal exception CEventClass::Wait",
                      "\n\tinvalid Wait call, Wait can not be called more than once\n"
                      "\twithout a corresponding call to Reset!\n");
        }
        FatalExit("Fatal exception CEventClass::Wait",
                  "\n\tanother thread is already waiting on this event!\n");
    }
    return m_event.Wait(timeout) == kernel::WaitResult::Signalled ? 1 : 0;
}

void CEventClass::Reset()
{
    if (m_waiter.load() != kernel::CurrentThreadId())
    {
        FatalExit("Fatal exception CEventClass::Reset",
                  "\n\tunbalanced call to Reset, Reset must be called from\n"
                  "\n\tthe same Wait-Reset pair!\n");
    }
    m_waiter.store(0);
}

void CEventClass::Set()
{
    m_event.Set();
}
