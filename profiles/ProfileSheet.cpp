/*
 * Turns a parsed profile document into rows of a wxPropertyGridManager and keeps dependent rows in
 * step while values change. Load clears the grid and the records, then walks the document's rows
 * in order and hands each to AddProfileRow, which picks a handler by the row's kind. Each handler
 * builds a property, and AddRow places it through PlaceRow, which renames names that clash, and
 * attaches a CProfileParam record through RegisterParam. The records are owned by m_params and
 * hang on their rows as client data. ApplyViewMode reads each record's level, and ApplyRowChange
 * reads its file key. Rows go to the page most recently made by AddPage, so a page row must come
 * before the rows meant for it.
 */
#include "profiles/ProfileSheet.h"

#include "engine/XmlFile.h"
#include "profiles/EditChoiceProperty.h"
#include "profiles/FolderProperty.h"
#include "profiles/core/FrameSizePresets.h"
#include "profiles/core/ProfileRowRules.h"

#include <set>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/props.h>
#include <wx/wupdlock.h>

namespace
{
// Text colour of level-2 rows, set in RegisterParam; the background below tints only the
// G_OutFolder row made by AddPreset.
const wxColour kAdvancedTextColour(5, 5, 80);
const wxColour kOutFolderBackground(255, 255, 240);

// Each item's number becomes its choice value, so a choice row's value is the item's number, not
// its position: items numbered 10 and 20 give values 10 and 20.
wxPGChoices MakeChoices(const std::vector<ProfileItem>& items)
{
    wxPGChoices choices;
    for (const ProfileItem& item : items)
        choices.Add(item.caption, static_cast<int>(item.number));
    return choices;
}

// A row's boolean value; an integer counts when it is not 0, anything else is false.
bool TruthOf(const wxPGProperty* row)
{
    if (!row)
        return false;
    const wxVariant value = row->GetValue();
    if (value.IsType(wxPG_VARIANT_TYPE_BOOL))
        return value.GetBool();
    if (value.IsType(wxPG_VARIANT_TYPE_LONG))
        return value.GetLong() != 0;
    return false;
}

// A row's integer value (a choice's chosen number); 0 for other values.
long NumberOf(const wxPGProperty* row)
{
    if (!row)
        return 0;
    const wxVariant value = row->GetValue();
    return value.IsType(wxPG_VARIANT_TYPE_LONG) ? value.GetLong() : 0;
}

// The row's key: its record's, or for a row without one its own name.
wxString KeyOf(const wxPGProperty* row)
{
    // The record is the one RegisterParam hung on the row, so a row renamed by PlaceRow still
    // answers with the file's key.
    if (const auto* record = static_cast<const CProfileParam*>(row->GetClientData()))
        return record->m_paramName;
    return row->GetBaseName();
}

// Whether a row of that name already stands where the grid keeps names unique: among the rows
// a page holds at its top or in its categories.
bool PageHoldsName(wxPropertyGridPage& page, const wxString& name)
{
    if (name.empty())
        return false;
    const wxPGProperty* found = page.GetPropertyByName(name);
    if (!found)
        return false;
    // A name found under a non-category parent row does not count, since the grid names such
    // children inside their parent.
    const wxPGProperty* parent = found->GetParent();
    return !parent || parent->IsCategory() || parent->IsRoot();
}

// The names of the parent's children as the grid holds them.
std::set<wxString> ChildNames(const wxPGProperty& parent)
{
    std::set<wxString> names;
    for (unsigned int i = 0; i < parent.GetChildCount(); ++i)
        names.insert(parent.Item(i)->GetBaseName());
    return names;
}
} // namespace

// Load replaces this default with the G_OutFolder value shown before each reload.
CProfileSheet::CProfileSheet(wxPropertyGridManager* grid)
    : m_grid(grid), m_defaultOutFolder(wxGetCwd() + "/Output")
{
}

CProfileSheet::~CProfileSheet() = default;

CPluginEntry* CProfileSheet::GetOwner() const
{
    // Load stores the owner as the grid's client data, so this gives null before the first Load.
    return m_grid ? static_cast<CPluginEntry*>(m_grid->GetClientData()) : nullptr;
}

