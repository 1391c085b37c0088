// CProfileSheet::Save: the rows of every page handed to the profile core, which writes them.
#include "profiles/ProfileSheet.h"
#include "profiles/core/ProfileWriter.h"

#include <algorithm>
#include <map>
#include <wx/propgrid/manager.h>

namespace
{
// Maps a record's element name to the kind of row it is saved as; any name not listed here,
// "string" among them, gives String.
ProfileRowKind KindOf(const wxString& element)
{
    if (element == "category")
        return ProfileRowKind::Category;
    if (element == "parent")
        return ProfileRowKind::Parent;
    if (element == "preset")
        return ProfileRowKind::Preset;
    if (element == "choice")
        return ProfileRowKind::Choice;
    if (element == "combobox")
        return ProfileRowKind::Combobox;
    if (element == "flags")
        return ProfileRowKind::Flags;
    if (element == "checkbox")
        return ProfileRowKind::CheckBox;
    if (element == "color")
        return ProfileRowKind::Colour;
    if (element == "int")
        return ProfileRowKind::Int;
    if (element == "textbox")
        return ProfileRowKind::TextBox;
    if (element == "dir")
        return ProfileRowKind::Dir;
    return ProfileRowKind::String;
}

// One caption and value pair for each entry of the grid row's choice list, in the grid's order.
std::vector<ProfileItem> ItemsOf(const wxPGChoices& choices)
{
    std::vector<ProfileItem> items;
    for (unsigned int i = 0; i < choices.GetCount(); ++i)
        items.push_back(ProfileItem{choices.GetLabel(i), choices.GetValue(i)});
    return items;
}

// The row's value as text: the variant's own string when it holds one, otherwise the grid's text
// form of the value.
wxString StringOf(const wxPGProperty& row)
{
    const wxVariant value = row.GetValue();
    return value.IsType(wxPG_VARIANT_TYPE_STRING) ? value.GetString() : row.GetValueAsString();
}

// The value the grid row holds now, in the fields of its kind.
void ReadValue(const wxPGProperty& row, ProfileRow& profileRow)
{
    const wxVariant value = row.GetValue();
    switch (profileRow.kind)
    {
    case ProfileRowKind::Choice:
        // A choice keeps the number of the item it shows; a value of any other type gives 0.
        profileRow.number = value.IsType(wxPG_VARIANT_TYPE_LONG) ? value.GetLong() : 0;
        profileRow.items = ItemsOf(row.GetChoices());
        break;
    case ProfileRowKind::Combobox:
        profileRow.text = StringOf(row);
        profileRow.items = ItemsOf(row.GetChoices());
        break;
    case ProfileRowKind::Flags:
        // Flags are kept as the full text of the set items, with the item list beside it.
        profileRow.text = row.GetValueAsString(wxPG_FULL_VALUE);
        profileRow.items = ItemsOf(row.GetChoices());
        break;
    case ProfileRowKind::CheckBox:
        profileRow.truth = value.IsType(wxPG_VARIANT_TYPE_BOOL) && value.GetBool();
        break;
    case ProfileRowKind::Int:
        profileRow.number = value.IsType(wxPG_VARIANT_TYPE_LONG) ? value.GetLong() : 0L;
        break;
    case ProfileRowKind::Colour:
    {
        wxColour colour;
        if (value.GetType() == "wxColour")
            colour << value;
        // Packs the colour as 0x00RRGGBB, so red 255, green 128 and blue 0 give 0xFF8000; a value
        // that is not a valid wxColour gives 0.
        profileRow.rgb = colour.IsOk()
                             ? (static_cast<uint32_t>(colour.Red()) << 16 |
                                static_cast<uint32_t>(colour.Green()) << 8 | colour.Blue())
                             : 0;
        break;
    }
    default:
        profileRow.text = StringOf(row);
        break;
    }
}

bool IsPresetKey(const wxString& key)
{
    return key == "G_OutFolder" || key == "G_Overwrite" || key == "G_Merge";
}
} // namespace

