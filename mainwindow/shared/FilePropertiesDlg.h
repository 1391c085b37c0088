#pragma once
// A file's or folder's properties in a small window of its own: name, folder, type, size and
// dates. Shown without a modal loop; it destroys itself when closed. The first one open stands
// centred on its parent, each further one a step down and right of the one opened before it,
// so the properties of several files never hide each other.

#include "mainwindow/shared/FileFacts.h"

#include <wx/dialog.h>

class wxTextCtrl;

class CFilePropertiesDlg : public wxDialog
{
public:
    CFilePropertiesDlg(wxWindow* parent, const FileFacts& facts);

    // The shown value of a row by its label ("Name:", "Size:", ...); empty when there is none.
    wxString GetValue(const wxString& label) const;

    // How far down and right of the one before a further window stands.
    static constexpr int kCascadeStep = 24;

private:
    void OnClose(wxCloseEvent& event);
    // Centred on the parent, or a step beside the properties window opened last.
    void PlaceBesideOthers();
    void AddRow(class wxFlexGridSizer* grid, const wxString& label, const wxString& value);
};
