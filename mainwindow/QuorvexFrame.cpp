/*
 * Builds the full edition's main window. A docking manager lays out the player, output settings,
 * conversion list, file explorer and information panes, and shared commands and a run controller
 * are wired to the list and the converter. Each panel is built through CreatePanel, so one that
 * fails leaves its pane out and its pointer unset; the handlers check that pointer before use.
 * While m_building is set, size events skip the manager's update, so the restored geometry and
 * layout are applied by the constructor's single closing Update. The destructor shuts the run down
 * and cuts the list's links before the manager is uninitialised.
 */
#include "mainwindow/QuorvexFrame.h"

#include "controls/exDirCtrl.h"
#include "controls/exListCtrl.h"
#include "controls/exTbButton.h"
#include "convertlist/ConvertListPanel.h"
#include "engine/Config.h"
#include "mainwindow/FrameLayout.h"
#include "mainwindow/panels/ExplorerPanel.h"
#include "mainwindow/panels/InfoPanel.h"
#include "mainwindow/panels/PreviewWin.h"
#include "mainwindow/shared/DesktopShell.h"
#include "mainwindow/shared/ProgramIcon.h"
#include "mainwindow/shared/RunWiring.h"
#include "mainwindow/shared/WindowGeometry.h"
#include "profiles/ProfilePanel.h"

#include <exception>
#include <functional>
#include <utility>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

// Taken from the toolkit's identifier counter when statics are set up; the event table routes
// status bar updates by it.
const wxWindowID CQuorvexFrame::ID_STATUS_BAR = wxNewId();

namespace
{
const wxString kTitle = "Quorvex";

// The side panes: the manager's default pane with its border off and a maximize button.
wxAuiPaneInfo SidePane(const wxString& name)
{
    return wxAuiPaneInfo().DefaultPane().Name(name).Caption(name).PaneBorder(false).MaximizeButton(
        true);
}

// A panel that cannot be built leaves its pane out; the window still opens.
template <typename Make>
int CreatePanel(const std::function<void(const wxString&)>& check, const wxString& pane, Make make)
{
    // The check gets the pane's name before the panel is made. A standard exception thrown by
    // either step, or a null panel, gives -1.
    try
    {
        if (check)
            check(pane);
        return make() ? 0 : -1;
    }
    catch (const std::exception&)
    {
        return -1;
    }
}
} // namespace

// Builds the window with no run steps and no build check, both left as empty functions.
CQuorvexFrame::CQuorvexFrame() : CQuorvexFrame({}, {}) {}

