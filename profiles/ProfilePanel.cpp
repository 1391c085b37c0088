/*
 * The output-settings panel stacks a profile chooser with a tree popup, a tool bar and a profile
 * grid. Picking a profile loads its file into the sheet that fills the grid. The tools save the
 * grid as a new or overwritten profile, delete the current profile, switch advanced rows and open
 * the output folder. GetParameters commits the grid's editor and fills the panel's own parameter
 * set from the sheet. Entries of deleted profiles stay owned in m_deletedProfiles, and a selection
 * event that names one of them is ignored.
 */
#include "profiles/ProfilePanel.h"

#include "controls/ProfileTree.h"
#include "controls/exChoiceCtrl.h"
#include "controls/exTreeCtrlPopup.h"
#include "controls/exTreeItemData.h"
#include "engine/AppUtils.h"
#include "engine/OutputFolder.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "engine/ProfileEntry.h"
#include "engine/Resources.h"
#include "engine/UserMessages.h"
#include "engine/gui/ResourceBitmap.h"
#include "platform/UserTexts.h"
#include "profiles/ParameterManagerGrid.h"
#include "profiles/ProfileDialogs.h"
#include "profiles/ProfileGrid.h"
#include "profiles/ProfileSheet.h"
#include "profiles/ProfileStore.h"

#include <wx/filefn.h>
#include <wx/propgrid/manager.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>

namespace
{
// Caption used for every message box the panel opens.
const wxString kCaption = "Quorvex";

void ShowNotice(const wxString& text)
{
    ShowUserMessage(text, kCaption, wxOK);
}

void ShowFailure(const wxString& text)
{
    ShowUserMessage(text, kCaption, wxOK | wxICON_ERROR);
}

bool AskYesNo(const wxString& text)
{
    // No is the default button; only an explicit Yes returns true.
    return ShowUserMessage(text, kCaption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

exTreeItemData* DataOf(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    // Null for an invalid item, an item without data, or data that is not exTreeItemData.
    return item.IsOk() ? dynamic_cast<exTreeItemData*>(tree.GetItemData(item)) : nullptr;
}
// The leaf that shows this profile, searched below `from`; none when it is not in the tree.
wxTreeItemId FindEntryItem(const wxTreeCtrl& tree, const CProfileEntry* entry,
                           const wxTreeItemId& from)
{
    // Depth-first search: each child is tested before its own subtree, and the first match in tree
    // order wins.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(from, cookie); child.IsOk();
         child = tree.GetNextChild(from, cookie))
    {
        const exTreeItemData* data = DataOf(tree, child);
        if (data && data->m_kind == exTreeItemData::Profile && data->m_entry == entry)
            return child;
        if (const wxTreeItemId found = FindEntryItem(tree, entry, child); found.IsOk())
            return found;
    }
    return wxTreeItemId();
}

wxTreeItemId FindEntryItem(const wxTreeCtrl& tree, const CProfileEntry* entry)
{
    const wxTreeItemId root = tree.GetRootItem();
    // An empty tree has no root, so no item is found.
    return root.IsOk() ? FindEntryItem(tree, entry, root) : wxTreeItemId();
}

// A plain tool's command goes on to the panel; once its handler has returned (and any box it
// opened has closed) the tool is drawn afresh as not under the pointer.
void ForgetToolHover(wxToolBar* toolBar, wxCommandEvent& event)
{
    // The id is captured now, because the deferred lambda runs after the event is gone.
    const int id = event.GetId();
    // The event goes straight to the parent's handler, so the panel's command runs inside this
    // call. Skip(false) keeps the toolkit from passing the event on a second time.
    event.Skip(false);
    toolBar->GetParent()->GetEventHandler()->ProcessEvent(event);
    // The toolkit keeps a tool's button drawn as under the pointer until the pointer leaves
    // it, which it never learns of while a box holds the pointer: a new button forgets that.
    toolBar->CallAfter(
        [toolBar, id]
        {
            const int pos = toolBar->GetToolPos(id);
            // If the tool was removed meanwhile, nothing is redrawn. RemoveTool hands back the
            // tool object, which InsertTool puts back at the same place.
            wxToolBarToolBase* tool = pos == wxNOT_FOUND ? nullptr : toolBar->RemoveTool(id);
            if (!tool)
                return;
            toolBar->InsertTool(size_t(pos), tool);
            // Realize rebuilds the bar, drawing the re-inserted tool fresh.
            toolBar->Realize();
        });
}
} // namespace

CProfilePanel::CProfilePanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_chooser = new exChoiceCtrl(this, wxID_ANY, wxString(), "comboBox");
    sizer->Add(m_chooser, 0, wxEXPAND);

