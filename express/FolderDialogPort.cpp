/*
 * Hands out the folder chooser. A file-local toolkit dialog is the default; a port installed
 * through the file-local pointer replaces it until null is installed again.
 */
#include "express/FolderDialogPort.h"

#include <wx/dirdlg.h>

namespace
{
class ToolkitFolderDialog : public IFolderDialogPort
{
public:
    bool ChooseFolder(const wxString& message, wxString& path) override
    {
        // No owner: the dialog belongs to the top-level window's parent, which it has none.
        wxDirDialog dialog(nullptr, message, wxString(), wxDD_DEFAULT_STYLE);
        // The path that comes in is only the start; it is overwritten only on OK.
        dialog.SetPath(path);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetPath();
        return true;
    }
};

ToolkitFolderDialog g_toolkit;
IFolderDialogPort* g_port = nullptr;
} // namespace

IFolderDialogPort& FolderDialogs()
{
    return g_port ? *g_port : g_toolkit;
}

IFolderDialogPort* SetFolderDialogPort(IFolderDialogPort* port)
{
    IFolderDialogPort* previous = g_port;
    g_port = port;
    return previous;
}