int CProfileSheet::Load(CPluginEntry* owner, const wxString& path, int* advanced)
{
    if (!m_grid)
        return -1;
    m_grid->SetClientData(owner);
    // Read before Clear, so the folder shown before the reload becomes the starting value of the
    // new profile's G_OutFolder row in AddPreset.
    if (const wxPGProperty* folder = m_grid->GetPropertyByName("G_OutFolder"))
        m_defaultOutFolder = folder->GetValue().GetString();

    // Freezes painting until Load returns, so the clear and rebuild show as one change.
    wxWindowUpdateLocker frozen(m_grid);
    m_params.clear();
    m_grid->Clear();
    m_newestPage = nullptr;
    m_rowNames.Clear();

    ProfileDocument profile;
    XmlStatus status = XmlStatus::Loaded;
    if (ReadProfileDocument(path, profile, &status) != 0)
    {
        wxLogDebug("Profile '%s' not loaded: %s", path, DescribeXmlStatus(status));
        return -1;
    }

    // The grid rows made so far by the profile's row index, for the rows placed under them.
    std::vector<wxPGProperty*> rowOf(profile.rows.size(), nullptr);
    for (size_t i = 0; i < profile.rows.size(); ++i)
    {
        const ProfileRow& row = profile.rows[i];
        // rowOf is filled in document order, so a parent index pointing at a later row, a page or
        // a dropped row still holds null, and the row then goes to the page top.
        wxPGProperty* parentRow =
            ParentRowOf(profile, row) ? rowOf[static_cast<size_t>(row.parent)] : nullptr;
        rowOf[i] = AddProfileRow(row, parentRow);
    }

    // Applied once after every row exists, so all bool rows, however nested, draw as check boxes.
    m_grid->SetPropertyAttributeAll(wxPG_BOOL_USE_CHECKBOX, true);
    if (const wxPGProperty* preset = m_grid->GetPropertyByName("FrameSize.V_FrameSize_Preset"))
    {
        // setSize true writes the preset's width and height into their rows before the pad row is
        // set from keep-aspect.
        ApplyFrameSizePreset(static_cast<int>(NumberOf(preset)), true);
        UpdatePadColour();
    }
    // A profile saved with video or audio switched off shows those rows as the switch says.
    if (const wxPGProperty* video = m_grid->GetPropertyByName("V_Enable"); video && !TruthOf(video))
        EnableVideo(false);
    if (const wxPGProperty* audio = m_grid->GetPropertyByName("A_Enable"); audio && !TruthOf(audio))
        EnableAudio(false);

    // A single record of level 2 or higher gives 1; the failure paths return earlier, so *advanced
    // is untouched then.
    if (advanced)
    {
        *advanced = std::any_of(m_params.begin(), m_params.end(),
                                [](const auto& param) { return param->m_level > 1; })
                        ? 1
                        : 0;
    }
    return 0;
}

wxPGProperty* CProfileSheet::AddProfileRow(const ProfileRow& row, wxPGProperty* parentRow)
{
    // Page rows give null, so a row naming a page as its parent is placed at the page top.
    switch (row.kind)
    {
    case ProfileRowKind::Page:
        return AddPage(row);
    case ProfileRowKind::Category:
        return AddCategory(row);
    case ProfileRowKind::Parent:
        return AddParent(row, parentRow);
    case ProfileRowKind::Preset:
        return AddPreset(row, parentRow);
    case ProfileRowKind::Combobox:
        return AddChoice(row, parentRow, true);
    case ProfileRowKind::Choice:
        return AddChoice(row, parentRow, false);
    case ProfileRowKind::Flags:
        return AddFlags(row, parentRow);
    case ProfileRowKind::CheckBox:
        return AddCheckBox(row, parentRow);
    case ProfileRowKind::Colour:
        return AddColour(row, parentRow);
    case ProfileRowKind::Int:
        return AddInt(row, parentRow);
    case ProfileRowKind::TextBox:
        return AddTextRow<wxLongStringProperty>(row, parentRow);
    case ProfileRowKind::String:
        return AddTextRow<wxStringProperty>(row, parentRow);
    case ProfileRowKind::Dir:
        return AddTextRow<CFolderProperty>(row, parentRow);
    }
    return nullptr;
}

