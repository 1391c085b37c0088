#pragma once
// The profile chooser: a read-only combo box whose drop-down is a tree of encoding-profile
// categories and profiles (exTreeCtrlPopup). Its owner fills the tree and preselects a profile
// with SelectByText; choices arrive as EVT_PROFILE_SELECTED.

#include <wx/combo.h>

class exTreeCtrlPopup;

class exChoiceCtrl : public wxComboCtrl
{
public:
    // A bare control for the class factory: no window and no drop-down.
    exChoiceCtrl() = default;
    exChoiceCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxString& name);

    // The drop-down tree.
    exTreeCtrlPopup* GetTreePopup();

private:
    wxDECLARE_DYNAMIC_CLASS(exChoiceCtrl);
};
