/*
 * Supplies the file chooser behind FileDialogs. By default it is a port over the toolkit's file
 * dialog; otherwise it is whatever port SetFileDialogPort installed.
 */
#include "convertlist/FileDialogPort.h"

#include <wx/filedlg.h>

namespace
{
class ToolkitFileDialogs : public IFileDialogPort
{
public:
    bool ChooseFiles(const FileDialogRequest& request, wxArrayString& paths) override
    {
        wxFileDialog dialog(request.parent, request.message, request.defaultDir,
                            request.defaultFile, request.wildcard, request.style, wxDefaultPosition,
                            wxDefaultSize, request.name);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        paths.clear();
        // Only a dialog with wxFD_MULTIPLE reports several paths; otherwise the single GetPath
        // result is returned.
        if (request.style & wxFD_MULTIPLE)
            dialog.GetPaths(paths);
        else
            paths.Add(dialog.GetPath());
        return true;
    }
};

ToolkitFileDialogs g_toolkitFileDialogs;
IFileDialogPort* g_port = nullptr;
} // namespace

IFileDialogPort& FileDialogs()
{
    // With no port installed, the toolkit-backed one answers.
    return g_port ? *g_port : g_toolkitFileDialogs;
}

IFileDialogPort* SetFileDialogPort(IFileDialogPort* port)
{
    IFileDialogPort* previous = g_port;
    g_port = port;
    return previous;
}
