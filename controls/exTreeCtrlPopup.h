#pragma once
// The profile chooser's drop-down: a tree of profile categories with their profiles. Moving
// the mouse over a label highlights it; a click (or Enter) on a profile chooses it and closes
// the drop-down, on a category opens or closes the category. Choosing queues
// EVT_PROFILE_SELECTED to the combo box with the chosen CProfileEntry as client data.

#include <wx/combo.h>
#include <wx/event.h>
#include <wx/treectrl.h>

class exChoiceCtrl;

// Queued to the combo box (its identifier, the combo box as event object) when a profile or,
// through SelectByText, a category is chosen; client data: the CProfileEntry, null for a
// category.
wxDECLARE_EVENT(EVT_PROFILE_SELECTED, wxCommandEvent);

class exTreeCtrlPopup : public wxTreeCtrl, public wxComboPopup
{
public:
    explicit exTreeCtrlPopup(exChoiceCtrl* owner);

    bool Create(wxWindow* parent) override;
    wxWindow* GetControl() override { return this; }
    // Makes the first item with this label (depth first) the current one; the current item
    // stays when it already carries the label, or when nothing matches.
    void SetStringValue(const wxString& text) override;
    // The current item's label, empty when none.
    wxString GetStringValue() const override;
    // At least 248 pixels wide and at most 350 high.
    wxSize GetAdjustedSize(int minWidth, int prefHeight, int maxHeight) override;
    // The width that shows the longest name below the item whole, at its depth.
    int WidestItemWidth(const wxTreeItemId& parent, int depth) const;

    // The first item below parent (parent itself excluded), depth first, whose label equals
    // text exactly.
    wxTreeItemId FindItemByText(const wxTreeItemId& parent, const wxString& text) const;
    // Makes the item with this label current and queues EVT_PROFILE_SELECTED for the current
    // item: 0, or -1 (nothing queued) when no item is current afterwards.
    int SelectByText(const wxString& text);
    // The same for this very item, when several items share its label: 0, or -1 (nothing
    // queued) when the item is not valid.
    int SelectByItem(const wxTreeItemId& item);

    wxTreeItemId GetCurrentItem() const { return m_currentItem; }
    wxTreeItemId GetHotItem() const { return m_hotItem; }

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseClick(wxMouseEvent& event);
    void OnTreeKeyDown(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnDeleteItem(wxTreeEvent& event);
    // What a click on the item's label does.
    void Choose(const wxTreeItemId& item);
    // The item becomes current, highlighted and selected.
    void MakeCurrent(const wxTreeItemId& item);
    void QueueSelected(const wxTreeItemId& item);

    wxTreeItemId m_currentItem;
    wxTreeItemId m_hotItem;
    exChoiceCtrl* m_owner;

    wxDECLARE_EVENT_TABLE();
};
