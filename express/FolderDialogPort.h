#pragma once
// The Express window's folder chooser (the Browse button beside the output folder). The
// program shows the toolkit's folder dialog; tests install a port that answers as the test
// says, so no test waits on a modal window.

#include <wx/string.h>

class IFolderDialogPort
{
public:
    virtual ~IFolderDialogPort() = default;
    // Asks for a folder, starting at path; true with the chosen folder in path when the
    // dialog ended with OK.
    virtual bool ChooseFolder(const wxString& message, wxString& path) = 0;
};

// The installed port; without one, the toolkit's folder dialog.
IFolderDialogPort& FolderDialogs();
// Installs a port (null restores the toolkit's); returns the previous one.
IFolderDialogPort* SetFolderDialogPort(IFolderDialogPort* port);
