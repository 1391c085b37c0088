#pragma once
// Where a job's files are written until the converter puts them in place: a hidden folder of
// the program's own inside the output folder, ".<output name>.<six letters or digits>.qvpart".
// The muxer writes the output (and its thumbnail) there under their own names, so nothing at
// the output's name changes until a finished file is moved there.
//
// The folder holds a marker file ("quorvex-working") that the program wrote and keeps locked
// (flock) for as long as the job's folder is in use. A working folder whose marker holds that
// text and whose lock nobody holds is what a killed run left: the next conversion into the
// output folder removes it. A file or folder that only has a similar name is never touched.

#include <string>
#include <wx/string.h>

class CWorkingOutput
{
public:
    CWorkingOutput() = default;
    // Removes a folder that is still in use.
    ~CWorkingOutput() { Discard(); }
    CWorkingOutput(const CWorkingOutput&) = delete;
    CWorkingOutput& operator=(const CWorkingOutput&) = delete;

    // Makes a working folder for the output name in the output folder (after removing what
    // killed runs left there). 0, or the system's error number.
    int Create(const wxString& outputFolder, const wxString& outputName);
    bool IsActive() const { return m_marker >= 0; }
    // A file of that name in the working folder.
    wxString PathOf(const wxString& name) const;
    // Removes the working folder with everything the job wrote into it.
    void Discard();

private:
    wxString m_folder;
    int m_marker = -1;
};

// Renames without replacing what has the new name: 0, EEXIST when the name is taken, else the
// system's error number. Where the file system cannot refuse to replace in a rename, a hard
// link and the removal of the old name do it; where it has no hard links either, a look for the
// name just before the rename.
int RenameNoReplace(const std::string& from, const std::string& to);
