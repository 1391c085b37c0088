#pragma once
// The work area (the display less its panels) a window or a point belongs to.

#include <wx/gdicmn.h>

class wxWindow;

// The work area of the display the window is on; display 0's for no window or one on none.
wxRect WorkAreaOf(const wxWindow* window);

// The work area of the display the point lies on; display 0's for a point on none.
wxRect WorkAreaAt(const wxPoint& point);