    m_toolBar =
        new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                      wxTB_FLAT | wxTB_HORIZONTAL | wxTB_NODIVIDER | wxBORDER_NONE, "toolbar");
    m_toolBar->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
    const wxString& prefix = GetResPrefix();
    m_toolBar->AddTool(ID_SAVE_AS, "Save As...", LoadResBitmap(prefix, "saveas.png"), wxNullBitmap,
                       wxITEM_NORMAL, "Save as a new profile");
    m_toolBar->AddTool(ID_DELETE, "Delete", LoadResBitmap(prefix, "delete.png"), wxNullBitmap,
                       wxITEM_NORMAL, "Delete the current profile");
    m_toolBar->AddSeparator();
    m_toolBar->AddTool(ID_SHOW_ADVANCED, "Show advanced properties",
                       LoadResBitmap(prefix, "advprop.png"), wxNullBitmap, wxITEM_CHECK,
                       "Show advanced properties");
    m_toolBar->AddSeparator();
    m_toolBar->AddTool(ID_OPEN_OUTPUT_FOLDER, "Open Output Folder...",
                       LoadResBitmap(prefix, "jump2out.png"), wxNullBitmap, wxITEM_NORMAL,
                       "Open output folder");
    m_toolBar->Realize();
    sizer->Add(m_toolBar, 0, wxEXPAND);

    // The grid goes below chooser and tool bar and takes all remaining height.
    m_grid = new CProfileGrid(this, wxID_ANY);
    sizer->Add(m_grid, 1, wxEXPAND);

    SetSizer(sizer);
    Layout();

    // The sheet is built on the grid after layout, so it fills a grid that already has its size.
    m_sheet = std::make_unique<CProfileSheet>(m_grid);
    m_params = std::make_unique<CParameterManager>();

    Bind(wxEVT_TOOL, &CProfilePanel::OnSaveAs, this, ID_SAVE_AS);
    Bind(wxEVT_TOOL, &CProfilePanel::OnDelete, this, ID_DELETE);
    Bind(wxEVT_TOOL, &CProfilePanel::OnShowAdvanced, this, ID_SHOW_ADVANCED);
    Bind(wxEVT_TOOL, &CProfilePanel::OnOpenOutputFolder, this, ID_OPEN_OUTPUT_FOLDER);
    // The box this tool may open takes the pointer away without the toolkit telling the tool
    // bar, which would keep the tool drawn as under the pointer once the box has closed.
    m_toolBar->Bind(
        wxEVT_TOOL, [this](wxCommandEvent& event) { ForgetToolHover(m_toolBar, event); },
        ID_OPEN_OUTPUT_FOLDER);
    // The tools' states are set where they change, never by update-UI.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {}, ID_SAVE_AS, ID_OPEN_OUTPUT_FOLDER);
    // Selection events are accepted only from the chooser's id, and grid changes only from the
    // grid's id.
    Bind(EVT_PROFILE_SELECTED, &CProfilePanel::OnProfileSelected, this, m_chooser->GetId());
    Bind(wxEVT_PG_CHANGED, &CProfilePanel::OnPropertyChanged, this, m_grid->GetId());
}

CProfilePanel::~CProfilePanel()
{
    m_params.reset();
    m_sheet.reset();
}

int CProfilePanel::SetOutputFolder(const wxString& folder)
{
    // An empty folder is ignored and keeps the sheet's earlier default.
    if (!folder.empty() && m_sheet)
        m_sheet->m_defaultOutFolder = folder;
    return 0;
}

int CProfilePanel::SetProfileName(const wxString& name)
{
    m_profileName = name;
    return 0;
}

int CProfilePanel::LoadProfileTree()
{
    exTreeCtrlPopup* tree = m_chooser->GetTreePopup();
    if (!tree)
        return -1;
    const ProfileTreeContents contents = FillProfileTree(*tree, CPluginManager::Instance());

    // A stored name that names a category, or nothing, selects the first profile instead.
    if (m_profileName.empty() || !ChooseProfile(m_profileName))
    {
        if (contents.hasProfile)
            ChooseProfile(contents.firstProfile);
        else
            m_chooser->SetValue(wxString());
    }
    return 0;
}

