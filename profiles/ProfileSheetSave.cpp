// CProfileSheet::Save: the rows of every page written back as a .profile document.
#include "profiles/core/ProfileFormat.h"
#include "profiles/ProfileSheet.h"

#include <map>
#include <wx/propgrid/manager.h>
#include <wx/xml/xml.h>

namespace
{
// Leaves out the characters an XML document cannot hold, so what is written can be read again.
wxString XmlText(const wxString& text)
{
    wxString clean;
    clean.reserve(text.length());
    for (const wxUniChar c : text)
    {
        const wxUniChar::value_type v = c.GetValue();
        const bool allowed = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                             (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
        if (allowed)
            clean += c;
    }
    return clean;
}

// Appends an element with exactly one text child, so an empty text is written as an element
// with an empty body.
void AddTextElement(wxXmlNode& parent, const char* name, const wxString& text)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), XmlText(text)));
    parent.AddChild(element);
}

wxXmlNode* AddElement(wxXmlNode& parent, const wxString& name, int32_t level)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    element->AddAttribute("type", wxString::Format("%d", level));
    parent.AddChild(element);
    return element;
}

wxString ItemList(const wxPGChoices& choices, bool hexadecimal)
{
    wxString list;
    for (unsigned int i = 0; i < choices.GetCount(); ++i)
    {
        if (i > 0)
            list += '|';
        list += choices.GetLabel(i) + '=';
        const int number = choices.GetValue(i);
        list += hexadecimal ? wxString::Format("%#.8x", static_cast<unsigned int>(number))
                            : wxString::Format("%d", number);
    }
    return list;
}

wxString StringOf(const wxPGProperty& row)
{
    const wxVariant value = row.GetValue();
    return value.IsType(wxPG_VARIANT_TYPE_STRING) ? value.GetString() : row.GetValueAsString();
}

// "default" and "value" of a parameter element.
std::pair<wxString, wxString> DefaultAndValue(const CProfileParam& record)
{
    const wxPGProperty& row = *record.m_row;
    const wxVariant value = row.GetValue();
    const wxString& element = record.m_elementName;
    if (element == "choice")
    {
        const long number = value.IsType(wxPG_VARIANT_TYPE_LONG) ? value.GetLong() : 0;
        return {wxString::Format("%ld", number), ItemList(row.GetChoices(), false)};
    }
    if (element == "combobox")
        return {StringOf(row), ItemList(row.GetChoices(), false)};
    if (element == "flags")
        return {row.GetValueAsString(wxPG_FULL_VALUE), ItemList(row.GetChoices(), true)};
    wxString text;
    if (element == "checkbox")
    {
        text = value.IsType(wxPG_VARIANT_TYPE_BOOL) && value.GetBool() ? "True" : "False";
    }
    else if (element == "int")
    {
        text = wxString::Format("%ld", value.IsType(wxPG_VARIANT_TYPE_LONG) ? value.GetLong() : 0L);
    }
    else if (element == "color")
    {
        wxColour colour;
        if (value.GetType() == "wxColour")
            colour << value;
        const uint32_t rgb = colour.IsOk()
                                 ? (static_cast<uint32_t>(colour.Red()) << 16 |
                                    static_cast<uint32_t>(colour.Green()) << 8 | colour.Blue())
                                 : 0;
        text = FormatProfileColour(rgb);
    }
    else
    {
        text = StringOf(row);
    }
    return {text, text};
}

bool IsPresetKey(const wxString& key)
{
    return key == "G_OutFolder" || key == "G_Overwrite" || key == "G_Merge";
}
} // namespace

