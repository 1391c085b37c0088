#pragma once
// Holds a start open on its thread: installed as the run controller's hook before the list's
// start, it keeps the start/stop thread there (the converter holds the set, the list has not
// been asked) until the test releases it.

#include "mainwindow/RunController.h"

#include <atomic>
#include <future>
#include <thread>

namespace qvtest
{
class StartGate
{
public:
    StartGate() = default;
    // Releases a start still held, so no thread is left waiting.
    ~StartGate() { Release(); }
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    void Install(CRunController& run)
    {
        run.SetBeforeListStart(
            [this]
            {
                m_entered = true;
                m_released.wait();
            });
    }
    bool Entered() const { return m_entered; }
    // Waits until the start's thread is held, without giving the GUI thread a turn.
    void WaitUntilEntered() const
    {
        while (!m_entered)
            std::this_thread::yield();
    }
    void Release()
    {
        if (!m_done.exchange(true))
            m_release.set_value();
    }

private:
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_done{false};
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};
} // namespace qvtest
