#pragma once
// Ending a filter's job where a failure can no longer be reported: after a probe, or when a
// chain is released.

#include "engine/interfaces/MMContract.h"

// Closes and resets the filter (null: nothing), swallowing whatever either call throws, so
// that a filter that failed halfway is still left closed for the next job and one filter's
// failure never keeps another from being closed.
void CloseQuietly(IMMFilter* filter);
