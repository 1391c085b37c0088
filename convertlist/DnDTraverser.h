#pragma once
// Collects the files below a folder dropped on the conversion list (or handed over by the
// explorer): every file at any depth, hidden ones too, since a user who drops a folder means
// all of it. A symbolic link to a folder is followed, but never into a folder the walk has
// already entered (a link back to an ancestor would otherwise walk forever), and only regular
// files are taken: a named pipe or a device would block the decoder that opened it.

#include <set>
#include <sys/types.h>
#include <utility>
#include <wx/arrstr.h>
#include <wx/dir.h>

class DnDTraverser : public wxDirTraverser
{
public:
    explicit DnDTraverser(wxArrayString* files);
    ~DnDTraverser() override = default;

    wxDirTraverseResult OnFile(const wxString& path) override;
    wxDirTraverseResult OnDir(const wxString& path) override;

    // Marks a folder as entered before wxDir::Traverse starts on it (the walk reports only
    // the folders below its start); false when it was entered already.
    bool EnterRoot(const wxString& path);

private:
    // Device and inode of every folder entered, links resolved.
    std::set<std::pair<dev_t, ino_t>> m_entered;
    wxArrayString* m_files;
};

// Whether the path names a regular file, following symbolic links.
bool IsRegularFile(const wxString& path);
bool IsFolder(const wxString& path);

// The paths a drop of these names loads, in the order given: a folder's files in name order
// (SortInNameOrder), a file as it is; names that are neither are left out.
wxArrayString CollectDroppedFiles(const wxArrayString& names);

// Puts paths in the order the explorer shows names in: folder by folder, a folder's own files
// before those of its sub-folders, names compared as the explorer compares them (without
// regard to case first).
void SortInNameOrder(wxArrayString& paths);
