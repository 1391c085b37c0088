#include "profiles/ProfileSheet.h"

#include "engine/XmlFile.h"
#include "profiles/EditChoiceProperty.h"
#include "profiles/FolderProperty.h"
#include "profiles/FrameSizePresets.h"
#include "profiles/core/ProfileFormat.h"

#include <set>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/props.h>
#include <wx/wupdlock.h>
#include <wx/xml/xml.h>

namespace
{
const wxColour kAdvancedTextColour(5, 5, 80);
const wxColour kOutFolderBackground(255, 255, 240);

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

CProfileSheet::CProfileSheet(wxPropertyGridManager* grid)
    : m_grid(grid), m_defaultOutFolder(wxGetCwd() + "/Output")
{
}

CProfileSheet::~CProfileSheet() = default;

CPluginEntry* CProfileSheet::GetOwner() const
{
    return m_grid ? static_cast<CPluginEntry*>(m_grid->GetClientData()) : nullptr;
}

int CProfileSheet::Load(CPluginEntry* owner, const wxString& path, int* advanced)
{
    if (!m_grid)
        return -1;
    m_grid->SetClientData(owner);
    if (const wxPGProperty* folder = m_grid->GetPropertyByName("G_OutFolder"))
        m_defaultOutFolder = folder->GetValue().GetString();

    wxWindowUpdateLocker frozen(m_grid);
    m_params.clear();
    m_grid->Clear();
    m_newestPage = nullptr;
    m_rowNames.Clear();

    wxXmlDocument document;
    const XmlStatus status = LoadXmlFile(path, document);
    if (status != XmlStatus::Loaded || !document.GetRoot())
    {
        wxLogDebug("Profile '%s' not loaded: %s", path, DescribeXmlStatus(status));
        return -1;
    }

    for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node; node = node->GetNext())
    {
        if (node->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (node->GetName() == "page")
            AddPage(*node);
        else
            AddParameter(*node, nullptr);
    }

    m_grid->SetPropertyAttributeAll(wxPG_BOOL_USE_CHECKBOX, true);
    if (const wxPGProperty* preset = m_grid->GetPropertyByName("FrameSize.V_FrameSize_Preset"))
    {
        ApplyFrameSizePreset(static_cast<int>(NumberOf(preset)), true);
        UpdatePadColour();
    }
    // A profile saved with video or audio switched off shows those rows as the switch says.
    if (const wxPGProperty* video = m_grid->GetPropertyByName("V_Enable"); video && !TruthOf(video))
        EnableVideo(false);
    if (const wxPGProperty* audio = m_grid->GetPropertyByName("A_Enable"); audio && !TruthOf(audio))
        EnableAudio(false);

    if (advanced)
    {
        *advanced = std::any_of(m_params.begin(), m_params.end(),
                                [](const auto& param) { return param->m_level > 1; })
                        ? 1
                        : 0;
    }
    return 0;
}

int CProfileSheet::AddPage(const wxXmlNode& element)
{
    for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
    {
        if (IsProfileElement(child, "label"))
            m_newestPage = m_grid->AddPage(ProfileNodeText(child));
        else if (IsProfileElement(child, "category"))
            AddCategory(*child);
    }
    return 0;
}

int CProfileSheet::AddCategory(const wxXmlNode& element)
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
            if (!m_newestPage)
                continue;
            wxString name = id;
            const wxPGProperty* existing = PageHoldsName(*m_newestPage, name)
                                               ? m_newestPage->GetPropertyByName(name)
                                               : nullptr;
            if (existing && existing->IsCategory())
            {
                // The grid holds one category of a name and goes on under the one it has.
                wxLogDebug("Profile category '%s' repeated; its rows join the first one", name);
                m_newestPage->Append(new wxPropertyCategory(label, name));
                continue;
            }
            if (existing)
                name = m_rowNames.Unique(m_newestPage, name,
                                         [this](const wxString& n)
                                         { return PageHoldsName(*m_newestPage, n); });
            wxPGProperty* row = m_newestPage->Append(new wxPropertyCategory(label, name));
            row->SetHelpString(ProfileNodeText(child));
            RegisterParam(element, row, nullptr, id);
        }
        else
        {
            AddParameter(*child, nullptr);
        }
    }
    return 0;
}

