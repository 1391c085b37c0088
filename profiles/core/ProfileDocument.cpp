/*
 * Reads a .profile XML tree into the flat row list of a ProfileDocument, appending rows in the
 * order their elements occur. Pages, categories and parent rows are made at their label or help
 * children. As a result, a row's parent index is -1 or points to a row appended earlier. Value
 * rows are parsed into typed fields according to their kind. The reader keeps per-page state,
 * namely the current category and the categories by id, and a new page label resets it. Two
 * helpers give the caption text of set flag items and the parent row of a row.
 */
#include "profiles/core/ProfileDocument.h"

#include <map>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace
{
// Walks the file in the order the grid places its rows, and notes for each row the category
// that a row at a page's top joins there: the newest category of the newest page, or the
// first one of a repeated name.
class ProfileReader
{
public:
    explicit ProfileReader(ProfileDocument& document) : m_document(document) {}

    // An element directly under the root that is not a page is read as a parameter joining the
    // current category, which is -1 before any category.
    void ReadRoot(const wxXmlNode& root)
    {
        for (const wxXmlNode* node = root.GetChildren(); node; node = node->GetNext())
        {
            if (node->GetType() != wxXML_ELEMENT_NODE)
                continue;
            if (node->GetName() == "page")
                ReadPage(*node);
            else
                ReadParameter(*node, PageTop());
        }
    }

private:
    int PageTop() const { return m_pageCategory; }

    // Appends a row and returns it. The reference holds only until the next append, since the
    // vector may reallocate.
    ProfileRow& Add(ProfileRowKind kind, const wxXmlNode& element, int parent)
    {
        ProfileRow& row = m_document.rows.emplace_back();
        row.kind = kind;
        row.element = element.GetName();
        row.level = ProfileLevel(element);
        row.parent = parent;
        return row;
    }

    void ReadPage(const wxXmlNode& element)
    {
        for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
        {
            // A page row is made at each label child rather than at the page element. Each one
            // resets the current category and the name map, so categories before a page's label
            // stay with the page before.
            if (IsProfileElement(child, "label"))
            {
                ProfileRow& page = Add(ProfileRowKind::Page, element, -1);
                page.label = ProfileNodeText(child);
                m_pageCategory = -1;
                m_categories.clear();
                m_hasPage = true;
            }
            else if (IsProfileElement(child, "category"))
            {
                ReadCategory(*child);
            }
        }
    }

    void ReadCategory(const wxXmlNode& element)
    {
        wxString id;
        wxString label;
        for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
        {
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            if (child->GetName() == "id")
            {
                id = ProfileNodeText(child);
            }
            else if (child->GetName() == "label")
            {
                label = ProfileNodeText(child);
            }
            else if (child->GetName() == "help")
            {
                // Without a page the grid has nowhere to put the category.
                if (!m_hasPage)
                    continue;
                // The category row takes the id and label read so far, so those must come before
                // help; parameters after help join this category.
                ProfileRow& row = Add(ProfileRowKind::Category, element, -1);
                row.id = id;
                row.label = label;
                row.help = ProfileNodeText(child);
                const int index = static_cast<int>(m_document.rows.size()) - 1;
                // A repeated name goes on under the first category of that name.
                const auto [known, added] = m_categories.emplace(id, index);
                // Example: categories "a", "b" and "a" at rows 3, 7 and 9 leave the current
                // category at 3 after the third. An empty id never merges and always becomes
                // current.
                m_pageCategory = id.empty() || added ? index : known->second;
            }
            else
            {
                // A parameter inside a category but before its help joins whichever category was
                // current before it.
                ReadParameter(*child, PageTop());
            }
        }
    }

    void ReadParameter(const wxXmlNode& element, int parent)
    {
        const wxString& name = element.GetName();
        if (name == "parent")
            return ReadParent(element, parent);
        if (name == "preset")
        {
            ProfileRow& row = Add(ProfileRowKind::Preset, element, parent);
            // A preset has no id, label or value, only its two attributes, each set only by the
            // exact text "1".
            row.noOverwrite = element.GetAttribute("nooverwrite", wxString()) == "1";
            row.noMerge = element.GetAttribute("nomerge", wxString()) == "1";
            return;
        }
        static const std::map<wxString, ProfileRowKind> kinds = {
            {"choice", ProfileRowKind::Choice},   {"combobox", ProfileRowKind::Combobox},
            {"flags", ProfileRowKind::Flags},     {"checkbox", ProfileRowKind::CheckBox},
            {"color", ProfileRowKind::Colour},    {"int", ProfileRowKind::Int},
            {"textbox", ProfileRowKind::TextBox}, {"string", ProfileRowKind::String},
            {"dir", ProfileRowKind::Dir},
        };
        const auto kind = kinds.find(name);
        // Elements of any other name make no row.
        if (kind == kinds.end())
            return;
        ProfileRow& row = Add(kind->second, element, parent);
        row.id = ProfileChildText(element, "id");
        row.label = ProfileChildText(element, "label");
        row.help = ProfileChildText(element, "help");
        row.defaultText = ProfileChildText(element, "default");
        row.valueText = ProfileChildText(element, "value");
        switch (row.kind)
        {
        case ProfileRowKind::Choice:
        {
            // The items come from the value text, and the default text gives the number of the
            // chosen item.
            row.items = ParseProfileItems(row.valueText, false);
            // A number no item has stands for the first item, as the grid shows it.
            const ProfileItem* chosen = ChosenProfileItem(row.items, StrToLong(row.defaultText));
            row.number = chosen ? chosen->number : 0;
            break;
        }
        case ProfileRowKind::Combobox:
            row.items = ParseProfileItems(row.valueText, false);
            row.text = row.defaultText;
            break;
        case ProfileRowKind::Flags:
            row.items = ParseProfileItems(row.valueText, true);
            // Each flag is a check box named after its caption, and the grid cannot hold a
            // nameless one.
            if (std::erase_if(row.items,
                              [](const ProfileItem& item) { return item.caption.empty(); }))
                wxLogDebug("Flags '%s': items without a caption left out", row.id);
            // The set bits come from the default text, and the text form is rebuilt from those
            // items.
            row.number = ProfileFlagsValue(row.items, row.defaultText);
            row.text = ProfileFlagsText(row.items, row.number);
            break;
        case ProfileRowKind::CheckBox:
            // Only "true", in any letter case, checks the box; anything else, empty included,
            // leaves it clear.
            row.truth = row.valueText.Lower() == "true";
            break;
        case ProfileRowKind::Colour:
            row.rgb = ParseProfileColour(row.valueText);
            break;
        case ProfileRowKind::Int:
            row.number = StrToLong(row.valueText);
            break;
        default:
            row.text = row.valueText;
            break;
        }
    }

    // A parent row is made at its "help" child; the rows before that stand at the page's top,
    // those after it under the newest parent row the element made.
    void ReadParent(const wxXmlNode& element, int parent)
    {
        wxString id;
        wxString label;
        int row = -1;
        for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
        {
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            const wxString& name = child->GetName();
            if (name == "id")
            {
                id = ProfileNodeText(child);
            }
            else if (name == "label")
            {
                label = ProfileNodeText(child);
            }
            else if (name == "help")
            {
                // The row's own parent is the one this element stands under, so a parent nested in
                // another points at it. A second help child makes a second parent row.
                ProfileRow& made = Add(ProfileRowKind::Parent, element, parent);
                made.id = id;
                made.label = label;
                made.help = ProfileNodeText(child);
                row = static_cast<int>(m_document.rows.size()) - 1;
            }
            else if (name != "value")
            {
                // A nested parent element comes back through ReadParameter with this row as its
                // parent, so the depth of rows follows the XML.
                ReadParameter(*child, row >= 0 ? row : PageTop());
            }
        }
    }

    ProfileDocument& m_document;
    bool m_hasPage = false;
    int m_pageCategory = -1;              // the category a row at the page's top joins
    std::map<wxString, int> m_categories; // the newest page's categories by name
};
} // namespace

