#include "controls/exTreeCtrlPopup.h"

#include "controls/exChoiceCtrl.h"
#include "controls/exTreeItemData.h"
#include "platform/gui/DisplayArea.h"

#include <algorithm>

#include <wx/settings.h>

wxDEFINE_EVENT(EVT_PROFILE_SELECTED, wxCommandEvent);

namespace
{

constexpr int MinPopupWidth = 248;
constexpr int MaxPopupHeight = 350;

} // namespace

exTreeCtrlPopup::exTreeCtrlPopup(exChoiceCtrl* owner) : m_owner(owner) {}

bool exTreeCtrlPopup::Create(wxWindow* parent)
{
    return wxTreeCtrl::Create(parent, wxID_ANY, wxPoint(0, 0), wxDefaultSize,
                              wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT |
                                  wxBORDER_SIMPLE,
                              wxDefaultValidator, "treeCtrl");
}

wxSize exTreeCtrlPopup::GetAdjustedSize(int minWidth, int, int maxHeight)
{
    // Wide enough for the longest name at its depth, but never wider than the screen.
    int width = std::max({minWidth, MinPopupWidth, WidestItemWidth(GetRootItem(), 0)});
    width = std::min(width, WorkAreaOf(m_owner).width);
    return wxSize(width, std::min(maxHeight, MaxPopupHeight));
}

int exTreeCtrlPopup::WidestItemWidth(const wxTreeItemId& parent, int depth) const
{
    if (!parent.IsOk())
        return 0;
    // Each level is indented once more, below a hidden root; the expand button, the margins
    // and a vertical scroll bar come on top of the name.
    const int extra = int(GetIndent()) * 2 + 8 + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    int widest = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
         child = GetNextChild(parent, cookie))
    {
        widest = std::max(widest,
                          depth * int(GetIndent()) + GetTextExtent(GetItemText(child)).x + extra);
        widest = std::max(widest, WidestItemWidth(child, depth + 1));
    }
    return widest;
}

wxTreeItemId exTreeCtrlPopup::FindItemByText(const wxTreeItemId& parent, const wxString& text) const
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
         child = GetNextChild(parent, cookie))
    {
        if (GetItemText(child) == text)
        {
            return child;
        }
        if (ItemHasChildren(child))
        {
            if (const wxTreeItemId found = FindItemByText(child, text); found.IsOk())
            {
                return found;
            }
        }
    }
    return wxTreeItemId();
}

void exTreeCtrlPopup::SetStringValue(const wxString& text)
{
    // The combo box hands its text back when the drop-down closes; when two items share that
    // label, the one chosen must stay current rather than the first of that name.
    if (m_currentItem.IsOk() && GetItemText(m_currentItem) == text)
    {
        return;
    }
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
    {
        return;
    }
    const wxTreeItemId found = FindItemByText(root, text);
    if (found.IsOk())
    {
        MakeCurrent(found);
    }
}

void exTreeCtrlPopup::MakeCurrent(const wxTreeItemId& item)
{
    m_currentItem = item;
    m_hotItem = item;
    SelectItem(item);
}

wxString exTreeCtrlPopup::GetStringValue() const
{
    return m_currentItem.IsOk() ? GetItemText(m_currentItem) : wxString();
}

int exTreeCtrlPopup::SelectByText(const wxString& text)
{
    SetStringValue(text);
    if (GetStringValue().empty())
    {
        return -1;
    }
    QueueSelected(m_currentItem);
    return 0;
}

int exTreeCtrlPopup::SelectByItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
    {
        return -1;
    }
    MakeCurrent(item);
    QueueSelected(item);
    return 0;
}

void exTreeCtrlPopup::QueueSelected(const wxTreeItemId& item)
{
    const auto* data = dynamic_cast<const exTreeItemData*>(GetItemData(item));
    auto* event = new wxCommandEvent(EVT_PROFILE_SELECTED, m_owner->GetId());
    event->SetEventObject(m_owner);
    event->SetClientData(data != nullptr ? data->m_entry : nullptr);
    wxQueueEvent(m_owner, event);
}

void exTreeCtrlPopup::OnMouseMove(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMLABEL) != 0)
    {
        SelectItem(item);
        m_hotItem = item;
    }
    event.Skip();
}

void exTreeCtrlPopup::OnMouseClick(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMLABEL) != 0)
    {
        Choose(item);
    }
    event.Skip();
}

void exTreeCtrlPopup::OnTreeKeyDown(wxTreeEvent& event)
{
    const int key = event.GetKeyCode();
    const wxTreeItemId item = GetSelection();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && item.IsOk())
    {
        // Enter on the highlighted item does what a click on its label does.
        Choose(item);
        return;
    }
    if (key == WXK_ESCAPE)
    {
        // Escape closes the drop-down and chooses nothing.
        Dismiss();
        return;
    }
    event.Skip();
}

void exTreeCtrlPopup::OnItemActivated(wxTreeEvent&)
{
    // The first click of a double-click has already acted on the item; the tree's own
    // toggling on the second would undo a category's opening.
}

void exTreeCtrlPopup::Choose(const wxTreeItemId& item)
{
    m_hotItem = item;
    const auto* data = dynamic_cast<const exTreeItemData*>(GetItemData(item));
    if (data == nullptr)
    {
        return;
    }
    if (data->m_kind == exTreeItemData::Profile)
    {
        if (item != m_currentItem)
        {
            m_currentItem = item;
            QueueSelected(item);
        }
        Dismiss();
    }
    else
    {
        Toggle(item);
    }
}

void exTreeCtrlPopup::OnDeleteItem(wxTreeEvent& event)
{
    if (event.GetItem() == m_currentItem)
    {
        m_currentItem = wxTreeItemId();
    }
    if (event.GetItem() == m_hotItem)
    {
        m_hotItem = wxTreeItemId();
    }
    event.Skip();
}

// The delete rows sit in the static table so that the deletions the base class makes while it
// is destroyed no longer reach this part of the object.
// clang-format off
wxBEGIN_EVENT_TABLE(exTreeCtrlPopup, wxTreeCtrl)
    EVT_MOTION(exTreeCtrlPopup::OnMouseMove)
    EVT_LEFT_DOWN(exTreeCtrlPopup::OnMouseClick)
    EVT_TREE_KEY_DOWN(wxID_ANY, exTreeCtrlPopup::OnTreeKeyDown)
    EVT_TREE_ITEM_ACTIVATED(wxID_ANY, exTreeCtrlPopup::OnItemActivated)
    EVT_TREE_DELETE_ITEM(wxID_ANY, exTreeCtrlPopup::OnDeleteItem)
wxEND_EVENT_TABLE()
