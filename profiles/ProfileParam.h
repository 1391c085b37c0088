#pragma once
// One row of an encoding profile: made by the property sheet for every grid row it creates,
// and by the Express reader, which has no grid, for every parameter element it reads. The grid
// types are only declared here, so a reader without a grid links no property grid.

#include <cstdint>
#include <wx/string.h>
#include <wx/variant.h>

class wxPGProperty;

class CProfileParam
{
public:
    int32_t m_level = 1;
    wxPGProperty* m_row = nullptr;       // the grid row; null without a grid
    wxPGProperty* m_parentRow = nullptr; // the "parent" row this row was placed under
    wxString m_elementName;              // "category", "parent", "preset", "choice", ...
    // The row's key as the file gives it. The grid may show the row under another name when
    // the file repeats a name, so the parameter set and the writer read the key from here.
    wxString m_paramName;
    wxVariant m_value; // the Express reader's typed value; empty for grid rows
};