wxPGProperty* CProfileSheet::AddPage(const ProfileRow& row)
{
    // Categories and rows attach to this page until the next page row.
    m_newestPage = m_grid->AddPage(row.label);
    return nullptr;
}

wxPGProperty* CProfileSheet::AddCategory(const ProfileRow& row)
{
    if (!m_newestPage)
        return nullptr;
    wxString name = row.id;
    const wxPGProperty* existing =
        PageHoldsName(*m_newestPage, name) ? m_newestPage->GetPropertyByName(name) : nullptr;
    if (existing && existing->IsCategory())
    {
        // The grid holds one category of a name and goes on under the one it has.
        wxLogDebug("Profile category '%s' repeated; its rows join the first one", name);
        m_newestPage->Append(new wxPropertyCategory(row.label, name));
        return nullptr;
    }
    // When a non-category row already holds the id, the category gets a unique name, while its
    // record keeps row.id as the key.
    if (existing)
        name = m_rowNames.Unique(m_newestPage, name,
                                 [this](const wxString& n)
                                 { return PageHoldsName(*m_newestPage, n); });
    wxPGProperty* category = m_newestPage->Append(new wxPropertyCategory(row.label, name));
    category->SetHelpString(row.help);
    RegisterParam(row, category, nullptr, row.id);
    return category;
}

wxPGProperty* CProfileSheet::AddChoice(const ProfileRow& row, wxPGProperty* parentRow,
                                       bool editable)
{
    wxPGChoices choices = MakeChoices(row.items);
    wxPGProperty* made = nullptr;
    // A combobox keeps free text and starts from row.text; a plain choice starts at the item whose
    // number is row.number.
    if (editable)
        made = new CEditChoiceProperty(row.label, row.id, choices, row.text);
    else
        made = new wxEnumProperty(row.label, row.id, choices, static_cast<int>(row.number));
    return AddRow(row, made, parentRow, row.id, row.help, parentRow);
}

wxPGProperty* CProfileSheet::AddFlags(const ProfileRow& row, wxPGProperty* parentRow)
{
    wxPGChoices choices = MakeChoices(row.items);
    return AddRow(row, new wxFlagsProperty(row.label, row.id, choices, row.number), parentRow,
                  row.id, row.help, parentRow);
}

wxPGProperty* CProfileSheet::AddCheckBox(const ProfileRow& row, wxPGProperty* parentRow)
{
    return AddRow(row, new wxBoolProperty(row.label, row.id, row.truth), parentRow, row.id,
                  row.help, parentRow);
}

wxPGProperty* CProfileSheet::AddColour(const ProfileRow& row, wxPGProperty* parentRow)
{
    // rgb packs red, green and blue in its low three bytes: 0x102030 gives red 0x10, green 0x20,
    // blue 0x30.
    const wxColour colour((row.rgb >> 16) & 0xFF, (row.rgb >> 8) & 0xFF, row.rgb & 0xFF);
    return AddRow(row, new wxColourProperty(row.label, row.id, colour), parentRow, row.id, row.help,
                  parentRow);
}

wxPGProperty* CProfileSheet::AddInt(const ProfileRow& row, wxPGProperty* parentRow)
{
    return AddRow(row, new wxIntProperty(row.label, row.id, row.number), parentRow, row.id,
                  row.help, parentRow);
}

template <class Property>
wxPGProperty* CProfileSheet::AddTextRow(const ProfileRow& row, wxPGProperty* parentRow)
{
    return AddRow(row, new Property(row.label, row.id, row.text), parentRow, row.id, row.help,
                  parentRow);
}

wxPGProperty* CProfileSheet::AddParent(const ProfileRow& row, wxPGProperty* parentRow)
{
    return AddRow(row, new wxStringProperty(row.label, row.id, wxS("<composed>")), parentRow,
                  row.id, row.help, parentRow);
}

