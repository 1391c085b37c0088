#pragma once
// The property grid the output settings show a profile in: bold modified values, a centred
// splitter, tool tips and a description box kProfileDescBoxHeight pixels high under the rows.
//
// wx's grid lays its description box out at its first size event before it knows its own
// width, handing the box's texts a negative width (a GTK critical at every start); the box is
// therefore added only once the grid has laid itself out at a size that holds it.

#include <wx/propgrid/manager.h>

inline constexpr int kProfileDescBoxHeight = 40;

class CProfileGrid : public wxPropertyGridManager
{
public:
    CProfileGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

private:
    void OnSizeBeforeDescription(wxSizeEvent& event);
    // Adds the description box when the grid is large enough for it; true once it has one.
    bool AddDescriptionWhenItFits();
};
