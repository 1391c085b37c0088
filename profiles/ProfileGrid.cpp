#include "profiles/ProfileGrid.h"

namespace
{
constexpr long kStyle = wxPG_BOLD_MODIFIED | wxPG_SPLITTER_AUTO_CENTER | wxPG_TOOLTIPS |
                        wxPG_DESCRIPTION | wxTAB_TRAVERSAL | wxBORDER_NONE;
// Room for the box's texts beside its margins, and for one row above the box.
constexpr int kMinWidthForDescription = 16;
constexpr int kMinHeightForDescription = 2 * kProfileDescBoxHeight;
} // namespace

CProfileGrid::CProfileGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPropertyGridManager(parent, id, pos, size, kStyle & ~wxPG_DESCRIPTION)
{
    SetExtraStyle(wxPG_EX_NATIVE_DOUBLE_BUFFERING);
    // Created at the size it was given, the grid has had no size event to lay out at.
    wxSizeEvent sized(GetSize(), GetId());
    OnResize(sized);
    if (!AddDescriptionWhenItFits())
        Bind(wxEVT_SIZE, &CProfileGrid::OnSizeBeforeDescription, this);
}

void CProfileGrid::OnSizeBeforeDescription(wxSizeEvent& event)
{
    // The grid's own layout first, so the box is placed at the size it now has.
    OnResize(event);
    if (AddDescriptionWhenItFits())
        Unbind(wxEVT_SIZE, &CProfileGrid::OnSizeBeforeDescription, this);
}

bool CProfileGrid::AddDescriptionWhenItFits()
{
    const wxSize client = GetClientSize();
    if (client.x < kMinWidthForDescription || client.y < kMinHeightForDescription)
        return false;
    SetWindowStyleFlag(GetWindowStyleFlag() | wxPG_DESCRIPTION);
    SetDescBoxHeight(kProfileDescBoxHeight);
    return true;
}