wxPGProperty* CProfileSheet::AddPreset(const ProfileRow& row, wxPGProperty* parentRow)
{
    // The preset's rows stand under the parent row, yet their records name none.
    wxPGProperty* folder =
        AddRow(row, new CFolderProperty("Output Folder", "G_OutFolder", m_defaultOutFolder),
               parentRow, "G_OutFolder", "Set converted file's output folder", nullptr);
    // Null when there is no page yet; PlaceRow then drops the Overwrite and Merge rows too.
    if (folder)
        folder->SetBackgroundColour(kOutFolderBackground, wxPG_DONT_RECURSE);
    // Overwrite starts true and Merge false on every load, unless the preset row's flags leave
    // them out.
    if (!row.noOverwrite)
    {
        AddRow(row, new wxBoolProperty("Overwrite", "G_Overwrite", true), parentRow, "G_Overwrite",
               "Overwrite existing files", nullptr);
    }
    if (!row.noMerge)
    {
        AddRow(row, new wxBoolProperty("Merge", "G_Merge", false), parentRow, "G_Merge",
               "Merge converted files", nullptr);
    }
    // The folder row stands for the preset, so rows naming the preset as parent go under it.
    return folder;
}

CProfileParam* CProfileSheet::RegisterParam(const ProfileRow& profileRow, wxPGProperty* row,
                                            wxPGProperty* parentRow, const wxString& key)
{
    auto param = std::make_unique<CProfileParam>();
    param->m_level = profileRow.level;
    param->m_row = row;
    param->m_parentRow = parentRow;
    param->m_elementName = profileRow.element;
    param->m_paramName = key;
    // Hidden at creation when the current view mode excludes the level, so a reload keeps the
    // chosen view.
    row->Hide(!IsShownAtLevel(param->m_level), wxPG_DONT_RECURSE);
    // m_params keeps ownership; the grid holds only the address, which stays valid as the vector
    // grows because each record is allocated on its own.
    row->SetClientData(param.get());
    if (param->m_level == 2)
        row->SetTextColour(kAdvancedTextColour, wxPG_DONT_RECURSE);
    m_params.push_back(std::move(param));
    return m_params.back().get();
}

wxPGProperty* CProfileSheet::PlaceRow(wxPGProperty* row, wxPGProperty* parentRow)
{
    if (!m_newestPage)
    {
        // The grid never took the row, so it is freed here and the caller sees null.
        delete row;
        return nullptr;
    }
    const wxString name = row->GetBaseName();
    if (parentRow)
    {
        const auto known = [parentRow] { return ChildNames(*parentRow); };
        // known gives the names the grid already holds under parentRow; an empty name is replaced
        // as well as a taken one.
        if (name.empty() || m_rowNames.Holds(parentRow, name, known))
        {
            wxLogDebug("Profile row '%s' renamed: its parent holds that name", name);
            row->SetName(m_rowNames.Unique(parentRow, name,
                                           [&](const wxString& n)
                                           { return m_rowNames.Holds(parentRow, n, known); }));
        }
        m_rowNames.Add(parentRow, row->GetBaseName());
        return m_newestPage->AppendIn(parentRow, row);
    }
    // Page-top and category rows share one set of names on the page, so a clash with any of them
    // renames the row.
    if (PageHoldsName(*m_newestPage, name))
    {
        wxLogDebug("Profile row '%s' renamed: the page holds that name", name);
        row->SetName(m_rowNames.Unique(m_newestPage, name,
                                       [this](const wxString& n)
                                       { return PageHoldsName(*m_newestPage, n); }));
    }
    return m_newestPage->Append(row);
}

wxPGProperty* CProfileSheet::AddRow(const ProfileRow& profileRow, wxPGProperty* row,
                                    wxPGProperty* parentRow, const wxString& key,
                                    const wxString& help, wxPGProperty* recordParent)
{
    wxPGProperty* placed = PlaceRow(row, parentRow);
    if (!placed)
        return nullptr;
    // Help text and record are attached only after placement succeeded, so a dropped row leaves no
    // record.
    placed->SetHelpString(help);
    RegisterParam(profileRow, placed, recordParent, key);
    return placed;
}

bool CProfileSheet::IsShownAtLevel(int32_t level) const
{
    return IsShownInViewMode(level, m_viewMode);
}

void CProfileSheet::ApplyViewMode()
{
    if (!m_grid)
        return;
    wxWindowUpdateLocker frozen(m_grid);
    // Each row is decided by its own record's level, not by its parent's.
    for (const auto& param : m_params)
    {
        if (param && param->m_row)
            param->m_row->Hide(!IsShownAtLevel(param->m_level), wxPG_DONT_RECURSE);
    }
}

