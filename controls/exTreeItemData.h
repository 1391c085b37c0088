#pragma once
// The payload of every item of the profile tree: a category branch or a profile leaf.

#include <wx/treebase.h>

class CProfileEntry;

class exTreeItemData : public wxTreeItemData
{
public:
    enum : unsigned char
    {
        Category = 0,
        Profile = 1,
    };

    exTreeItemData(unsigned char kind, CProfileEntry* entry) : m_kind(kind), m_entry(entry) {}

    unsigned char m_kind;
    // The profile of a leaf, null for a category; the plug-in manager owns it.
    CProfileEntry* m_entry;
};
