#pragma once
// A profile's folder row: the toolkit's folder row whose "..." button opens the folder chooser
// (through the panel's dialog port) at the row's folder, or at its nearest existing parent
// while the folder is not made yet.

#include <wx/propgrid/props.h>

class CFolderProperty : public wxDirProperty
{
public:
    CFolderProperty(const wxString& label, const wxString& name, const wxString& value);

protected:
    bool DisplayEditorDialog(wxPropertyGrid* grid, wxVariant& value) override;
};