void CProfileSheet::OnPropertyChanged(wxPropertyGridEvent& event)
{
    if (wxPGProperty* row = event.GetProperty())
        ApplyRowChange(row);
    // Skip lets handlers further along, such as the panel's, see the same event.
    event.Skip();
}

void CProfileSheet::ApplyRowChange(wxPGProperty* row)
{
    if (!m_grid || !row)
        return;
    wxWindowUpdateLocker frozen(m_grid);
    // The key comes from the record, so a row renamed on load still triggers its rule.
    switch (RuleOfKey(KeyOf(row)))
    {
    case ProfileRowRule::VideoSwitch:
        EnableVideo(TruthOf(row));
        break;
    case ProfileRowRule::AudioSwitch:
        EnableAudio(TruthOf(row));
        break;
    case ProfileRowRule::FrameSizePreset:
        ApplyFrameSizePreset(static_cast<int>(NumberOf(row)), true);
        break;
    case ProfileRowRule::KeepAspect:
        UpdatePadColour();
        break;
    case ProfileRowRule::None:
        break;
    }
}

void CProfileSheet::EnableTree(wxPGProperty* row, bool enable)
{
    // The grid skips a row already in that state without looking at the rows under it.
    m_grid->EnableProperty(row, enable);
    for (unsigned int i = 0; i < row->GetChildCount(); ++i)
        EnableTree(row->Item(i), enable);
}

void CProfileSheet::EnableVideo(bool enable)
{
    if (!m_grid)
        return;
    if (wxPGProperty* video = m_grid->GetPropertyByName("Video"))
        EnableTree(video, enable);
    // Disabling the Video subtree may take V_Enable with it, so the switch is enabled again to let
    // video be turned back on.
    if (!enable)
    {
        if (wxPGProperty* switchRow = m_grid->GetPropertyByName("V_Enable"))
            m_grid->EnableProperty(switchRow, true);
    }
    else if (m_grid->GetPropertyByName("FrameSize"))
    {
        // EnableTree also enabled width and height, so the preset is applied again with setSize
        // false to restore their editability without changing their values.
        ApplyFrameSizePreset(
            static_cast<int>(NumberOf(m_grid->GetPropertyByName("FrameSize.V_FrameSize_Preset"))),
            false);
    }
}

void CProfileSheet::EnableAudio(bool enable)
{
    if (!m_grid)
        return;
    if (wxPGProperty* audio = m_grid->GetPropertyByName("Audio"))
        EnableTree(audio, enable);
    if (!enable)
    {
        if (wxPGProperty* switchRow = m_grid->GetPropertyByName("A_Enable"))
            m_grid->EnableProperty(switchRow, true);
    }
}

void CProfileSheet::ApplyFrameSizePreset(int preset, bool setSize)
{
    if (!m_grid || !m_grid->GetPropertyByName("FrameSize"))
        return;
    const FrameSizePreset size = FindFrameSizePreset(preset);
    wxPGProperty* width = m_grid->GetPropertyByName("FrameSize.V_FrameSize_Width");
    wxPGProperty* height = m_grid->GetPropertyByName("FrameSize.V_FrameSize_Height");
    // The custom preset keeps whatever width and height the rows hold.
    if (setSize && preset != kCustomFrameSizePreset)
    {
        for (auto [row, value] : {std::pair{width, size.width}, std::pair{height, size.height}})
        {
            // Only rows holding integers are written; a row of another type keeps its value.
            if (row && row->GetValue().IsType(wxPG_VARIANT_TYPE_LONG))
                m_grid->SetPropertyValue(row, static_cast<long>(value));
        }
    }
    // Runs even when setSize is false, which is how EnableVideo relocks fixed sizes.
    for (wxPGProperty* row : {width, height})
    {
        if (row)
            m_grid->EnableProperty(row, size.editable != 0);
    }
}

void CProfileSheet::UpdatePadColour()
{
    if (!m_grid)
        return;
    wxPGProperty* pad = m_grid->GetPropertyByName("FrameSize.V_PadColor");
    if (!pad)
        return;
    // A missing keep-aspect row counts as false, which leaves the pad row disabled.
    m_grid->EnableProperty(pad,
                           TruthOf(m_grid->GetPropertyByName("FrameSize.V_FrameSize_KeepAspect")));
}