int CProfileSheet::Save(wxXmlDocument& document) const
{
    document.SetDocumentNode(new wxXmlNode(wxXML_DOCUMENT_NODE, wxString()));
    document.SetVersion("1.0");
    document.SetFileEncoding("UTF-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "profile");
    root->AddAttribute("version", "1.0");
    document.SetRoot(root);
    if (!m_grid)
        return 0;

    bool presetWritten = false;
    for (unsigned int pageIndex = 0; pageIndex < m_grid->GetPageCount(); ++pageIndex)
    {
        const wxPropertyGridPageState* state = m_grid->GetPage(pageIndex);
        auto* page = new wxXmlNode(wxXML_ELEMENT_NODE, "page");
        page->AddAttribute("type", "1");
        root->AddChild(page);
        AddTextElement(*page, "label", m_grid->GetPageName(static_cast<int>(pageIndex)));

        // Each row goes into the element of the row it stands under in the grid, so nested
        // parents and rows that joined an earlier category are written where they are.
        std::map<const wxPGProperty*, wxXmlNode*> elementOfRow;
        wxXmlNode* pageTop = nullptr; // rows above the first category of the page
        auto containerOf = [&](const wxPGProperty* row) -> wxXmlNode*
        {
            if (const auto found = elementOfRow.find(row->GetParent()); found != elementOfRow.end())
                return found->second;
            if (!pageTop)
            {
                // A category without "help" makes no row, so its rows land at the page's top
                // again when the file is read.
                pageTop = new wxXmlNode(wxXML_ELEMENT_NODE, "category");
                pageTop->AddAttribute("type", "1");
                page->AddChild(pageTop);
            }
            return pageTop;
        };

        for (size_t i = 0; i < m_params.size(); ++i)
        {
            const CProfileParam* record = m_params[i].get();
            if (!record || !record->m_row || record->m_row->GetParentState() != state)
                continue;
            const wxPGProperty& row = *record->m_row;
            const wxString& element = record->m_elementName;
            if (element == "category")
            {
                wxXmlNode* category = AddElement(*page, "category", record->m_level);
                AddTextElement(*category, "id", record->m_paramName);
                AddTextElement(*category, "label", row.GetLabel());
                AddTextElement(*category, "help", row.GetHelpString());
                elementOfRow[&row] = category;
            }
            else if (element == "parent")
            {
                wxXmlNode* parent = AddElement(*containerOf(&row), "parent", record->m_level);
                AddTextElement(*parent, "id", record->m_paramName);
                AddTextElement(*parent, "label", row.GetLabel());
                AddTextElement(*parent, "help", row.GetHelpString());
                elementOfRow[&row] = parent;
            }
            else if (element == "preset")
            {
                if (presetWritten)
                    continue;
                presetWritten = true;
                // The preset's rows follow one another; a row it did not make is noted as
                // an attribute, so the saved profile leaves it out again.
                bool hasOverwrite = false;
                bool hasMerge = false;
                for (size_t j = i; j < m_params.size() && m_params[j]->m_elementName == "preset" &&
                                   IsPresetKey(m_params[j]->m_paramName) &&
                                   (j == i || m_params[j]->m_paramName != "G_OutFolder");
                     ++j)
                {
                    hasOverwrite = hasOverwrite || m_params[j]->m_paramName == "G_Overwrite";
                    hasMerge = hasMerge || m_params[j]->m_paramName == "G_Merge";
                }
                wxXmlNode* preset = AddElement(*containerOf(&row), "preset", record->m_level);
                if (!hasOverwrite)
                    preset->AddAttribute("nooverwrite", "1");
                if (!hasMerge)
                    preset->AddAttribute("nomerge", "1");
            }
            else
            {
                wxXmlNode* parameter = AddElement(*containerOf(&row), element, record->m_level);
                const auto [defaultText, valueText] = DefaultAndValue(*record);
                AddTextElement(*parameter, "id", record->m_paramName);
                AddTextElement(*parameter, "label", row.GetLabel());
                AddTextElement(*parameter, "help", row.GetHelpString());
                AddTextElement(*parameter, "default", defaultText);
                AddTextElement(*parameter, "value", valueText);
            }
        }
    }
    return 0;
}
