/*
 * Builds and runs the Express main window. The constructor wires the run controller, the shared
 * command handlers and the controls, then restores the saved settings; closing saves them back.
 * Choosing a profile reloads it into m_params, and its allowed flags enable or disable the two
 * option boxes unless a run has them locked. The destructor shuts the run down and cuts the list's
 * links to the converter, this window and the popup before the members go. The folder buttons go
 * through the folder-dialog port and the desktop shell.
 */
#include "express/QuorvexXFrame.h"

#include "controls/ProfileTree.h"
#include "controls/exChoiceCtrl.h"
#include "controls/exListCtrl.h"
#include "controls/exTbButton.h"
#include "controls/exTreeCtrlPopup.h"
#include "controls/exTreeItemData.h"
#include "convertlist/ConvertListPanel.h"
#include "engine/AppUtils.h"
#include "engine/Config.h"
#include "engine/OutputFolder.h"
#include "engine/PluginManager.h"
#include "engine/ProfileEntry.h"
#include "engine/Resources.h"
#include "engine/UserMessages.h"
#include "engine/gui/ResourceBitmap.h"
#include "express/FolderDialogPort.h"
#include "express/controls/exBitmapButton.h"
#include "mainwindow/shared/DesktopShell.h"
#include "mainwindow/shared/MenuBuilder.h"
#include "mainwindow/shared/ProgramIcon.h"
#include "mainwindow/shared/RunWiring.h"
#include "mainwindow/shared/StartStopLook.h"
#include "mainwindow/shared/WindowGeometry.h"
#include "platform/UserTexts.h"
#include "profiles/core/ProfileParameters.h"

#include <algorithm>
#include <utility>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/translation.h>

// Taken once, at static initialisation, from the toolkit's id counter.
const wxWindowID CQuorvexXFrame::ID_PROFILE_CHOOSER = wxNewId();

namespace
{
wxStaticText* EmptyText(wxWindow* parent)
{
    return new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0);
}

wxStaticText* Label(wxWindow* parent, const char* text)
{
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
}

// At least 22 x 20, and wide enough for the picture with the theme's padding on both sides.
wxSize FolderButtonSize(const wxSize& best, const wxSize& picture)
{
    // Example: a 16 x 16 picture and a best size of 24 x 22 give 32 x 24. The width is max(22, 24,
    // 16 + 16) = 32 and the height is max(20, 22, 16 + 8) = 24.
    constexpr int kPadding = 8;
    return wxSize(std::max({22, best.x, picture.x + 2 * kPadding}),
                  std::max({20, best.y, picture.y + kPadding}));
}

wxBitmapButton* FolderButton(wxWindow* parent, const char* picture, const char* tip)
{
    const wxBitmap bitmap = LoadResBitmap(GetResPrefix(), picture);
    auto* button = new wxBitmapButton(parent, wxID_ANY, bitmap, wxDefaultPosition, wxSize(22, 20),
                                      wxBU_AUTODRAW, wxDefaultValidator, "button");
    // GTK pads the picture with the theme's button padding: 22 x 20 would show a sliver of it.
    // A picture missing from the archive leaves the button blank at its smallest size.
    const wxSize pictureSize = bitmap.IsOk() ? bitmap.GetSize() : wxSize();
    button->SetMinSize(FolderButtonSize(button->GetBestSize(), pictureSize));
    button->SetToolTip(tip);
    return button;
}

exTreeItemData* DataOf(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    // An invalid id, or data that is not exTreeItemData, gives null; callers treat that as not a
    // profile.
    return item.IsOk() ? dynamic_cast<exTreeItemData*>(tree.GetItemData(item)) : nullptr;
}
} // namespace

// The plain window delegates with empty run steps.
CQuorvexXFrame::CQuorvexXFrame() : CQuorvexXFrame(RunStartSteps{}) {}

