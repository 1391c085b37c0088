#pragma once
// Input for tests of drop-downs. An open drop-down grabs the pointer and the keyboard, so the
// release of a click or key that opens or closes it may reach no window of ours; these helpers
// send the input without waiting for that release, and the caller waits for the state it
// expects instead.

#include "tests/support/WxTest.h"

#include <wx/uiaction.h>

namespace qvtest
{

inline bool SendClick(wxWindow* window, const wxPoint& clientPoint)
{
    if (!MoveMouseTo(window, clientPoint))
        return false;
    wxUIActionSimulator sim;
    const bool sent = sim.MouseClick();
    ProcessPending();
    return sent;
}

inline bool SendKey(int keyCode, int modifiers = wxMOD_NONE)
{
    wxUIActionSimulator sim;
    const bool sent = sim.Char(keyCode, modifiers);
    ProcessPending();
    return sent;
}

} // namespace qvtest
