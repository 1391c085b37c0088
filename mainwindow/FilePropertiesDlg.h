#pragma once
// A file's or folder's properties in a small window of its own: name, folder, type, size and
// dates. Shown without a modal loop; it destroys itself when closed.

#include "mainwindow/FileFacts.h"

#include <wx/dialog.h>

class wxTextCtrl;

class CFilePropertiesDlg : public wxDialog
{
public:
    CFilePropertiesDlg(wxWindow* parent, const FileFacts& facts);

    // The shown value of a row by its label ("Name:", "Size:", ...); empty when there is none.
    wxString GetValue(const wxString& label) const;

private:
    void OnClose(wxCloseEvent& event);
    void AddRow(class wxFlexGridSizer* grid, const wxString& label, const wxString& value);
};
