#pragma once
// The calls one window (or any object living on the GUI thread) posts to the GUI thread:
// those still queued when the group is destroyed are dropped, so none of them runs on an
// object that is gone. Create and destroy the group on the GUI thread, as a member of its
// owner; post from any thread.

#include "engine/GuiDispatcher.h"

#include <atomic>
#include <functional>
#include <memory>

class CGuiCallGroup
{
public:
    CGuiCallGroup() = default;
    ~CGuiCallGroup() { m_alive->store(false); }
    CGuiCallGroup(const CGuiCallGroup&) = delete;
    CGuiCallGroup& operator=(const CGuiCallGroup&) = delete;

    // As PostToGui; the call runs only while the group lives.
    bool Post(std::function<void()> call) const
    {
        if (!call)
            return false;
        return PostToGui(
            [alive = m_alive, call = std::move(call)]
            {
                if (alive->load())
                    call();
            });
    }

private:
    // Shared with the queued calls, which may outlive the group.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
