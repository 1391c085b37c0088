#include "engine/GuiDispatcher.h"

#include <mutex>
#include <utility>

namespace
{
// Held for each post, so that removing a dispatcher waits for posts already under way. A post
// only appends to a queue, so posters hardly ever wait for one another.
std::mutex g_lock;
IGuiDispatcher* g_dispatcher = nullptr;
} // namespace

bool PostToGui(std::function<void()> call)
{
    std::lock_guard lock(g_lock);
    if (!g_dispatcher || !call)
        return false;
    return g_dispatcher->Post(std::move(call));
}

IGuiDispatcher* SetGuiDispatcher(IGuiDispatcher* dispatcher)
{
    std::lock_guard lock(g_lock);
    return std::exchange(g_dispatcher, dispatcher);
}
