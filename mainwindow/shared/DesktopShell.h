#pragma once
// What the programs ask of the desktop: open a folder in its file manager, open an address in
// its browser, and show a file's properties (a small window of our own). The programs use the
// desktop's default applications; tests install a recorder, so no test launches anything or
// leaves a window behind.

#include <wx/string.h>

class wxWindow;

class IDesktopShellPort
{
public:
    virtual ~IDesktopShellPort() = default;
    // False when no application could be started for it.
    virtual bool ExploreFolder(const wxString& folder) = 0;
    virtual bool OpenAddress(const wxString& address) = 0;
    // Each call shows its own window, which stays open beside the program until closed.
    virtual void ShowProperties(const wxString& path, wxWindow* parent) = 0;
};

// The installed port; without one, the desktop's applications and our properties window.
IDesktopShellPort& DesktopShell();
// Installs a port (null restores the desktop's); returns the previous one.
IDesktopShellPort* SetDesktopShellPort(IDesktopShellPort* port);
