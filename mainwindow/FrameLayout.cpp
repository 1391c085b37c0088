#include "mainwindow/FrameLayout.h"

#include <algorithm>
#include <wx/aui/framemanager.h>
#include <wx/translation.h>

int PlayerPaneProportion(int outerHeight)
{
    if (outerHeight > 768)
        return 38000;
    if (outerHeight > 600)
        return 58000;
    return 100000;
}

namespace
{
// The state bits a pane of ours can carry: how it docks, floats, shows and is decorated, and the
// hidden state the manager keeps while another pane is maximized. Not a pane that is destroyed
// when closed (the window keeps its panels), a tool bar, a fixed-pixel dock or the manager's
// own mark of a pane being dragged.
constexpr unsigned long kLoadablePaneState =
    wxAuiPaneInfo::optionFloating | wxAuiPaneInfo::optionHidden |
    wxAuiPaneInfo::optionLeftDockable | wxAuiPaneInfo::optionRightDockable |
    wxAuiPaneInfo::optionTopDockable | wxAuiPaneInfo::optionBottomDockable |
    wxAuiPaneInfo::optionFloatable | wxAuiPaneInfo::optionMovable | wxAuiPaneInfo::optionResizable |
    wxAuiPaneInfo::optionPaneBorder | wxAuiPaneInfo::optionCaption | wxAuiPaneInfo::optionGripper |
    wxAuiPaneInfo::optionActive | wxAuiPaneInfo::optionGripperTop | wxAuiPaneInfo::optionMaximized |
    wxAuiPaneInfo::buttonClose | wxAuiPaneInfo::buttonMaximize | wxAuiPaneInfo::savedHiddenState;

// Sizes and places in pixels: what a screen can show, or -1 for "not set" where the manager
// knows that value.
constexpr long kMaxPixels = 32767;
constexpr long kMaxProportion = 10000000;

bool IsInteger(const wxString& text, long low, long high)
{
    long value = 0;
    return !text.empty() && text.ToLong(&value) && value >= low && value <= high;
}

bool IsLayerOrRow(const wxString& text)
{
    return IsInteger(text, 0, kLayoutMaxLayerOrRow);
}

bool IsDirection(const wxString& text)
{
    return IsInteger(text, wxAUI_DOCK_NONE, wxAUI_DOCK_CENTER);
}

// "dock_size(direction,layer,row)=size", read as the manager reads it.
bool IsLoadableDockSize(const wxString& part)
{
    const wxString key = part.BeforeFirst('=');
    const wxString inside = key.AfterFirst('(').BeforeLast(')');
    const wxString direction = inside.BeforeFirst(',');
    const wxString layer = inside.AfterFirst(',').BeforeFirst(',');
    const wxString row = inside.AfterFirst(',').AfterFirst(',');
    return key.StartsWith("dock_size(") && key.EndsWith(")") && IsDirection(direction) &&
           IsLayerOrRow(layer) && IsLayerOrRow(row) &&
           IsInteger(part.AfterFirst('='), 0, kMaxPixels);
}

// One pane's "name=value;..." fields, read as the manager reads them; the pane's name, with its
// escaped separators back in place, goes to name.
bool IsLoadablePane(const wxString& part, wxString& name)
{
    wxString rest = part;
    for (;;)
    {
        const wxString field = rest.BeforeFirst(';');
        rest = rest.AfterFirst(';');
        wxString key = field.BeforeFirst('=').Lower();
        wxString value = field.AfterFirst('=');
        key.Trim(true).Trim(false);
        value.Trim(true).Trim(false);
        // The manager stops reading a pane at the first field without a name.
        if (key.empty())
            return true;

        bool ok = true;
        if (key == "name")
        {
            name = value;
            name.Replace("\a", "|");
            name.Replace("\b", ";");
        }
        else if (key == "caption")
        {
        }
        else if (key == "state")
        {
            unsigned long state = 0;
            ok = !value.empty() && value.ToULong(&state) && state <= 0xFFFFFFFFul &&
                 (state & ~kLoadablePaneState) == 0;
        }
        else if (key == "dir")
            ok = IsDirection(value);
        else if (key == "layer" || key == "row")
            ok = IsLayerOrRow(value);
        else if (key == "pos")
            ok = IsInteger(value, 0, kMaxPixels);
        else if (key == "prop")
            ok = IsInteger(value, 0, kMaxProportion);
        else if (key == "bestw" || key == "besth" || key == "minw" || key == "minh" ||
                 key == "maxw" || key == "maxh" || key == "floatw" || key == "floath")
            ok = IsInteger(value, -1, kMaxPixels);
        else if (key == "floatx" || key == "floaty")
            ok = IsInteger(value, -kMaxPixels, kMaxPixels);
        else
            ok = false; // a field the manager does not know, which it reports as a fault
        if (!ok)
            return false;
    }
}
} // namespace

bool IsLayoutForPanes(const wxString& layout, const std::vector<wxString>& paneNames)
{
    if (!layout.StartsWith("layout2|"))
        return false;
    // Escaped separators never divide panes or fields.
    wxString rest = layout.Mid(8);
    rest.Replace("\\|", "\a");
    rest.Replace("\\;", "\b");

    std::vector<wxString> named;
    for (;;)
    {
        wxString part = rest.BeforeFirst('|');
        rest = rest.AfterFirst('|');
        part.Trim(true);
        // The manager stops reading at the first empty part.
        if (part.empty())
            break;
        if (part.Left(9) == "dock_size")
        {
            if (!IsLoadableDockSize(part))
                return false;
            continue;
        }
        wxString name;
        if (!IsLoadablePane(part, name))
            return false;
        named.push_back(name);
    }
    for (const wxString& name : paneNames)
    {
        if (std::find(named.begin(), named.end(), name) == named.end())
            return false;
    }
    return true;
}

wxString StatusTextFor(bool busy)
{
    return busy ? _("Converting...") : _("Ready");
}
