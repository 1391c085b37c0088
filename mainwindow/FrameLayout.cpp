#include "mainwindow/FrameLayout.h"

#include <algorithm>
#include <wx/tokenzr.h>
#include <wx/translation.h>

int PlayerPaneProportion(int outerHeight)
{
    if (outerHeight > 768)
        return 38000;
    if (outerHeight > 600)
        return 58000;
    return 100000;
}

bool IsLayoutForPanes(const wxString& layout, const std::vector<wxString>& paneNames)
{
    if (!layout.StartsWith("layout2|"))
        return false;
    // Panes are separated by '|', their fields by ';'; escaped separators never start a field.
    std::vector<wxString> named;
    wxStringTokenizer panes(layout.Mid(8), "|", wxTOKEN_STRTOK);
    while (panes.HasMoreTokens())
    {
        const wxString pane = panes.GetNextToken();
        if (pane.StartsWith("dock_size"))
            continue;
        wxStringTokenizer fields(pane, ";", wxTOKEN_STRTOK);
        while (fields.HasMoreTokens())
        {
            const wxString field = fields.GetNextToken();
            if (field.StartsWith("name="))
                named.push_back(field.Mid(5));
        }
    }
    for (const wxString& name : paneNames)
    {
        if (std::find(named.begin(), named.end(), name) == named.end())
            return false;
    }
    return true;
}

wxString StatusTextFor(bool busy)
{
    return busy ? _("Converting...") : _("Ready");
}
