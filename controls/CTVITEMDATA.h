#pragma once
// The payload of every folder-tree item below the hidden root: what the item is and where.

#include <wx/string.h>
#include <wx/treebase.h>

class CTVITEMDATA : public wxTreeItemData
{
public:
    CTVITEMDATA(bool isFolder, const wxString& displayName, const wxString& parsingName)
        : m_isFolder(isFolder), m_displayName(displayName), m_parsingName(parsingName)
    {
    }

    // A folder, or a symbolic link to one.
    bool m_isFolder;
    // The folder's children have been added; an unreadable folder stays unbound, so the next
    // expansion tries again.
    bool m_bound = false;
    // The text shown.
    wxString m_displayName;
    // The full path, as reached through the tree (symbolic links kept).
    wxString m_parsingName;
};
