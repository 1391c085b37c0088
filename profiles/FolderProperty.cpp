/*
 * A folder row whose button opens the chooser through the profile dialog port. The chooser starts
 * at the nearest existing folder, titled by the dialog title or the row label.
 */
#include "profiles/FolderProperty.h"

#include "engine/OutputFolder.h"
#include "profiles/ProfileDialogs.h"

#include <wx/propgrid/propgrid.h>

CFolderProperty::CFolderProperty(const wxString& label, const wxString& name, const wxString& value)
    : wxDirProperty(label, name, value)
{
}

bool CFolderProperty::DisplayEditorDialog(wxPropertyGrid* grid, wxVariant& value)
{
    wxString path = NearestExistingFolder(value.GetString());
    if (!ProfileDialogs().ChooseFolder(m_dlgTitle.empty() ? GetLabel() : m_dlgTitle,
                                       grid ? grid->GetPanel() : nullptr, path))
        return false;
    // A cancelled chooser leaves the row's value unchanged.
    value = path;
    return true;
}
