/*
 * Builds the message texts for an output folder that cannot be created or shown, and finds the
 * nearest existing folder for a path by climbing its parents.
 */
#include "engine/OutputFolder.h"

#include <filesystem>
#include <system_error>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/translation.h>

wxString CreateFolderFailedText(const wxString& folder, const wxString& reason)
{
    return wxString::Format(_("Create output folder '%s' failed."), folder) + "\n" + reason;
}

wxString NoFileManagerText(const wxString& folder)
{
    return wxString::Format(_("The output folder '%s' cannot be shown: no file manager could be "
                              "started on this desktop."),
                            folder);
}

wxString NearestExistingFolder(const wxString& path)
{
    if (path.empty())
        return wxString();
    // DirName treats the whole path as a folder, so a file path "/a/b.txt" first tries "/a/b.txt/"
    // and then drops "b.txt".
    wxFileName folder = wxFileName::DirName(path);
    folder.MakeAbsolute();
    // Stops at the root even if nothing exists. For example, with only "/x" present, "/x/y/z"
    // drops "z" and then "y", giving "/x".
    while (!folder.DirExists() && folder.GetDirCount() > 0)
        folder.RemoveLastDir();
    return folder.GetPath();
}
