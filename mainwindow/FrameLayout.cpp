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

// What a pane part sets that the layout as a whole depends on.
struct PaneFields
{
    wxString name;
    long direction = wxAUI_DOCK_LEFT; // the manager's values for a pane whose part names none
    long layer = 0;
    long row = 0;
    bool maximized = false;
};

// One pane's "name=value;..." fields, read as the manager reads them; the pane's name, with its
// escaped separators back in place, goes to fields.name.
bool IsLoadablePane(const wxString& part, PaneFields& fields)
{
    size_t begin = 0;
    for (;;)
    {
        const size_t end = std::min(part.find(';', begin), part.length());
        const wxString field = part.substr(begin, end - begin);
        begin = std::min(end + 1, part.length());
        wxString key = field.BeforeFirst('=').Lower();
        wxString value = field.AfterFirst('=');
        key.Trim(true).Trim(false);
        value.Trim(true).Trim(false);
        // The manager stops reading a pane at the first field without a name.
        if (key.empty())
            return true;

        bool ok = true;
        if (key == wxS("name"))
        {
            fields.name = value;
            fields.name.Replace("\a", "|");
            fields.name.Replace("\b", ";");
        }
        else if (key == wxS("caption"))
        {
        }
        else if (key == wxS("state"))
        {
            unsigned long state = 0;
            ok = !value.empty() && value.ToULong(&state) && state <= 0xFFFFFFFFul &&
                 (state & ~kLoadablePaneState) == 0;
            fields.maximized = ok && (state & wxAuiPaneInfo::optionMaximized) != 0;
        }
        else if (key == wxS("dir"))
            ok = IsDirection(value) && value.ToLong(&fields.direction);
        else if (key == wxS("layer"))
            ok = IsLayerOrRow(value) && value.ToLong(&fields.layer);
        else if (key == wxS("row"))
            ok = IsLayerOrRow(value) && value.ToLong(&fields.row);
        else if (key == wxS("pos"))
            ok = IsInteger(value, 0, kMaxPixels);
        else if (key == wxS("prop"))
            ok = IsInteger(value, 0, kMaxProportion);
        else if (key == wxS("bestw") || key == wxS("besth") || key == wxS("minw") ||
                 key == wxS("minh") || key == wxS("maxw") || key == wxS("maxh") ||
                 key == wxS("floatw") || key == wxS("floath"))
            ok = IsInteger(value, -1, kMaxPixels);
        else if (key == wxS("floatx") || key == wxS("floaty"))
            ok = IsInteger(value, -kMaxPixels, kMaxPixels);
        else
            ok = false; // a field the manager does not know, which it reports as a fault
        if (!ok)
            return false;
    }
}

struct DockKey
{
    long direction;
    long layer;
    long row;
    bool operator==(const DockKey&) const = default;
};

// The dock a "dock_size(direction,layer,row)=size" part sizes; the part is loadable.
DockKey DockOf(const wxString& part)
{
    const wxString inside = part.BeforeFirst('=').AfterFirst('(').BeforeLast(')');
    DockKey key{};
    inside.BeforeFirst(',').ToLong(&key.direction);
    inside.AfterFirst(',').BeforeFirst(',').ToLong(&key.layer);
    inside.AfterFirst(',').AfterFirst(',').ToLong(&key.row);
    return key;
}
} // namespace

wxString LoadableLayout(const wxString& layout, const std::vector<wxString>& paneNames)
{
    if (!layout.StartsWith("layout2|"))
        return wxString();
    // Escaped separators never divide panes or fields.
    wxString rest = layout.Mid(8);
    rest.Replace("\\|", "\a");
    rest.Replace("\\;", "\b");

    struct Part
    {
        wxString text;
        bool dock = false;
        PaneFields pane;
    };
    std::vector<Part> parts;
    // Each part is read once where it lies: a stored layout can repeat its parts many times over.
    for (size_t begin = 0; begin < rest.length();)
    {
        const size_t end = std::min(rest.find('|', begin), rest.length());
        Part part;
        part.text = rest.substr(begin, end - begin);
        begin = end + 1;
        part.text.Trim(true);
        // The manager stops reading at the first empty part.
        if (part.text.empty())
            break;
        part.dock = part.text.StartsWith(wxS("dock_size"));
        if (part.dock ? !IsLoadableDockSize(part.text) : !IsLoadablePane(part.text, part.pane))
            return wxString();
        parts.push_back(std::move(part));
    }

    // The manager sets a pane from each of its parts in turn, so the last one decides it.
    std::vector<size_t> lastOfPane(paneNames.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (parts[i].dock)
            continue;
        const auto named = std::find(paneNames.begin(), paneNames.end(), parts[i].pane.name);
        if (named != paneNames.end())
            lastOfPane[named - paneNames.begin()] = i;
    }
    std::vector<bool> kept(parts.size(), false);
    std::vector<DockKey> panesDocks;
    for (const size_t last : lastOfPane)
    {
        if (last == parts.size())
            return wxString();
        kept[last] = true;
        const PaneFields& pane = parts[last].pane;
        panesDocks.push_back({pane.direction, pane.layer, pane.row});
    }
    // Any maximized pane part, even of a pane the window does not have, makes the manager lay
    // out without sashes.
    const auto maximized =
        std::find_if(parts.begin(), parts.end(),
                     [](const Part& part) { return !part.dock && part.pane.maximized; });
    if (maximized != parts.end())
        kept[maximized - parts.begin()] = true;
    // A dock takes its size from the first part that names it; a dock no pane lies in goes at
    // the manager's next update.
    std::vector<DockKey> sized;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (!parts[i].dock)
            continue;
        const DockKey dock = DockOf(parts[i].text);
        if (std::find(panesDocks.begin(), panesDocks.end(), dock) != panesDocks.end() &&
            std::find(sized.begin(), sized.end(), dock) == sized.end())
        {
            sized.push_back(dock);
            kept[i] = true;
        }
    }

    wxString loadable = "layout2|";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (!kept[i])
            continue;
        wxString text = parts[i].text;
        text.Replace("\a", "\\|");
        text.Replace("\b", "\\;");
        loadable << text << '|';
    }
    return loadable;
}

wxString StatusTextFor(bool busy)
{
    return busy ? _("Converting...") : _("Ready");
}
