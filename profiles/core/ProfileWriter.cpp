#include "profiles/core/ProfileWriter.h"

#include "profiles/core/ProfileDocument.h"

#include <map>
#include <optional>
#include <utility>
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

// The grid keeps an item's number as an int; flags are written as eight hexadecimal digits.
wxString ItemList(const std::vector<ProfileItem>& items, bool hexadecimal)
{
    wxString list;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            list += '|';
        list += items[i].caption + '=';
        const int number = static_cast<int>(items[i].number);
        list += hexadecimal ? wxString::Format("%#.8x", static_cast<unsigned int>(number))
                            : wxString::Format("%d", number);
    }
    return list;
}

// "default" and "value" of a parameter element.
std::pair<wxString, wxString> DefaultAndValue(const ProfileRow& row)
{
    switch (row.kind)
    {
    case ProfileRowKind::Choice:
        return {wxString::Format("%ld", row.number), ItemList(row.items, false)};
    case ProfileRowKind::Combobox:
        return {row.text, ItemList(row.items, false)};
    case ProfileRowKind::Flags:
        return {row.text, ItemList(row.items, true)};
    case ProfileRowKind::CheckBox:
        return {row.truth ? "True" : "False", row.truth ? "True" : "False"};
    case ProfileRowKind::Int:
    {
        const wxString text = wxString::Format("%ld", row.number);
        return {text, text};
    }
    case ProfileRowKind::Colour:
    {
        const wxString text = FormatProfileColour(row.rgb);
        return {text, text};
    }
    default:
        return {row.text, row.text};
    }
}

// One page of the document: its rows go into the element of the row they stand under, or
// into a category at the page's top made for them.
class PageWriter
{
public:
    explicit PageWriter(wxXmlNode& page) : m_page(page) {}

    wxXmlNode& Page() { return m_page; }

    wxXmlNode& ContainerOf(int parent)
    {
        if (const auto found = m_elementOfRow.find(parent); found != m_elementOfRow.end())
            return *found->second;
        if (!m_pageTop)
        {
            // A category without "help" makes no row, so its rows land at the page's top
            // again when the file is read.
            m_pageTop = new wxXmlNode(wxXML_ELEMENT_NODE, "category");
            m_pageTop->AddAttribute("type", "1");
            m_page.AddChild(m_pageTop);
        }
        return *m_pageTop;
    }

    void Holds(int row, wxXmlNode* element) { m_elementOfRow[row] = element; }

private:
    wxXmlNode& m_page;
    std::map<int, wxXmlNode*> m_elementOfRow;
    wxXmlNode* m_pageTop = nullptr;
};

void AddHeading(wxXmlNode& element, const ProfileRow& row)
{
    AddTextElement(element, "id", row.id);
    AddTextElement(element, "label", row.label);
    AddTextElement(element, "help", row.help);
}
} // namespace

void WriteProfileDocument(const ProfileDocument& profile, wxXmlDocument& document)
{
    document.SetDocumentNode(new wxXmlNode(wxXML_DOCUMENT_NODE, wxString()));
    document.SetVersion("1.0");
    document.SetFileEncoding("UTF-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "profile");
    root->AddAttribute("version", "1.0");
    document.SetRoot(root);

    std::optional<PageWriter> page;
    bool presetWritten = false;
    for (size_t i = 0; i < profile.rows.size(); ++i)
    {
        const ProfileRow& row = profile.rows[i];
        const int index = static_cast<int>(i);
        if (row.kind == ProfileRowKind::Page)
        {
            auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "page");
            element->AddAttribute("type", "1");
            root->AddChild(element);
            AddTextElement(*element, "label", row.label);
            page.emplace(*element);
            continue;
        }
        if (!page)
            continue;
        switch (row.kind)
        {
        case ProfileRowKind::Category:
        {
            wxXmlNode* category = AddElement(page->Page(), "category", row.level);
            AddHeading(*category, row);
            page->Holds(index, category);
            break;
        }
        case ProfileRowKind::Parent:
        {
            wxXmlNode* parent = AddElement(page->ContainerOf(row.parent), "parent", row.level);
            AddHeading(*parent, row);
            page->Holds(index, parent);
            break;
        }
        case ProfileRowKind::Preset:
        {
            // The program has one output folder, so only the first preset is written.
            if (presetWritten)
                break;
            presetWritten = true;
            wxXmlNode* preset = AddElement(page->ContainerOf(row.parent), "preset", row.level);
            if (row.noOverwrite)
                preset->AddAttribute("nooverwrite", "1");
            if (row.noMerge)
                preset->AddAttribute("nomerge", "1");
            break;
        }
        default:
        {
            wxXmlNode* parameter =
                AddElement(page->ContainerOf(row.parent), row.element, row.level);
            const auto [defaultText, valueText] = DefaultAndValue(row);
            AddHeading(*parameter, row);
            AddTextElement(*parameter, "default", defaultText);
            AddTextElement(*parameter, "value", valueText);
            break;
        }
        }
    }
}
