/*
 * Maps a window or point to its display's client area, using display 0 when wx reports
 * wxNOT_FOUND.
 */
#include "platform/gui/DisplayArea.h"

#include <wx/display.h>

namespace
{
wxRect WorkAreaOfDisplay(int display)
{
    return wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
}
} // namespace

wxRect WorkAreaOf(const wxWindow* window)
{
    return WorkAreaOfDisplay(window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND);
}

wxRect WorkAreaAt(const wxPoint& point)
{
    return WorkAreaOfDisplay(wxDisplay::GetFromPoint(point));
}
