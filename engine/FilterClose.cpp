/*
 * Best-effort shutdown of one filter, used where errors cannot be reported.
 */
#include "engine/FilterClose.h"

void CloseQuietly(IMMFilter* filter)
{
    if (!filter)
        return;
    try
    {
        filter->Close();
    }
    catch (...)
    {
    }
    try
    {
        filter->Reset();
    }
    catch (...)
    {
    }
}
