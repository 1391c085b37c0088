#pragma once
// Recorders for what the engine reports: message boxes through the user-message port, and
// the converter's and the player's listener calls, each with a wait for the next call.

#include "engine/UserMessages.h"
#include "engine/interfaces/MMContract.h"
#include "tests/support/MessageRecorder.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest
{
class ConvertRecorder final : public IMMConverterListener
{
public:
    // The hooks run first, so a waiter sees a call only once its hook is done.
    void OnConvertStarted() override
    {
        if (onStarted)
            onStarted();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_started;
        }
        m_changed.notify_all();
    }
    void OnConvertFinished(int result) override
    {
        if (onFinished)
            onFinished(result);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.push_back(result);
        }
        m_changed.notify_all();
    }

    // Waits until at least count results have come; false after the time-out.
    bool WaitFinished(size_t count, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_finished.size() >= count; });
    }
    std::vector<int> Finished() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }
    int Started() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished.clear();
        m_started = 0;
    }

    // Set before the converter runs; called on the notifying thread.
    std::function<void()> onStarted;
    std::function<void(int)> onFinished;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    std::vector<int> m_finished;
};

class PlayerRecorder final : public IMMPlayerListener
{
public:
    void OnPlayerEvent(MediaFileInfo* file) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(file);
        }
        m_changed.notify_all();
    }
    bool WaitEvents(size_t count, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
    }
    std::vector<MediaFileInfo*> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<MediaFileInfo*> m_events;
};
} // namespace qvtest
