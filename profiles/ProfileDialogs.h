#pragma once
// The dialogs and desktop calls of the output-settings panel besides message boxes (which go
// through engine/UserMessages.h): asking for a profile name, choosing the folder of a folder
// row and opening a folder in the desktop's file manager. The program uses the toolkit's;
// tests install a recorder that answers as the test says, so no test waits on a modal window.

#include <wx/string.h>

class wxWindow;

class IProfileDialogPort
{
public:
    virtual ~IProfileDialogPort() = default;
    // A text-entry dialog centred on the parent; false when cancelled.
    virtual bool AskText(const wxString& prompt, const wxString& caption, const wxString& proposed,
                         wxWindow* parent, wxString& answer) = 0;
    // A folder chooser opening at path (an existing folder); true with the chosen folder in
    // path when it ended with OK.
    virtual bool ChooseFolder(const wxString& message, wxWindow* parent, wxString& path) = 0;
    // Opens the folder in the desktop's file manager; false when it could not be started.
    virtual bool ExploreFolder(const wxString& folder) = 0;
};

// The installed port; without one, the toolkit's dialog and the desktop's default application.
IProfileDialogPort& ProfileDialogs();
// Installs a port (null restores the toolkit's); returns the previous one.
IProfileDialogPort* SetProfileDialogPort(IProfileDialogPort* port);