int CProfileSheet::AddParameter(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const wxString& name = element.GetName();
    if (name == "combobox")
        return AddChoice(element, parentRow, true);
    if (name == "choice")
        return AddChoice(element, parentRow, false);
    if (name == "flags")
        return AddFlags(element, parentRow);
    if (name == "checkbox")
        return AddCheckBox(element, parentRow);
    if (name == "color")
        return AddColour(element, parentRow);
    if (name == "int")
        return AddInt(element, parentRow);
    if (name == "textbox")
        return AddTextBox(element, parentRow);
    if (name == "string")
        return AddString(element, parentRow);
    if (name == "dir")
        return AddDir(element, parentRow);
    if (name == "parent")
        return AddParent(element, parentRow);
    if (name == "preset")
        return AddPreset(element, parentRow);
    return -1;
}

int CProfileSheet::AddChoice(const wxXmlNode& element, wxPGProperty* parentRow, bool editable)
{
    const wxString id = ProfileChildText(element, "id");
    const wxString text = ProfileChildText(element, "default");
    const std::vector<ProfileItem> items =
        ParseProfileItems(ProfileChildText(element, "value"), false);
    wxPGChoices choices = MakeChoices(items);
    wxPGProperty* row = nullptr;
    if (editable)
    {
        row = new CEditChoiceProperty(ProfileChildText(element, "label"), id, choices, text);
    }
    else
    {
        // The toolkit shows nothing for a number no item has; the first item stands for it.
        const ProfileItem* chosen = ChosenProfileItem(items, StrToLong(text));
        row = new wxEnumProperty(ProfileChildText(element, "label"), id, choices,
                                 chosen ? static_cast<int>(chosen->number) : 0);
    }
    AddRow(element, row, parentRow, id, ProfileChildText(element, "help"), parentRow);
    return 0;
}

int CProfileSheet::AddFlags(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const wxString id = ProfileChildText(element, "id");
    std::vector<ProfileItem> items = ParseProfileItems(ProfileChildText(element, "value"), true);
    // Each flag is a check box named after its caption, and the grid cannot hold a nameless one.
    if (std::erase_if(items, [](const ProfileItem& item) { return item.caption.empty(); }) > 0)
        wxLogDebug("Flags '%s': items without a caption left out", id);
    wxPGChoices choices = MakeChoices(items);
    const long value = ProfileFlagsValue(items, ProfileChildText(element, "default"));
    AddRow(element, new wxFlagsProperty(ProfileChildText(element, "label"), id, choices, value),
           parentRow, id, ProfileChildText(element, "help"), parentRow);
    return 0;
}

int CProfileSheet::AddCheckBox(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const wxString id = ProfileChildText(element, "id");
    const bool value = ProfileChildText(element, "value").Lower() == "true";
    AddRow(element, new wxBoolProperty(ProfileChildText(element, "label"), id, value), parentRow,
           id, ProfileChildText(element, "help"), parentRow);
    return 0;
}

int CProfileSheet::AddColour(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const wxString id = ProfileChildText(element, "id");
    const uint32_t rgb = ParseProfileColour(ProfileChildText(element, "value"));
    const wxColour colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    AddRow(element, new wxColourProperty(ProfileChildText(element, "label"), id, colour), parentRow,
           id, ProfileChildText(element, "help"), parentRow);
    return 0;
}

int CProfileSheet::AddInt(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const wxString id = ProfileChildText(element, "id");
    const long value = StrToLong(ProfileChildText(element, "value"));
    AddRow(element, new wxIntProperty(ProfileChildText(element, "label"), id, value), parentRow, id,
           ProfileChildText(element, "help"), parentRow);
    return 0;
}

template <class Property>
int CProfileSheet::AddTextRow(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const wxString id = ProfileChildText(element, "id");
    AddRow(element,
           new Property(ProfileChildText(element, "label"), id, ProfileChildText(element, "value")),
           parentRow, id, ProfileChildText(element, "help"), parentRow);
    return 0;
}

int CProfileSheet::AddTextBox(const wxXmlNode& element, wxPGProperty* parentRow)
{
    return AddTextRow<wxLongStringProperty>(element, parentRow);
}

int CProfileSheet::AddString(const wxXmlNode& element, wxPGProperty* parentRow)
{
    return AddTextRow<wxStringProperty>(element, parentRow);
}

int CProfileSheet::AddDir(const wxXmlNode& element, wxPGProperty* parentRow)
{
    return AddTextRow<CFolderProperty>(element, parentRow);
}

int CProfileSheet::AddParent(const wxXmlNode& element, wxPGProperty* parentRow)
{
    wxString id;
    wxString label;
    wxPGProperty* row = nullptr;
    for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (child->GetName() == "id")
            id = ProfileNodeText(child);
        else if (child->GetName() == "label")
            label = ProfileNodeText(child);
        else if (child->GetName() == "help")
            row = AddRow(element, new wxStringProperty(label, id, wxS("<composed>")), parentRow, id,
                         ProfileNodeText(child), parentRow);
        else if (child->GetName() != "value")
            AddParameter(*child, row);
    }
    return 0;
}