CQuorvexXFrame::CQuorvexXFrame(RunStartSteps runSteps)
    : m_run(ExpressRunEdition(ExpressCommandTable()), *this, m_converter, std::move(runSteps))
{
    // The window's own set starts reset, before any profile is loaded into it.
    m_params.Reset();
    Create(nullptr, wxID_ANY, kExpressTitle, wxDefaultPosition, wxSize(1000, 740),
           wxDEFAULT_FRAME_STYLE, "frame");
    SetIcons(LoadProgramIcons(kExpressIconName));
    // This must exist before BuildControls, which hands it the list and asks it for the Download
    // menu.
    m_commands = std::make_unique<CSharedCommands>(*this, ExpressCommandIds(), kExpressHelpBook,
                                                   ExpressAboutEdition());
    m_commands->SetWindowStarting(&m_run.StartingFlag());

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    // Every control and the tool bar are children of this panel, so it must exist before
    // BuildControls.
    m_panel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    m_panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
    m_panel->SetMinSize(wxSize(320, 240));

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    BuildControls(panelSizer);
    // The panel owns the sizer from here. Fit then sizes the panel to its controls.
    m_panel->SetSizer(panelSizer, true);
    m_panel->Layout();
    panelSizer->Fit(m_panel);
    frameSizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(frameSizer);
    // The 320 x 240 minimum held only while the panel was fitted; from here the panel may shrink
    // to 300 x 200.
    m_panel->SetMinSize(wxSize(300, 200));
    Layout();

    // These three are bound at run time, so the destructor unbinds them. Start/Stop instead
    // reaches OnStartStop through the event table by ID_START_STOP.
    m_browseButton->Bind(wxEVT_BUTTON, &CQuorvexXFrame::OnBrowseOutputFolder, this);
    m_openFolderButton->Bind(wxEVT_BUTTON, &CQuorvexXFrame::OnOpenOutputFolder, this);
    m_exitButton->Bind(wxEVT_BUTTON, &CQuorvexXFrame::OnExitButton, this);
    // Queued by the chooser's drop-down; it reaches the window through the panel.
    Bind(EVT_PROFILE_SELECTED, &CQuorvexXFrame::OnProfileSelected, this, ID_PROFILE_CHOOSER);

    // The list keeps a raw pointer to this member menu; the destructor clears it.
    m_convertList->m_list->m_popupMenu = &m_listPopup;
    // Runs last, because it writes into the list, the folder text and the chooser, which must all
    // exist.
    LoadSettings();
}

