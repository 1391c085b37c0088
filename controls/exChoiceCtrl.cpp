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
}

exTreeCtrlPopup* exChoiceCtrl::GetTreePopup()
{
    return dynamic_cast<exTreeCtrlPopup*>(GetPopupControl());
}
