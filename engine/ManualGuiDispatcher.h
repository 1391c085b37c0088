#pragma once
// A GUI dispatcher that the owning thread pumps itself: calls run when that thread calls Pump
// or PumpUntil, in the order they were posted. Tests use it in place of the event loop, and
// the command-line tools make their main thread the "GUI thread" with it.

#include "engine/GuiCallQueue.h"
#include "engine/GuiDispatcher.h"

#include <chrono>
#include <cstddef>
#include <functional>

class CManualGuiDispatcher final : public IGuiDispatcher
{
public:
    CManualGuiDispatcher() = default;
    // Drops the calls not yet run.
    ~CManualGuiDispatcher() override = default;
    CManualGuiDispatcher(const CManualGuiDispatcher&) = delete;
    CManualGuiDispatcher& operator=(const CManualGuiDispatcher&) = delete;

    bool Post(std::function<void()> call) override;

    // Runs the queued calls on the calling thread, those posted meanwhile included, until none
    // is left; returns how many ran. From inside one of its own calls it runs nothing.
    size_t Pump();
    // Runs calls as they are posted until done() holds (checked first and after each call);
    // false when the deadline passed first, the dispatcher was closed, or it was called from
    // inside one of its own calls. Only the owning thread pumps.
    bool PumpUntil(const std::function<bool()>& done, CGuiCallQueue::Clock::time_point deadline);
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        return PumpUntil(done, CGuiCallQueue::Clock::now() + timeout);
    }
    // Drops what is queued and every later post, as a program's dispatcher does at shut-down.
    void Close();
    size_t Pending() const;

private:
    CGuiCallQueue m_queue;
};