void CQuorvexXFrame::BuildControls(wxSizer* panelSizer)
{
    // The list row: the tool bar above the list, in the "Converting List" box.
    auto* listRow = new wxBoxSizer(wxVERTICAL);
    auto* listBox =
        new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_ANY, "Converting List"), wxVERTICAL);
    auto* listInner = new wxBoxSizer(wxVERTICAL);
    // The tool bar must exist before it is added to listInner on the next line.
    CreateMenusAndToolBar();
    listInner->Add(m_toolBar, 0, wxEXPAND, 5);
    m_convertList = new CConvertListPanel(m_panel, *wxBLACK, wxSize(500, 300), wxLC_REPORT);
    // These raw links to this window, the converter and the list run are all cleared in the
    // destructor.
    m_convertList->m_listener = this;
    m_convertList->SetConverter(&m_converter);
    m_commands->SetList(m_convertList);
    // m_run keeps only a raw pointer to the list run; the destructor sets it back to null.
    m_listRun = std::make_unique<CConvertListRun>(*m_convertList);
    m_run.SetList(m_listRun.get());
    listInner->Add(m_convertList, 1, wxEXPAND | wxALL, 0);
    listBox->Add(listInner, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    listRow->Add(listBox, 1, wxEXPAND | wxALL, 8);
    panelSizer->Add(listRow, 2, wxEXPAND, 5);

    // The settings row: profile, output folder and the two boxes in the "Output Settings" box.
    auto* settingsRow = new wxBoxSizer(wxVERTICAL);
    auto* settingsBox =
        new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_ANY, "Output Settings"), wxVERTICAL);
    // Three columns, with the middle one growing. Each row has a label or empty text first, its
    // control in the middle and an empty text third, so every control sits in the growing column.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    grid->Add(Label(m_panel, "Encoding Profile"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_profileChooser = new exChoiceCtrl(m_panel, ID_PROFILE_CHOOSER, wxString(), "comboBox");
    m_profileChooser->SetToolTip("Select an encoding profile");
    grid->Add(m_profileChooser, 1, wxEXPAND | wxALL, 6);
    grid->Add(EmptyText(m_panel), 0, wxALL, 5);

    grid->Add(Label(m_panel, "Output Folder"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    m_outFolderText = new wxTextCtrl(m_panel, wxID_ANY, wxString(), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "text");
    folderRow->Add(m_outFolderText, 1, wxEXPAND | wxALL, 0);
    m_browseButton = FolderButton(m_panel, "openfolder1.png", "Select an output folder");
    folderRow->Add(m_browseButton, 0, wxEXPAND | wxALL, 0);
    m_openFolderButton = FolderButton(m_panel, "jump2out2.png", "Open output folder");
    folderRow->Add(m_openFolderButton, 0, wxEXPAND | wxALL, 0);
    grid->Add(folderRow, 1, wxEXPAND | wxALL, 6);
    grid->Add(EmptyText(m_panel), 0, wxALL, 5);

    grid->Add(EmptyText(m_panel), 0, wxALL, 5);
    auto* boxesRow = new wxBoxSizer(wxHORIZONTAL);
    m_overwriteCheck =
        new wxCheckBox(m_panel, wxID_ANY, "Overwrite existing files", wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "check");
    // Overwrite starts ticked and merge unticked. ApplyOptionBoxes later changes only whether the
    // boxes are enabled, never their ticks.
    m_overwriteCheck->SetValue(true);
    boxesRow->Add(m_overwriteCheck, 0, wxALL, 0);
    m_mergeCheck = new wxCheckBox(m_panel, wxID_ANY, "Merge converted files", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "check");
    m_mergeCheck->SetValue(false);
    boxesRow->Add(m_mergeCheck, 0, wxLEFT, 30);
    grid->Add(boxesRow, 0, wxEXPAND | wxALL, 6);

    settingsBox->Add(grid, 0, wxEXPAND | wxALL, 10);
    settingsRow->Add(settingsBox, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    panelSizer->Add(settingsRow, 0, wxEXPAND, 5);

    // The button row: Start/Stop on the left, Exit on the right.
    auto* buttonRow = new wxBoxSizer(wxVERTICAL);
    // Only the first three cells are used. The empty text in growable column 1 pushes Exit to the
    // right edge.
    auto* buttons = new wxFlexGridSizer(2, 7, 0, 0);
    buttons->AddGrowableCol(1);
    buttons->SetFlexibleDirection(wxBOTH);
    buttons->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const wxString& prefix = GetResPrefix();
    // Its id is ID_START_STOP, so its clicks reach OnStartStop through the event table.
    m_startButton = new exBitmapButton(m_panel, ID_START_STOP, wxSize(76, 30), "button");
    // false gives the look the button shows before any run.
    const StartStopLook& start = StartStopLookFor(false);
    m_startButton->SetLabelBold(true);
    m_startButton->SetLabelColour(start.labelColour);
    m_startButton->SetLabel(start.label);
    m_startButton->SetBitmapLabel(LoadResBitmap(prefix, start.normalPicture));
    m_startButton->SetBitmapDisabled(LoadResBitmap(prefix, start.disabledPicture));
    buttons->Add(m_startButton, 0, wxALL, 5);
    buttons->Add(EmptyText(m_panel), 0, wxALL, 5);
    m_exitButton = new exBitmapButton(m_panel, wxID_ANY, wxSize(76, 30), "button");
    m_exitButton->SetLabelColour(*wxBLACK);
    m_exitButton->SetLabelBold(false);
    m_exitButton->SetBitmapLabel(LoadResBitmap(prefix, "exit1.png"));
    m_exitButton->SetLabel("Exit");
    buttons->Add(m_exitButton, 0, wxALIGN_RIGHT | wxALL, 5);
    buttonRow->Add(buttons, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    panelSizer->Add(buttonRow, 0, wxEXPAND | wxALL, 5);
}

CQuorvexXFrame::~CQuorvexXFrame()
{
    // The run is shut down and made to forget the list before the list's own links are cut.
    m_run.ShutDown();
    m_run.SetList(nullptr);
    // The list's own teardown must not reach the converter, which goes first.
    if (m_convertList)
    {
        m_convertList->SetConverter(nullptr);
        m_convertList->m_converter = nullptr;
        m_convertList->m_listener = nullptr;
        m_convertList->m_list->m_popupMenu = nullptr;
    }
    m_commands->SetList(nullptr);
    for (wxWindow* child : GetChildren())
        child->Hide();
    // Only the handlers bound in the constructor need undoing; the event table entries need none.
    m_browseButton->Unbind(wxEVT_BUTTON, &CQuorvexXFrame::OnBrowseOutputFolder, this);
    m_openFolderButton->Unbind(wxEVT_BUTTON, &CQuorvexXFrame::OnOpenOutputFolder, this);
    m_exitButton->Unbind(wxEVT_BUTTON, &CQuorvexXFrame::OnExitButton, this);
}

void CQuorvexXFrame::CreateMenusAndToolBar()
{
    // The Download menu is built from the codecs text in the resources. The popup takes its
    // entries from the same command table.
    SetMenuBar(BuildMenuBar(MenuEdition::Express, ExpressCommandTable(),
                            m_commands->CreateDownloadMenu(LoadCodecsText(GetResPrefix()))));
    AppendMenuItems(m_listPopup, ListPopupTexts(MenuEdition::Express), ExpressCommandTable());

    m_toolBar = new wxToolBar(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_FLAT | wxTB_NODIVIDER | wxCLIP_CHILDREN, "toolbar");
    m_toolBar->SetToolBitmapSize(wxSize(24, 20));
    m_toolBar->SetBackgroundColour(m_panel->GetBackgroundColour());
    struct ToolRow
    {
        int id;
        const char* normal;
        const char* disabled;
        const char* tip;
        const char* caption;
    };
    // The tool bar holds only Add and Remove, each an exTbButton with a normal and a disabled
    // picture.
    const ToolRow tools[] = {
        {ID_ADD_FILES, "add1.png", "add2.png", "Add media files for converting", "Add"},
        {ID_REMOVE_FILES, "remove1.png", "remove2.png", "Remove selected media files", "Remove"},
    };
    const wxString& prefix = GetResPrefix();
    for (const ToolRow& tool : tools)
    {
        auto* button = new exTbButton(m_toolBar, tool.id, LoadResBitmap(prefix, tool.normal),
                                      LoadResBitmap(prefix, tool.disabled));
        button->SetBackgroundColour(m_toolBar->GetBackgroundColour());
        button->SetToolTip(tool.tip);
        button->SetLabel(tool.caption, false);
        m_toolBar->AddControl(button);
    }
    // Realize must follow the last AddControl, or the added tools are not laid out.
    m_toolBar->Realize();
}

void CQuorvexXFrame::LoadSettings()
{
    CConfig* config = CConfig::Instance();
    // Without a config the window is only centred: the folder text stays empty and the profile
    // chooser is never filled.
    if (!config)
    {
        Centre(wxBOTH);
        return;
    }
    RestoreWindowGeometry(*this, *config);
    m_convertList->SetColumnWidths(config->GetValue("listcols"));
    wxString folder = config->GetValue("outfolder");
    // An empty stored folder becomes "Output" under the current working folder; for example
    // "/work" gives "/work/Output".
    if (folder.empty())
        folder = DefaultOutputFolder(wxGetCwd());
    // ChangeValue sets the text without sending a text-changed event, unlike SetValue.
    m_outFolderText->ChangeValue(folder);
    FillProfileTree(config->GetValue("profile"));
}

void CQuorvexXFrame::FillProfileTree(const wxString& nameToSelect)
{
    exTreeCtrlPopup* tree = m_profileChooser->GetTreePopup();
    // Without a tree popup there is nothing to fill, and no profile is selected.
    if (!tree)
        return;
    const ProfileTreeContents contents = ::FillProfileTree(*tree, CPluginManager::Instance());
    const wxTreeItemId root = contents.root;

    // Only a profile counts: a stored name that now names a category, or nothing, selects the
    // first profile instead.
    const auto select = [&](const wxString& name)
    {
        const exTreeItemData* data = DataOf(*tree, tree->FindItemByText(root, name));
        if (!data || data->m_kind != exTreeItemData::Profile)
            return false;
        m_profileChooser->SetValue(name);
        // A match counts only when SelectByText returns 0. Example: a stored name that now names a
        // category fails above, and the first profile is selected instead.
        return tree->SelectByText(name) == 0;
    };
    if (nameToSelect.empty() || !select(nameToSelect))
    {
        // When the tree holds no profile at all, the chooser stays empty.
        if (contents.hasProfile)
            select(contents.firstProfile);
    }
}

void CQuorvexXFrame::SaveSettings()
{
    CConfig* config = CConfig::Instance();
    if (!config)
        return;
    StoreWindowGeometry(*this, *config);
    config->SetValue("listcols", m_convertList->GetColumnWidths());
    // The chooser's shown text is saved; FillProfileTree looks that same text up again on the next
    // start.
    config->SetValue("profile", m_profileChooser->GetValue());
    config->SetValue("outfolder", m_outFolderText->GetValue());
}

void CQuorvexXFrame::OnEraseBackground(wxEraseEvent&)
{
    // The panel covers the whole client area: nothing of the frame's own background shows.
}

void CQuorvexXFrame::OnClose(wxCloseEvent& event)
{
    // The close goes through the run wiring, which gets SaveSettings as its save step.
    CloseWindowWithRun(event, *this, m_run, [this] { SaveSettings(); });
}

void CQuorvexXFrame::OnProfileSelected(wxCommandEvent& event)
{
    // The profile pointer travels in the event's client data and is kept on the chooser as well.
    m_chosenProfile = static_cast<CProfileEntry*>(event.GetClientData());
    m_profileChooser->SetClientData(m_chosenProfile);
    // On failure the boxes keep their state. A null profile fails without a message; a non-null
    // one whose file cannot be read has already reset m_params.
    if (LoadFromProfileFile(m_chosenProfile, &m_params) != 0)
    {
        if (m_chosenProfile)
            ShowUnreadableProfile(m_chosenProfile->m_name, this);
        return;
    }
    ApplyOptionBoxes();
}

void CQuorvexXFrame::ApplyOptionBoxes()
{
    // During a run the boxes stay locked; the run's end applies the profile's rule.
    if (m_locked)
        return;
    // Only whether the boxes are enabled follows the profile; their ticks are left as they are.
    const OptionBoxes boxes = OptionBoxesFor(m_params);
    m_overwriteCheck->Enable(boxes.overwriteEnabled);
    m_mergeCheck->Enable(boxes.mergeEnabled);
}

void CQuorvexXFrame::EnableOutputControls(bool enable)
{
    m_profileChooser->Enable(enable);
    m_profileChooser->Refresh(true);
    m_outFolderText->Enable(enable);
    m_browseButton->Enable(enable);
    m_openFolderButton->Enable(enable);
    // Disabling locks both boxes whatever the profile allows. Enabling restores them through
    // ApplyOptionBoxes, which does nothing while m_locked is set.
    if (!enable)
    {
        m_mergeCheck->Enable(false);
        m_overwriteCheck->Enable(false);
        return;
    }
    ApplyOptionBoxes();
}

void CQuorvexXFrame::OnBrowseOutputFolder(wxCommandEvent&)
{
    // A folder not made yet opens the chooser at the folder it would go into.
    wxString path = NearestExistingFolder(m_outFolderText->GetValue());
    // The text changes only on OK, and SetValue does send a text-changed event.
    if (FolderDialogs().ChooseFolder(_("Select a folder for saving converted media files:"), path))
        m_outFolderText->SetValue(path);
}

void CQuorvexXFrame::OnOpenOutputFolder(wxCommandEvent&)
{
    const wxString folder = m_outFolderText->GetValue();
    // Only an exactly empty text asks for a folder. A text of blanks goes through wxDirExists and
    // is offered for creation.
    switch (OutputFolderStepFor(folder, wxDirExists(folder)))
    {
    case OutputFolderStep::AskForFolder:
        ShowUserMessage(_(kNoOutputFolderText), _(kMessageCaption),
                        wxOK | wxICON_ERROR, this);
        m_outFolderText->SetFocus();
        return;
    case OutputFolderStep::OfferCreate:
    {
        const int answer = ShowUserMessage(
            wxString::Format(_("The output folder '%s' does not exist, create it now?"), folder),
            _(kMessageCaption), wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES)
            return;
        wxString reason;
        if (MakeDir(folder, &reason) != 0)
        {
            ShowUserMessage(CreateFolderFailedText(folder, reason), _(kMessageCaption),
                            wxOK | wxICON_ERROR, this);
            m_outFolderText->SetFocus();
            return;
        }
        // A folder just made falls through to be opened like an existing one.
        break;
    }
    case OutputFolderStep::Open:
        break;
    }
    // Both an existing folder and one just created reach this point.
    if (!DesktopShell().ExploreFolder(folder))
        ShowUserMessage(NoFileManagerText(folder), _(kMessageCaption), wxOK | wxICON_ERROR, this);
}

void CQuorvexXFrame::OnMenuOpenOutputFolder(wxCommandEvent&)
{
    // The menu command reuses the button handler, which ignores the event it is given.
    wxCommandEvent open(wxEVT_BUTTON, 0);
    OnOpenOutputFolder(open);
}

void CQuorvexXFrame::OnExitButton(wxCommandEvent&)
{
    // The Exit command of the menu: a close the user may still refuse.
    wxCommandEvent exit(wxEVT_MENU, ID_EXIT);
    exit.SetEventObject(this);
    ProcessWindowEvent(exit);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CQuorvexXFrame, wxFrame)
    EVT_MENU(ID_OPEN_OUTPUT_FOLDER, CQuorvexXFrame::OnMenuOpenOutputFolder)
    EVT_BUTTON(ID_START_STOP, CQuorvexXFrame::OnStartStop)
    EVT_MENU_RANGE(ID_START_STOP, ID_STOP, CQuorvexXFrame::OnStartStop)
    EVT_ERASE_BACKGROUND(CQuorvexXFrame::OnEraseBackground)
    EVT_CLOSE(CQuorvexXFrame::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on
