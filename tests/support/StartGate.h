#pragma once
// Holds a start open on its thread: given to the run controller as the step before the list's
// start, it keeps the start/stop thread there (the converter holds the set, the list has not
// been asked) until the test releases it.

#include "mainwindow/shared/RunController.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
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

    // The step that holds a start; it stays safe to call after the gate has gone.
    std::function<void()> Hold() const
    {
        return [state = m_state]
        {
            state->entered = true;
            state->released.wait();
        };
    }
    // The run's start steps with nothing but the hold.
    RunStartSteps Steps() const { return RunStartSteps{{}, Hold()}; }

    bool Entered() const { return m_state->entered; }
    // Waits until the start's thread is held, without giving the GUI thread a turn.
    void WaitUntilEntered() const
    {
        while (!m_state->entered)
            std::this_thread::yield();
    }
    void Release()
    {
        if (!m_state->done.exchange(true))
            m_state->release.set_value();
    }

private:
    struct State
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> done{false};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
} // namespace qvtest
