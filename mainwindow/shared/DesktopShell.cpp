/*
 * Routes desktop requests to the installed port, or, with none installed, to a file-local default.
 * That default starts the desktop's default application or browser and opens our own properties
 * window. The port pointer is not owned, so the caller keeps the port alive while it stays
 * installed.
 */
#include "mainwindow/shared/DesktopShell.h"

#include "mainwindow/shared/FileFacts.h"
#include "mainwindow/shared/FilePropertiesDlg.h"

#include <wx/utils.h>

namespace
{
class DesktopApplications : public IDesktopShellPort
{
public:
    bool ExploreFolder(const wxString& folder) override
    {
        return wxLaunchDefaultApplication(folder);
    }
    bool OpenAddress(const wxString& address) override { return wxLaunchDefaultBrowser(address); }
    void ShowProperties(const wxString& path, wxWindow* parent) override
    {
        // Modeless and self-destroying, like a property sheet beside the file manager.
        auto* dialog = new CFilePropertiesDlg(parent, ReadFileFacts(path));
        // Not deleted here: the window destroys itself when closed.
        dialog->Show();
    }
};

DesktopApplications g_desktop;
IDesktopShellPort* g_port = nullptr;
} // namespace

IDesktopShellPort& DesktopShell()
{
    return g_port ? *g_port : g_desktop;
}

IDesktopShellPort* SetDesktopShellPort(IDesktopShellPort* port)
{
    IDesktopShellPort* previous = g_port;
    g_port = port;
    return previous;
}
