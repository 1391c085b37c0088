#pragma once
// The texts that say why an output folder could not be made (MakeDir) or opened: the boxes keep
// their own text and add the system's reason after it; and where a folder chooser opens.

#include <wx/string.h>

// "Create output folder '<folder>' failed." with the reason on a line of its own.
wxString CreateFolderFailedText(const wxString& folder, const wxString& reason);

// The box when no file manager could be started for the folder.
wxString NoFileManagerText(const wxString& folder);

// Where a folder chooser opens for this path: the path when it is a folder, else its nearest
// existing parent (a folder not made yet opens at the folder it would go into); empty for an
// empty path. A chooser given a folder that does not exist opens somewhere unrelated.
wxString NearestExistingFolder(const wxString& path);
