#pragma once
// The row of a "combobox" element: an editable choice whose value is always the text it shows.
// The toolkit's editable choice turns a text that matches an item's caption (in any case) into
// that item's number, which then shows the first item of that number instead of the text, so
// this row keeps the text and only looks the item up for the drop-down's highlight.

#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

class CEditChoiceProperty : public wxEditEnumProperty
{
public:
    CEditChoiceProperty(const wxString& label, const wxString& name, wxPGChoices& choices,
                        const wxString& text);

    void OnSetValue() override;
    bool StringToValue(wxVariant& variant, const wxString& text, int argFlags = 0) const override;
    bool IntToValue(wxVariant& variant, int number, int argFlags = 0) const override;

private:
    int IndexOfText(const wxString& text) const;
};