bool CProfilePanel::ChooseProfile(const wxString& name)
{
    exTreeCtrlPopup* tree = m_chooser->GetTreePopup();
    if (!tree || !tree->GetRootItem().IsOk())
        return false;
    // Takes the first item under the root whose text matches; only a profile leaf is accepted.
    const exTreeItemData* data = DataOf(*tree, tree->FindItemByText(tree->GetRootItem(), name));
    if (!data || data->m_kind != exTreeItemData::Profile)
        return false;
    m_chooser->SetValue(name);
    // The chooser's text is set before the tree is selected. True only when the selection also
    // succeeded.
    return tree->SelectByText(name) == 0;
}

bool CProfilePanel::ChooseProfileItem(const wxTreeItemId& item)
{
    exTreeCtrlPopup* tree = m_chooser->GetTreePopup();
    const exTreeItemData* data = tree ? DataOf(*tree, item) : nullptr;
    // The tree item is selected first; a failed selection leaves the chooser's text unchanged.
    if (!data || data->m_kind != exTreeItemData::Profile || tree->SelectByItem(item) != 0)
        return false;
    // The chooser keeps the current item when its label is the text it is given.
    m_chooser->SetValue(tree->GetItemText(item));
    return true;
}

wxString CProfilePanel::GetProfileName() const
{
    return m_chooser->GetValue();
}

wxString CProfilePanel::GetOutputFolder() const
{
    // The output folder is the value of the grid row named "G_OutFolder"; it is empty when the
    // grid or that row is missing.
    const wxPGProperty* row = m_grid ? m_grid->GetPropertyByName("G_OutFolder") : nullptr;
    return row ? row->GetValue().GetString() : wxString();
}

bool CProfilePanel::HasOutputFolder() const
{
    return !GetOutputFolder().empty();
}

void CProfilePanel::SelectOutputFolderRow()
{
    if (!m_grid)
        return;
    if (wxPGProperty* row = m_grid->GetPropertyByName("G_OutFolder"))
        m_grid->SelectProperty(row, false);
}

IMMAVParameter* CProfilePanel::GetParameters()
{
    // The grid is a window: only the GUI thread may read it, before a worker takes the set.
    if (!m_params || !m_sheet || !wxIsMainThread())
        return nullptr;
    // Commits a value still being typed, so it is included in the set.
    m_grid->GetGrid()->CommitChangesFromEditor();
    return LoadFromGrid(*m_params, m_sheet.get()) == 0 ? m_params.get() : nullptr;
}

bool CProfilePanel::Enable(bool enable)
{
    m_chooser->Enable(enable);
    // Only these three tools follow the enabled state; the open-folder tool stays usable while the
    // panel is disabled.
    for (int tool : {ID_SAVE_AS, ID_DELETE, ID_SHOW_ADVANCED})
        m_toolBar->EnableTool(tool, enable);
    m_grid->Enable(enable);
    // Deselects any row while the grid is disabled.
    if (!enable)
        m_grid->ClearSelection();
    Refresh(true);
    return true;
}

CProfileEntry* CProfilePanel::CurrentProfile() const
{
    exTreeCtrlPopup* tree = m_chooser->GetTreePopup();
    if (!tree)
        return nullptr;
    const exTreeItemData* data = DataOf(*tree, tree->GetCurrentItem());
    // Null unless the tree's current item is a profile leaf.
    return data && data->m_kind == exTreeItemData::Profile ? data->m_entry : nullptr;
}

void CProfilePanel::OnProfileSelected(wxCommandEvent& event)
{
    // The chooser sends the profile entry as the event's client data.
    auto* entry = static_cast<CProfileEntry*>(event.GetClientData());
    if (!entry || !m_sheet || !m_grid)
        return;
    // Entries kept after a delete are never loaded again.
    for (const auto& deleted : m_deletedProfiles)
    {
        if (deleted.get() == entry)
            return;
    }
    int advanced = 0;
    // Load reports through advanced whether the profile has advanced rows. A failed load remembers
    // the name and tells the user.
    if (m_sheet->Load(entry->m_owner, entry->m_file, &advanced) == 0)
    {
        m_unreadableProfile.clear();
    }
    else
    {
        m_unreadableProfile = entry->m_name;
        ShowUnreadableProfile(entry->m_name, this);
    }
    // The advanced tool is enabled only for profiles that have advanced rows.
    m_toolBar->EnableTool(ID_SHOW_ADVANCED, advanced != 0);
    m_grid->SetFocus();
}