CQuorvexFrame::CQuorvexFrame(RunStartSteps runSteps, PanelBuildCheck beforePanelBuilt)
    : m_beforePanelBuilt(std::move(beforePanelBuilt)), m_auiManager(nullptr, wxAUI_MGR_DEFAULT),
      m_commands(nullptr),
      m_run(FullRunEdition(FullCommandTable()), *this, m_converter, std::move(runSteps))
{
    // The window is centred at this size at once; LoadSettings may then replace it with the stored
    // geometry.
    Create(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(1000, 740), wxDEFAULT_FRAME_STYLE,
           "frame");
    SetIcons(LoadProgramIcons(kFullIconName));
    Centre(wxBOTH);
    // Made after Create, with the window's command table and the first Download menu identifier;
    // the list reaches it later in CreateConvertListPanel.
    m_commands = std::make_unique<CSharedCommands>(
        *this, SharedCommandIds{FullCommandTable(), ID_DOWNLOAD_FIRST}, "help.htb",
        FullAboutEdition());
    // The commands see a start under way in the window through the run's flag.
    m_commands->SetWindowStarting(&m_run.StartingFlag());
    m_commands->SetBeforeRemove(
        [this](const std::vector<MediaFileInfo*>& records)
        {
            // The player must not keep, or write a failure into, a record that is freed.
            if (m_previewPanel)
            {
                for (MediaFileInfo* record : records)
                    m_previewPanel->ForgetItem(record);
            }
        });

    // Set before any pane is added, so every AddPane below docks into this frame.
    m_auiManager.SetManagedWindow(this);
    m_sizeGuard = std::make_unique<CFrameSizeGuard>(*this);
    BuildMenus();

    // Each pane is added only when its panel was built. The two right-hand panes share layer 0 at
    // positions 0 and 1, and so do the two left-hand ones.
    if (CreatePreviewPanel() == 0)
        AddPane(m_previewPanel, SidePane(kPlayerPane)
                                    .Right()
                                    .Layer(0)
                                    .Position(0)
                                    .MinSize(222, 100)
                                    .BestSize(250, 200));
    if (CreateProfilePanel() == 0)
    {
        AddPane(m_profilePanel, SidePane(kSettingsPane)
                                    .Right()
                                    .Layer(0)
                                    .Position(1)
                                    .MinSize(220, 220)
                                    .BestSize(250, 200));
        // Open Output Folder asks the desktop through the same port as the rest of the window.
        m_profilePanel->SetFolderExplorer([](const wxString& folder)
                                          { return DesktopShell().ExploreFolder(folder); });
        // The player reads the output settings only when both panels exist.
        if (m_previewPanel)
            m_previewPanel->SetProfileSetting(m_profilePanel);
    }
    if (CreateConvertListPanel() == 0)
    {
        AddPane(m_convertList, wxAuiPaneInfo().CenterPane().Name(kContentPane));
        m_convertList->m_list->m_popupMenu = &m_listPopup;
    }
    if (CreateExplorerPanel() == 0)
    {
        AddPane(m_explorerPanel,
                SidePane(kExplorerPane).Left().Layer(0).Position(0).MinSize(190, 190));
        // Files the explorer sends go to this window; the destructor clears this link.
        m_explorerPanel->m_receiver = this;
        m_explorerPanel->m_tree->SetPopupMenu(&m_explorerPopup);
    }
    if (CreateInfoPanel() == 0)
        AddPane(
            m_infoPanel,
            SidePane(kInfoPane).Left().Layer(0).Position(1).MinSize(190, 190).BestSize(190, 190));

    BuildToolBar();
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, ID_STATUS_BAR, "status_line");
    ShowRunState(false);

    m_auiManager.SetFlags(wxAUI_MGR_DEFAULT);
    // The share comes from the current outer height: 740 pixels, above 600 but not above 768,
    // gives 58000. OnSize repeats this for each new height.
    UpdatePlayerProportion();
    // Geometry and layout are restored while m_building is still set. So LoadPerspective is asked
    // not to update, and the single Update below applies all of it.
    LoadSettings();
    // The one update of construction: the panes, the restored layout and the player's share.
    m_building = false;
    m_auiManager.Update();
    // The keys start in the list. The output settings give their grid the focus when the
    // remembered profile has loaded (queued before this call), and the grid keeps the menus'
    // accelerators (Ctrl+O, Ctrl+F) to itself on GTK.
    if (m_convertList)
        m_calls.Post(
            [this]
            {
                // Checked again when the queued call runs, not only when it is posted.
                if (m_convertList)
                    m_convertList->m_list->SetFocus();
            });
}

CQuorvexFrame::~CQuorvexFrame()
{
    // The run is shut down and loses its list before any of the list's links below are cut.
    m_run.ShutDown();
    m_run.SetList(nullptr);
    // The list's own teardown must not reach the converter, which goes first.
    if (m_convertList)
    {
        m_convertList->SetConverter(nullptr);
        m_convertList->m_converter = nullptr;
        m_convertList->m_listener = nullptr;
    }
    if (m_explorerPanel)
        m_explorerPanel->m_receiver = nullptr;
    for (wxWindow* child : GetChildren())
        child->Hide();
    // UnInit detaches the manager from the frame, which the toolkit expects before the managed
    // window is destroyed.
    m_auiManager.UnInit();
}

void CQuorvexFrame::AddPane(wxWindow* panel, const wxAuiPaneInfo& info)
{
    m_auiManager.AddPane(panel, info);
}

int CQuorvexFrame::CreatePreviewPanel()
{
    // A constructor that throws leaves m_previewPanel unassigned.
    return CreatePanel(m_beforePanelBuilt, kPlayerPane,
                       [this] { return m_previewPanel = new CPreviewWin(this, wxSize(349, 312)); });
}

int CQuorvexFrame::CreateProfilePanel()
{
    return CreatePanel(m_beforePanelBuilt, kSettingsPane,
                       [this]
                       { return m_profilePanel = new CProfilePanel(this, wxSize(281, 384)); });
}

int CQuorvexFrame::CreateConvertListPanel()
{
    // Only a built list is wired up. It reports to this window and uses the frame's converter. The
    // shared commands reach it directly, and the run reaches it through a CConvertListRun adapter.
    const int result = CreatePanel(
        m_beforePanelBuilt, kContentPane,
        [this] { return m_convertList = new CConvertListPanel(this, *wxBLACK, wxSize(500, 300)); });
    if (result != 0)
        return result;
    m_convertList->m_listener = this;
    m_convertList->SetConverter(&m_converter);
    m_commands->SetList(m_convertList);
    m_listRun = std::make_unique<CConvertListRun>(*m_convertList);
    m_run.SetList(m_listRun.get());
    return 0;
}

