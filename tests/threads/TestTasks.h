#pragma once
// Helpers for driving worker threads from tests without sleeping.

#include "engine/threads/Task.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

// Counts down to zero once; waiting threads are released at zero. Counting down notifies under
// the lock, so a released waiter may destroy the latch at once.
class Latch
{
public:
    explicit Latch(int count = 1) : m_count(count) {}

    void CountDown()
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0 && --m_count == 0)
        {
            m_zero.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_zero.wait(lock, [this] { return m_count == 0; });
    }
    // False when the count did not reach zero in time: the worker is stuck or gone.
    bool WaitFor(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_zero.wait_for(lock, timeout, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    int m_count;
};

class FunctionTask : public CTask
{
public:
    explicit FunctionTask(std::function<int()> body) : m_body(std::move(body)) {}
    int Execute() override { return m_body(); }

private:
    std::function<int()> m_body;
};
