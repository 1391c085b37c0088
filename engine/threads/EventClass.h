#pragma once
// An auto-reset event with one registered waiter: Wait registers the caller, Reset clears the
// registration, and each misuse of that pairing ends the program.

#include "platform/KernelServices.h"

#include <atomic>
#include <chrono>
#include <optional>

class CEventClass
{
public:
    CEventClass();
    CEventClass(const CEventClass&) = delete;
    CEventClass& operator=(const CEventClass&) = delete;
    ~CEventClass();

    // Registers the caller and waits, without limit unless a time-out is given. Returns 1 when
    // the event was signalled, 0 when the wait failed or timed out; the caller stays registered
    // until its Reset either way. Fatal when the caller is already registered (a second Wait
    // without Reset) or another thread is.
    int Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Clears the registration; fatal unless the caller is the registered waiter. The event
    // itself was already cleared by the satisfied wait.
    void Reset();
    void Set();

    bool IsCreated() const { return m_created; }
    // The registered waiter's id, 0 when none.
    kernel::ThreadId GetWaiter() const { return m_waiter.load(); }

private:
    std::atomic<kernel::ThreadId> m_waiter{0};
    kernel::Event m_event{kernel::ResetMode::Automatic};
    // The standard library's event parts cannot fail to be created; the flag stays for callers.
    bool m_created = true;
};