int CQuorvexFrame::CreateExplorerPanel()
{
    return CreatePanel(m_beforePanelBuilt, kExplorerPane,
                       [this]
                       { return m_explorerPanel = new CExplorerPanel(this, wxSize(500, 300)); });
}

int CQuorvexFrame::CreateInfoPanel()
{
    const int result =
        CreatePanel(m_beforePanelBuilt, kInfoPane,
                    [this] { return m_infoPanel = new CInfoPanel(this, wxSize(500, 300)); });
    // The information pane opens on the quick-start guide.
    if (result == 0)
        m_infoPanel->ShowQuickStart();
    return result;
}

void CQuorvexFrame::UpdatePlayerProportion()
{
    // GetPane gives a pane that is not ok when the player was never added, so a missing player is
    // skipped.
    wxAuiPaneInfo& player = m_auiManager.GetPane(kPlayerPane);
    if (player.IsOk())
        player.dock_proportion = PlayerPaneProportion(GetSize().y);
}

void CQuorvexFrame::LoadSettings()
{
    CConfig* config = CConfig::Instance();
    // Without a config the window only centres and keeps its construction layout.
    if (!config)
    {
        Centre(wxBOTH);
        return;
    }
    RestoreWindowGeometry(*this, *config);

    // Only panes that were added must appear in the stored layout; a pane whose panel failed need
    // not.
    std::vector<wxString> panes;
    const wxAuiPaneInfoArray& all = m_auiManager.GetAllPanes();
    for (size_t pane = 0; pane < all.GetCount(); ++pane)
        panes.push_back(all.Item(pane).name);
    // An empty result means the stored text is refused and the construction layout stays.
    const wxString layout = LoadableLayout(config->GetValue("layout"), panes);
    // Within the constructor, its closing update applies the restored layout.
    if (!layout.empty())
        m_auiManager.LoadPerspective(layout, !m_building);

    if (m_convertList)
        m_convertList->SetColumnWidths(config->GetValue("listcols"));
    if (m_profilePanel)
    {
        m_profilePanel->SetOutputFolder(config->GetValue("outfolder"));
        m_profilePanel->SetProfileName(config->GetValue("profile"));
        m_profilePanel->LoadProfileTree();
    }
}

void CQuorvexFrame::SaveSettings()
{
    CConfig* config = CConfig::Instance();
    if (!config)
        return;
    const wxString layout = m_auiManager.SavePerspective();
    StoreWindowGeometry(*this, *config);
    // The perspective is stored as it stands; LoadableLayout checks it only when it is read back.
    config->SetValue("layout", layout);
    if (m_convertList)
        config->SetValue("listcols", m_convertList->GetColumnWidths());
    if (m_profilePanel)
    {
        config->SetValue("profile", m_profilePanel->GetProfileName());
        config->SetValue("outfolder", m_profilePanel->GetOutputFolder());
    }
}

void CQuorvexFrame::OnSize(wxSizeEvent& event)
{
    // The player's share follows every new height: 800 pixels gives 38000 and 500 gives 100000.
    UpdatePlayerProportion();
    // While the constructor runs, its own update at the end applies the layout once.
    if (!m_building)
        m_auiManager.Update();
    event.Skip();
}

void CQuorvexFrame::OnEraseBackground(wxEraseEvent& event)
{
    // Does no work of its own; skipping lets the default erase still run.
    event.Skip();
}

void CQuorvexFrame::OnClose(wxCloseEvent& event)
{
    // SaveSettings is handed to the shared close path together with the run rather than called
    // here.
    CloseWindowWithRun(event, *this, m_run, [this] { SaveSettings(); });
}

// Maps the View menu's pane identifiers to the names the panes were added under; any other
// identifier gives null.
const char* CQuorvexFrame::PaneForViewId(int id)
{
    switch (id)
    {
    case ID_VIEW_EXPLORER:
        return kExplorerPane;
    case ID_VIEW_INFO:
        return kInfoPane;
    case ID_VIEW_PLAYER:
        return kPlayerPane;
    case ID_VIEW_SETTINGS:
        return kSettingsPane;
    default:
        return nullptr;
    }
}

void CQuorvexFrame::OnViewBar(wxCommandEvent& event)
{
    wxWindow* bar = nullptr;
    if (event.GetId() == ID_VIEW_TOOLBAR)
        bar = GetToolBar();
    else
        bar = GetStatusBar();
    if (bar)
    {
        bar->Show(event.IsChecked());
        // The frame's client area changes with its bars.
        SendSizeEvent();
    }
    m_auiManager.Update();
}

