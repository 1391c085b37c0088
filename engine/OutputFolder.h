#pragma once
// Making the output folder on the user's request, and the texts that say why a folder could not
// be made or opened: the boxes keep their own text and add the system's reason after it.

#include <wx/string.h>

// Creates the folder with its missing parents; true when it exists afterwards. Otherwise
// reason holds the system's reason ("Permission denied", "Not a directory", ...).
bool CreateOutputFolder(const wxString& folder, wxString& reason);

// "Create output folder '<folder>' failed." with the reason on a line of its own.
wxString CreateFolderFailedText(const wxString& folder, const wxString& reason);

// The box when no file manager could be started for the folder.
wxString NoFileManagerText(const wxString& folder);

// Where a folder chooser opens for this path: the path when it is a folder, else its nearest
// existing parent (a folder not made yet opens at the folder it would go into); empty for an
// empty path. A chooser given a folder that does not exist opens somewhere unrelated.
wxString NearestExistingFolder(const wxString& path);
