#pragma once
// The first-in, first-out queue of calls behind the GUI dispatchers: any thread appends, one
// thread (the GUI thread) runs the calls, oldest first and one at a time. A call that runs a
// nested event loop (a modal box, say) holds the calls after it until it returns, so no call
// starts before the one posted ahead of it has ended.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CGuiCallQueue
{
public:
    using Clock = std::chrono::steady_clock;

    CGuiCallQueue() = default;
    CGuiCallQueue(const CGuiCallQueue&) = delete;
    CGuiCallQueue& operator=(const CGuiCallQueue&) = delete;

    // Appends the call; false when the queue is closed (the call is dropped). wake is set when
    // the queue needs a RunQueued that nobody has asked for yet; the poster then arranges one.
    bool Push(std::function<void()> call, bool& wake);
    // Runs queued calls on the calling thread until the queue is empty, calls posted meanwhile
    // included, or until stop (checked after each call) says so. Inside one of the queue's own
    // calls it runs nothing. Returns how many calls ran. A call's exception passes through,
    // leaving the calls after it queued (see ArmWake).
    size_t RunQueued(const std::function<bool()>& stop = {});
    // True when calls wait and no RunQueued has been asked for: the caller then asks for one.
    bool ArmWake();
    // Waits until a call is queued, the queue is closed or the deadline passes; true when a
    // call waits.
    bool WaitForCalls(Clock::time_point deadline);
    // Drops every queued call unrun and refuses later ones. The dropped calls are destroyed on
    // the calling thread.
    void Close();
    size_t Size() const;
    // True inside one of the queue's calls on the thread that runs them.
    bool IsRunningOnThisThread() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_calls;
    bool m_wakePending = false;
    bool m_running = false;
    std::thread::id m_runner;
    bool m_closed = false;
};