void CQuorvexFrame::OnViewPane(wxCommandEvent& event)
{
    const char* name = PaneForViewId(event.GetId());
    if (!name)
        return;
    wxAuiPaneInfo& pane = m_auiManager.GetPane(name);
    // A pane that was never added is not ok and is left alone; the update still runs.
    if (pane.IsOk())
        pane.Show(event.IsChecked());
    m_auiManager.Update();
}

void CQuorvexFrame::OnViewBarUpdate(wxUpdateUIEvent& event)
{
    wxWindow* bar = event.GetId() == ID_VIEW_TOOLBAR ? static_cast<wxWindow*>(GetToolBar())
                                                     : static_cast<wxWindow*>(GetStatusBar());
    if (bar)
        event.Check(bar->IsShown());
}

void CQuorvexFrame::OnViewPaneUpdate(wxUpdateUIEvent& event)
{
    const char* name = PaneForViewId(event.GetId());
    // An unknown identifier asks for the empty name, which finds no pane.
    const wxAuiPaneInfo& pane = m_auiManager.GetPane(name ? name : "");
    // A pane whose panel could not be built has nothing to show.
    event.Enable(pane.IsOk());
    event.Check(pane.IsOk() && pane.IsShown());
}

void CQuorvexFrame::OnStatusBarUpdate(wxUpdateUIEvent&)
{
    wxStatusBar* bar = GetStatusBar();
    // A hidden bar is not written, and m_statusShown is not updated until the bar shows again.
    if (!bar || !bar->IsShown())
        return;
    // A menu's or a grid row's help text stays while it is shown; once it is taken away, or
    // when the state changes, the bar shows the state.
    const bool converting = m_convertList && m_convertList->RunState().busy;
    // The call gives a text only when the bar is to change. m_statusShown keeps what this handler
    // last wrote, which tells it apart from help text that menus put there.
    if (const auto text =
            StatusTextAfterUpdate(bar->GetStatusText(0).utf8_string(), m_statusShown, converting))
    {
        m_statusShown = *text;
        SetStatusText(wxString::FromUTF8(*text), 0);
    }
}

void CQuorvexFrame::OnAddToList(wxCommandEvent&)
{
    if (m_explorerPanel)
        m_explorerPanel->AddSelectionToList();
}

void CQuorvexFrame::OnProperties(wxCommandEvent&)
{
    if (m_explorerPanel)
        m_explorerPanel->ShowProperties();
}

void CQuorvexFrame::OnOpenOutputFolder(wxCommandEvent&)
{
    if (!m_profilePanel)
        return;
    // The panel's own handler is called directly with a newly made menu event of identifier 0.
    wxCommandEvent open(wxEVT_MENU, 0);
    m_profilePanel->OnOpenOutputFolder(open);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CQuorvexFrame, wxFrame)
    EVT_CLOSE(CQuorvexFrame::OnClose)
    EVT_SIZE(CQuorvexFrame::OnSize)
    EVT_ERASE_BACKGROUND(CQuorvexFrame::OnEraseBackground)
    EVT_MENU(CQuorvexFrame::ID_ADD_TO_LIST, CQuorvexFrame::OnAddToList)
    EVT_MENU(CQuorvexFrame::ID_PROPERTIES, CQuorvexFrame::OnProperties)
    EVT_MENU(CQuorvexFrame::ID_OPEN_OUTPUT_FOLDER, CQuorvexFrame::OnOpenOutputFolder)
    EVT_MENU_RANGE(CQuorvexFrame::ID_VIEW_TOOLBAR, CQuorvexFrame::ID_VIEW_STATUSBAR,
                   CQuorvexFrame::OnViewBar)
    EVT_MENU_RANGE(CQuorvexFrame::ID_VIEW_EXPLORER, CQuorvexFrame::ID_VIEW_SETTINGS,
                   CQuorvexFrame::OnViewPane)
    EVT_MENU_RANGE(CQuorvexFrame::ID_START_STOP, CQuorvexFrame::ID_STOP,
                   CQuorvexFrame::OnStartStop)
    EVT_UPDATE_UI_RANGE(CQuorvexFrame::ID_VIEW_TOOLBAR, CQuorvexFrame::ID_VIEW_STATUSBAR,
                        CQuorvexFrame::OnViewBarUpdate)
    EVT_UPDATE_UI_RANGE(CQuorvexFrame::ID_VIEW_EXPLORER, CQuorvexFrame::ID_VIEW_SETTINGS,
                        CQuorvexFrame::OnViewPaneUpdate)
    EVT_UPDATE_UI(CQuorvexFrame::ID_STATUS_BAR, CQuorvexFrame::OnStatusBarUpdate)
wxEND_EVENT_TABLE()
    // clang-format on
