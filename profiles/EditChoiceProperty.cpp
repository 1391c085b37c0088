#include "profiles/EditChoiceProperty.h"

CEditChoiceProperty::CEditChoiceProperty(const wxString& label, const wxString& name,
                                         wxPGChoices& choices, const wxString& text)
    : wxEditEnumProperty(label, name, choices, text)
{
    // The base constructor set the value before this class existed, which may have made it
    // an item number; set it again as text.
    SetValue(wxVariant(text));
}

void CEditChoiceProperty::OnSetValue()
{
    if (m_value.IsType(wxPG_VARIANT_TYPE_LONG))
    {
        const int index = m_choices.Index(static_cast<int>(m_value.GetLong()));
        m_value = index >= 0 ? m_choices.GetLabel(index) : wxString();
    }
    else if (!m_value.IsType(wxPG_VARIANT_TYPE_STRING))
    {
        m_value = wxString();
    }
    SetIndex(IndexOfText(m_value.GetString()));
}

bool CEditChoiceProperty::StringToValue(wxVariant& variant, const wxString& text, int) const
{
    if (variant.IsType(wxPG_VARIANT_TYPE_STRING) && variant.GetString() == text)
        return false;
    variant = text;
    return true;
}

bool CEditChoiceProperty::IntToValue(wxVariant& variant, int number, int argFlags) const
{
    // A full value is an item's number, anything else the index the drop-down chose.
    const int index = (argFlags & wxPG_FULL_VALUE) ? m_choices.Index(number) : number;
    if (index < 0 || index >= static_cast<int>(m_choices.GetCount()))
        return false;
    return StringToValue(variant, m_choices.GetLabel(index), argFlags);
}

int CEditChoiceProperty::IndexOfText(const wxString& text) const
{
    for (unsigned int i = 0; i < m_choices.GetCount(); ++i)
    {
        if (m_choices.GetLabel(i) == text)
            return static_cast<int>(i);
    }
    return -1;
}
