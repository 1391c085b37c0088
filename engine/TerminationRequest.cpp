/*
 * One process-wide atomic flag, set once and read from any thread without a lock.
 */
#include "engine/TerminationRequest.h"

#include <atomic>

namespace
{
std::atomic<bool> g_requested{false};
} // namespace

void RequestTermination()
{
    g_requested.store(true);
}

bool TerminationRequested()
{
    return g_requested.load();
}
