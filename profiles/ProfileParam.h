#pragma once
// The property sheet's record of one grid row it made from a profile's row. The grid types are
// only declared here; the profile core's own rows (profiles/core) hold no grid at all.

#include <cstdint>
#include <wx/string.h>

class wxPGProperty;

class CProfileParam
{
public:
    int32_t m_level = 1;
    wxPGProperty* m_row = nullptr;       // the grid row
    wxPGProperty* m_parentRow = nullptr; // the "parent" row this row was placed under
    wxString m_elementName;              // "category", "parent", "preset", "choice", ...
    // The row's key as the file gives it. The grid may show the row under another name when
    // the file repeats a name, so the parameter set and the writer read the key from here.
    wxString m_paramName;
};
