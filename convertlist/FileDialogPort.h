#pragma once
// The file choosers of the conversion list and the main windows (open media files, open and
// save a list file). The programs use the toolkit's dialog; tests install a port that answers
// as the test says, so no test waits on a modal window.

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

struct FileDialogRequest
{
    wxWindow* parent = nullptr;
    wxString message;
    wxString defaultDir;
    wxString defaultFile;
    wxString wildcard;
    long style = 0; // wxFD_OPEN, wxFD_SAVE, wxFD_MULTIPLE, ...
    wxString name;
};

class IFileDialogPort
{
public:
    virtual ~IFileDialogPort() = default;
    // The chosen paths, in the dialog's order (one unless the style allows several); false
    // when the dialog was not confirmed.
    virtual bool ChooseFiles(const FileDialogRequest& request, wxArrayString& paths) = 0;
};

// The installed port; without one, the toolkit's file dialog.
IFileDialogPort& FileDialogs();
// Installs a port (null restores the toolkit's); returns the previous one.
IFileDialogPort* SetFileDialogPort(IFileDialogPort* port);