int CProfileSheet::AddPreset(const wxXmlNode& element, wxPGProperty* parentRow)
{
    const bool noOverwrite = element.GetAttribute("nooverwrite", wxString()) == "1";
    const bool noMerge = element.GetAttribute("nomerge", wxString()) == "1";
    // The preset's rows stand under the parent row, yet their records name none.
    if (wxPGProperty* folder =
            AddRow(element, new CFolderProperty("Output Folder", "G_OutFolder", m_defaultOutFolder),
                   parentRow, "G_OutFolder", "Set converted file's output folder", nullptr))
    {
        folder->SetBackgroundColour(kOutFolderBackground, wxPG_DONT_RECURSE);
    }
    if (!noOverwrite)
    {
        AddRow(element, new wxBoolProperty("Overwrite", "G_Overwrite", true), parentRow,
               "G_Overwrite", "Overwrite existing files", nullptr);
    }
    if (!noMerge)
    {
        AddRow(element, new wxBoolProperty("Merge", "G_Merge", false), parentRow, "G_Merge",
               "Merge converted files", nullptr);
    }
    return 0;
}

CProfileParam* CProfileSheet::RegisterParam(const wxXmlNode& element, wxPGProperty* row,
                                            wxPGProperty* parentRow, const wxString& key)
{
    auto param = std::make_unique<CProfileParam>();
    param->m_level = ProfileLevel(element);
    param->m_row = row;
    param->m_parentRow = parentRow;
    param->m_elementName = element.GetName();
    param->m_paramName = key;
    row->Hide(!IsShownAtLevel(param->m_level), wxPG_DONT_RECURSE);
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
        delete row;
        return nullptr;
    }
    const wxString name = row->GetBaseName();
    if (parentRow)
    {
        const auto known = [parentRow] { return ChildNames(*parentRow); };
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
    if (PageHoldsName(*m_newestPage, name))
    {
        wxLogDebug("Profile row '%s' renamed: the page holds that name", name);
        row->SetName(m_rowNames.Unique(m_newestPage, name,
                                       [this](const wxString& n)
                                       { return PageHoldsName(*m_newestPage, n); }));
    }
    return m_newestPage->Append(row);
}

wxPGProperty* CProfileSheet::AddRow(const wxXmlNode& element, wxPGProperty* row,
                                    wxPGProperty* parentRow, const wxString& key,
                                    const wxString& help, wxPGProperty* recordParent)
{
    wxPGProperty* placed = PlaceRow(row, parentRow);
    if (!placed)
        return nullptr;
    placed->SetHelpString(help);
    RegisterParam(element, placed, recordParent, key);
    return placed;
}

bool CProfileSheet::IsShownAtLevel(int32_t level) const
{
    return level != 0 && level <= m_viewMode;
}

void CProfileSheet::ApplyViewMode()
{
    if (!m_grid)
        return;
    wxWindowUpdateLocker frozen(m_grid);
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
    event.Skip();
}

void CProfileSheet::ApplyRowChange(wxPGProperty* row)
{
    if (!m_grid || !row)
        return;
    wxWindowUpdateLocker frozen(m_grid);
    const wxString key = KeyOf(row);
    if (key == "V_Enable")
        EnableVideo(TruthOf(row));
    else if (key == "A_Enable")
        EnableAudio(TruthOf(row));
    else if (key == "V_FrameSize_Preset")
        ApplyFrameSizePreset(static_cast<int>(NumberOf(row)), true);
    else if (key == "V_FrameSize_KeepAspect")
        UpdatePadColour();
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
    if (!enable)
    {
        if (wxPGProperty* switchRow = m_grid->GetPropertyByName("V_Enable"))
            m_grid->EnableProperty(switchRow, true);
    }
    else if (m_grid->GetPropertyByName("FrameSize"))
    {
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
    if (setSize && preset != kCustomFrameSizePreset)
    {
        for (auto [row, value] : {std::pair{width, size.width}, std::pair{height, size.height}})
        {
            if (row && row->GetValue().IsType(wxPG_VARIANT_TYPE_LONG))
                m_grid->SetPropertyValue(row, static_cast<long>(value));
        }
    }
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
    m_grid->EnableProperty(pad,
                           TruthOf(m_grid->GetPropertyByName("FrameSize.V_FrameSize_KeepAspect")));
}
