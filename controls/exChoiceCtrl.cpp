#include "controls/exChoiceCtrl.h"

#include "controls/exTreeCtrlPopup.h"

wxIMPLEMENT_DYNAMIC_CLASS(exChoiceCtrl, wxComboCtrl);

exChoiceCtrl::exChoiceCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                           const wxString& name)
    : wxComboCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, wxCB_READONLY,
                  wxDefaultValidator, name)
{
    UseAltPopupWindow();
    // The combo box owns the drop-down from here on and destroys it with itself.
    SetPopupControl(new exTreeCtrlPopup(this));
    // A read-only combo box has no text field to take the focus, and installing the drop-down
    // leaves the control itself unable to take it: without this the keyboard (Tab, F4,
    // Alt+Down) never reaches the chooser.
    SetCanFocus(true);
}

exTreeCtrlPopup* exChoiceCtrl::GetTreePopup()
{
    return dynamic_cast<exTreeCtrlPopup*>(GetPopupControl());
}
