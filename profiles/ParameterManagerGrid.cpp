// LoadFromGrid: the parameter set filled from the rows of the profile grid. It lives with the
// sheet so that the engine, which owns the parameter set, links no property grid.
#include "profiles/ParameterManagerGrid.h"

#include "engine/ParameterManager.h"
#include "engine/ProfileValues.h"
#include "profiles/ProfileSheet.h"
#include "profiles/core/ProfileFormat.h"

#include <wx/propgrid/propgrid.h>

namespace
{
ProfileValue ReadRow(const CProfileParam& record)
{
    const wxPGProperty& row = *record.m_row;
    const wxString& element = record.m_elementName;
    const wxVariant value = row.GetValue();
    if (element == "category")
        return ProfileTextValue(element, wxString());
    if (value.GetType() == "wxColour")
    {
        wxColour colour;
        colour << value;
        return ProfileColourValue(element, static_cast<uint32_t>(colour.Red()) << 16 |
                                               static_cast<uint32_t>(colour.Green()) << 8 |
                                               colour.Blue());
    }
    // A choice shows its caption, flags the captions of the items set.
    if (value.IsType(wxPG_VARIANT_TYPE_LONG))
        return ProfileNumberValue(element, value.GetLong(), row.GetValueAsString(wxPG_FULL_VALUE));
    if (value.IsType(wxPG_VARIANT_TYPE_BOOL))
        return ProfileTruthValue(element, value.GetBool());
    if (value.IsType(wxPG_VARIANT_TYPE_STRING) && element != "parent")
        return ProfileTextValue(element, value.GetString());
    // A parent row's text is made of its child rows; a choice without items has no value.
    return ProfileTextValue(element,
                            value.IsNull() ? wxString() : row.GetValueAsString(wxPG_FULL_VALUE));
}
} // namespace

int LoadFromGrid(CParameterManager& params, CProfileSheet* sheet)
{
    if (!sheet)
        return -1;
    try
    {
        params.Reset();
        params.SetEncoderPlugin(sheet->GetOwner());
        for (const auto& record : sheet->m_params)
        {
            if (record && record->m_row)
                StoreProfileValue(params, record->m_paramName.ToStdWstring(), ReadRow(*record));
        }
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}