// Builds the rows page by page: a Page row, then that page's records in m_params order, each with
// the index of the row it stands under. Without a grid the document is empty.
ProfileDocument CProfileSheet::Rows() const
{
    ProfileDocument profile;
    if (!m_grid)
        return profile;
    for (unsigned int pageIndex = 0; pageIndex < m_grid->GetPageCount(); ++pageIndex)
    {
        const wxPropertyGridPageState* state = m_grid->GetPage(pageIndex);
        ProfileRow& page = profile.rows.emplace_back();
        page.kind = ProfileRowKind::Page;
        page.element = "page";
        page.label = m_grid->GetPageName(static_cast<int>(pageIndex));

        // Each row stands under the row it stands under in the grid, so nested parents and
        // rows that joined an earlier category are written where they are.
        std::map<const wxPGProperty*, int> indexOfRow;
        // The records are scanned once per page, and only those whose grid row lies on this page
        // are taken, so a record without a grid row is never written.
        for (size_t i = 0; i < m_params.size(); ++i)
        {
            const CProfileParam* record = m_params[i].get();
            if (!record || !record->m_row || record->m_row->GetParentState() != state)
                continue;
            const wxPGProperty& row = *record->m_row;
            ProfileRow profileRow;
            profileRow.kind = KindOf(record->m_elementName);
            profileRow.element = record->m_elementName;
            profileRow.level = record->m_level;
            profileRow.id = record->m_paramName;
            profileRow.label = row.GetLabel();
            profileRow.help = row.GetHelpString();
            // Every row of this page added so far, apart from presets, is in indexOfRow; a row
            // whose grid parent is not among them, such as one at the page's root, gets -1.
            const auto parent = indexOfRow.find(row.GetParent());
            profileRow.parent = parent != indexOfRow.end() ? parent->second : -1;
            if (profileRow.kind == ProfileRowKind::Preset)
            {
                // One preset made the rows that follow one another; a row it did not make
                // is noted as its attribute, so the saved profile leaves it out again.
                bool hasOverwrite = false;
                bool hasMerge = false;
                // j walks the run of consecutive preset records from i and stops at the first
                // record of another element or key, or at a second G_OutFolder, which starts the
                // next preset. Example: G_OutFolder, G_Merge, G_OutFolder stops at i+2, so
                // noOverwrite is set and noMerge is not.
                size_t j = i;
                for (; j < m_params.size() && m_params[j]->m_elementName == "preset" &&
                       IsPresetKey(m_params[j]->m_paramName) &&
                       (j == i || m_params[j]->m_paramName != "G_OutFolder");
                     ++j)
                {
                    hasOverwrite = hasOverwrite || m_params[j]->m_paramName == "G_Overwrite";
                    hasMerge = hasMerge || m_params[j]->m_paramName == "G_Merge";
                }
                // A preset row carries no key, label or help; only its kind, element, level,
                // parent and the two attributes remain.
                profileRow.id.clear();
                profileRow.label.clear();
                profileRow.help.clear();
                profileRow.noOverwrite = !hasOverwrite;
                profileRow.noMerge = !hasMerge;
                profile.rows.push_back(std::move(profileRow));
                // Moves past the records the run covered; the loop's ++i then lands on the first
                // record after it.
                i = std::max(i, j - 1);
                continue;
            }
            // Category and parent rows hold no value of their own.
            if (profileRow.kind != ProfileRowKind::Category &&
                profileRow.kind != ProfileRowKind::Parent)
                ReadValue(row, profileRow);
            // The index is taken before the push, so it is this row's position, and later children
            // of this grid row find it.
            indexOfRow[&row] = static_cast<int>(profile.rows.size());
            profile.rows.push_back(std::move(profileRow));
        }
    }
    return profile;
}

int CProfileSheet::Save(wxXmlDocument& document) const
{
    // The rows are rebuilt from the grid on every save, and the result is 0 in every case.
    WriteProfileDocument(Rows(), document);
    return 0;
}