void CProfilePanel::OnShowAdvanced(wxCommandEvent&)
{
    if (!m_sheet || !m_grid)
        return;
    // View mode 2 shows advanced rows and 1 hides them, following the tool's checked state.
    m_sheet->m_viewMode = m_toolBar->GetToolState(ID_SHOW_ADVANCED) ? 2 : 1;
    m_sheet->ApplyViewMode();
}

void CProfilePanel::OnPropertyChanged(wxPropertyGridEvent& event)
{
    if (m_sheet && m_grid)
    {
        // The sheet handles the change first, so the tip shows the value as the sheet left it.
        m_sheet->OnPropertyChanged(event);
        RenewValueTip(event.GetProperty());
    }
    else
    {
        // Without a sheet or grid the event is skipped, so other handlers can still see it.
        event.Skip();
    }
}

void CProfilePanel::RenewValueTip(const wxPGProperty* property)
{
    // The grid sets a value's tip only as the pointer comes onto a row, so a value changed
    // under the pointer would keep showing the old text.
    wxPropertyGrid* grid = m_grid ? m_grid->GetGrid() : nullptr;
    if (!grid || !property || !grid->HasFlag(wxPG_TOOLTIPS))
        return;
    const wxPoint pointer =
        grid->CalcUnscrolledPosition(grid->ScreenToClient(wxGetMousePosition()));
    const wxPropertyGridHitTestResult hit = grid->HitTest(pointer);
    // Column 1 is the value column; a pointer over another row or over the label leaves the tip
    // alone.
    if (hit.GetProperty() != property || hit.GetColumn() != 1)
        return;
    // As the grid does it: a tip only for a value its cell cuts short.
    const wxString text = property->GetDisplayedString();
    // Example: a client width of 300 with the splitter at 120 leaves 180 pixels. A text 200 pixels
    // wide gets a tip, and one 150 pixels wide has its tip removed.
    if (grid->GetTextExtent(text).x > grid->GetClientSize().x - grid->GetSplitterPosition())
        grid->SetToolTip(text);
    else
        grid->UnsetToolTip();
}

void CProfilePanel::OnOpenOutputFolder(wxCommandEvent&)
{
    // Does nothing when the profile has no output-folder row.
    if (!m_sheet || !m_grid || !m_grid->GetPropertyByName("G_OutFolder"))
        return;
    const wxString folder = GetOutputFolder();
    if (folder.empty())
    {
        ShowUserMessage(_(kNoOutputFolderText), _(kCaption), wxOK | wxICON_ERROR,
                        this);
        return;
    }
    if (!wxDirExists(folder))
    {
        // A missing folder is created only after a Yes. A failed MakeDir shows its reason, and the
        // folder is not opened.
        const int answer = ShowUserMessage(
            wxString::Format(_("The output folder '%s' do not exist, create it now?"), folder),
            _(kCaption), wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES)
            return;
        wxString reason;
        if (MakeDir(folder, &reason) != 0)
        {
            ShowUserMessage(CreateFolderFailedText(folder, reason), _(kCaption),
                            wxOK | wxICON_ERROR, this);
            return;
        }
    }
    const bool shown =
        m_exploreFolder ? m_exploreFolder(folder) : ProfileDialogs().ExploreFolder(folder);
    if (!shown)
        ShowUserMessage(NoFileManagerText(folder), _(kCaption), wxOK | wxICON_ERROR, this);
}