// Example: items A=1, B=2 and C=4 with value 5 give "A, C"; an item counts only when all of its
// bits are set in the value.
wxString ProfileFlagsText(const std::vector<ProfileItem>& items, long value)
{
    wxString text;
    for (const ProfileItem& item : items)
    {
        // The grid keeps an item's number as an int.
        const long number = static_cast<int>(item.number);
        if ((value & number) == number)
        {
            text += item.caption;
            text += ", ";
        }
    }
    // Drops the final ", " left by the loop; an empty text stays empty.
    if (text.length() > 1)
        text.Truncate(text.length() - 2);
    return text;
}

bool ReadProfileDocument(const wxXmlDocument& xml, ProfileDocument& document)
{
    // Cleared first, so that a failed read leaves no rows from an earlier document.
    document.rows.clear();
    if (!xml.IsOk() || !xml.GetRoot())
        return false;
    ProfileReader(document).ReadRoot(*xml.GetRoot());
    return true;
}

int ReadProfileDocument(const wxString& path, ProfileDocument& document, XmlStatus* status)
{
    document.rows.clear();
    wxXmlDocument xml;
    const XmlStatus loaded = LoadXmlFile(path, xml);
    // The status is set even on failure, so the caller can tell how the load went.
    if (status)
        *status = loaded;
    if (loaded != XmlStatus::Loaded || !xml.GetRoot())
        return -1;
    // The result needs no check here, because the root was checked above.
    ReadProfileDocument(xml, document);
    return 0;
}

const ProfileRow* ParentRowOf(const ProfileDocument& document, const ProfileRow& row)
{
    // A -1 or out-of-range index gives null, and so does a category's index, since only Parent
    // rows count.
    if (row.parent < 0 || static_cast<size_t>(row.parent) >= document.rows.size())
        return nullptr;
    const ProfileRow& parent = document.rows[static_cast<size_t>(row.parent)];
    return parent.kind == ProfileRowKind::Parent ? &parent : nullptr;
}
