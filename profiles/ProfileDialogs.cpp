/*
 * Supplies the panel's dialogs through a replaceable port. ProfileDialogs returns the installed
 * port, or a built-in one using wx dialogs and the desktop's default application when none is
 * installed. SetProfileDialogPort swaps a plain global pointer and returns the old one so a caller
 * can restore it.
 */
#include "profiles/ProfileDialogs.h"

#include <wx/dirdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace
{
class ToolkitDialogs : public IProfileDialogPort
{
public:
    bool AskText(const wxString& prompt, const wxString& caption, const wxString& proposed,
                 wxWindow* parent, wxString& answer) override
    {
        wxTextEntryDialog dialog(parent, prompt, caption, proposed, wxOK | wxCANCEL | wxCENTRE);
        // Cancel or closing the dialog returns false and leaves answer unchanged.
        if (dialog.ShowModal() != wxID_OK)
            return false;
        answer = dialog.GetValue();
        return true;
    }

    bool ChooseFolder(const wxString& message, wxWindow* parent, wxString& path) override
    {
        wxDirDialog dialog(parent, message, path, wxDD_DEFAULT_STYLE);
        // On cancel, path keeps the folder the chooser opened at.
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetPath();
        return true;
    }

    bool ExploreFolder(const wxString& folder) override
    {
        // Returns wx's own success flag for launching the folder.
        return wxLaunchDefaultApplication(folder);
    }
};

ToolkitDialogs g_toolkitDialogs;
IProfileDialogPort* g_port = nullptr;
} // namespace

IProfileDialogPort& ProfileDialogs()
{
    return g_port ? *g_port : g_toolkitDialogs;
}

IProfileDialogPort* SetProfileDialogPort(IProfileDialogPort* port)
{
    IProfileDialogPort* previous = g_port;
    g_port = port;
    return previous;
}