void CProfilePanel::OnSaveAs(wxCommandEvent&)
{
    if (!m_sheet || !m_grid)
        return;
    const wxString currentName = m_chooser->GetValue();
    // Without a current profile name there is nothing to copy.
    if (currentName.empty())
        return;
    const wxString proposed = "Copy of " + currentName;

    wxString name;
    CProfileEntry* selected = nullptr;
    CProfileEntry* existing = nullptr;
    // Asks again until the name is new or overwriting is confirmed. Cancel or an empty name ends
    // the command, and the selected profile is read again on each round.
    for (;;)
    {
        if (!ProfileDialogs().AskText("Please give a new profile name", kCaption, proposed,
                                      GetParent(), name) ||
            name.empty())
            return;
        selected = CurrentProfile();
        if (!selected || !selected->m_category)
            return;
        // An existing name is looked up only within the selected profile's category.
        existing = FindListedProfile(*selected->m_category, name);
        if (!existing || AskYesNo("The profile name is exist, are you sure to overwrite?"))
            break;
    }

    // Commits any open edit so the saved document holds it.
    m_grid->GetGrid()->CommitChangesFromEditor();
    wxXmlDocument document;
    // A failed Save ends the command without a message.
    if (m_sheet->Save(document) != 0)
        return;

    if (existing)
    {
        const SavedProfile saved = OverwriteProfile(*existing, document);
        if (saved.error != ProfileStoreError::None)
        {
            ShowFailure("Saving the profile '" + name + "' failed. " +
                        DescribeProfileStoreError(saved.error, saved.path, wxString()));
            return;
        }
        // Overwriting keeps the existing leaf, which is found again by its entry and selected.
        ChooseProfileItem(FindEntryItem(*m_chooser->GetTreePopup(), saved.entry));
        ShowNotice("Encoding profile was saved successfully.");
        return;
    }

    // The owner's config path is read before saving; it is used only to describe a failure.
    const wxString configPath = selected->m_owner ? selected->m_owner->m_configPath : wxString();
    const SavedProfile saved = SaveNewProfile(*selected, currentName, name, document);
    if (saved.error != ProfileStoreError::None)
    {
        ShowFailure("Saving the profile '" + name + "' failed. " +
                    DescribeProfileStoreError(saved.error, saved.path, configPath));
        return;
    }

    // The new leaf goes directly above the profile it was saved from.
    exTreeCtrlPopup* tree = m_chooser->GetTreePopup();
    const wxTreeItemId current = tree->GetCurrentItem();
    const wxTreeItemId parent = tree->GetItemParent(current);
    const wxTreeItemId previous = tree->GetPrevSibling(current);
    auto* data = new exTreeItemData(exTreeItemData::Profile, saved.entry);
    // InsertItem after the previous sibling puts the new leaf directly above the current one.
    // Without a previous sibling it goes to position 0. Example: with the current profile first
    // under its category, the new leaf becomes the first child.
    const wxTreeItemId added = previous.IsOk()
                                   ? tree->InsertItem(parent, previous, name, 0, -1, data)
                                   : tree->InsertItem(parent, 0, name, 0, -1, data);
    ChooseProfileItem(added);
    ShowNotice("New encoding profile was saved successfully.");
}

void CProfilePanel::OnDelete(wxCommandEvent&)
{
    // Asks for confirmation before even looking up the current profile.
    if (!AskYesNo("Are you sure you want to delete the current profile?"))
        return;
    exTreeCtrlPopup* tree = m_chooser->GetTreePopup();
    CProfileEntry* entry = CurrentProfile();
    if (!tree || !entry)
        return;

    const wxString configPath = entry->m_owner ? entry->m_owner->m_configPath : wxString();
    // The name is copied before the delete because the message after it needs the name.
    const wxString name = entry->m_name;
    DeletedProfile deleted = DeleteProfile(*entry);
    if (deleted.error != ProfileStoreError::None)
    {
        ShowFailure("Deleting the profile '" + name + "' failed. " +
                    DescribeProfileStoreError(deleted.error, entry->m_file, configPath));
        return;
    }
    if (deleted.released)
        m_deletedProfiles.push_back(std::move(deleted.released));

    const wxTreeItemId leaf = tree->GetCurrentItem();
    // The next sibling is preferred, then the previous one. A neighbour with empty text is not
    // selected, and the selection is made before the leaf is removed.
    wxTreeItemId neighbour = tree->GetNextSibling(leaf);
    if (!neighbour.IsOk())
        neighbour = tree->GetPrevSibling(leaf);
    if (neighbour.IsOk() && !tree->GetItemText(neighbour).empty())
        ChooseProfileItem(neighbour);
    // The leaf is removed only after the store's delete has succeeded.
    tree->Delete(leaf);
    ShowNotice("Profile was deleted successfully.");
}
