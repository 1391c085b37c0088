// The full edition's main window as a user meets it in one process: its panes, menus and tools,
// the command table through real update events, conversions started and stopped with the tool
// button and through the menu with real input, pane toggles, and settings carried from one
// window to the next.

#include "controls/exListCtrl.h"
#include "controls/exTbButton.h"
#include "convertlist/ConvertListPanel.h"
#include "mainwindow/FrameLayout.h"
#include "mainwindow/panels/ExplorerPanel.h"
#include "mainwindow/panels/InfoPanel.h"
#include "mainwindow/panels/PreviewWin.h"
#include "profiles/ProfilePanel.h"
#include "tests/mainwindow/FrameTestSupport.h"
#include "tests/mainwindow/MenuDescription.h"
#include "tests/mainwindow/MenuGolden.h"

#include <map>
#include <memory>
#include <wx/menu.h>
#include <wx/propgrid/manager.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

namespace
{
using namespace qvtest;
using F = CQuorvexFrame;

std::vector<std::string> MenuTitles(wxMenuBar* bar)
{
    std::vector<std::string> titles;
    for (size_t menu = 0; menu < bar->GetMenuCount(); ++menu)
        titles.push_back(bar->GetMenuLabel(menu).utf8_string());
    return titles;
}

std::string Label(wxMenu& menu, int id)
{
    wxMenuItem* item = menu.FindItem(id);
    return item ? item->GetItemLabel().utf8_string() : std::string("(none)");
}

class QuorvexFrameTest : public FrameTest
{
};

TEST_F(QuorvexFrameTest, FirstStartBuildsTheWholeWindow)
{
    OpenFrame();
    EXPECT_EQ(m_frame->GetTitle(), "Quorvex");
    EXPECT_EQ(m_frame->GetSize(), wxSize(1000, 740));
    EXPECT_FALSE(m_frame->IsMaximized());

    wxAuiManager& aui = m_frame->GetAuiManager();
    const std::map<std::string, int> docks = {{kPlayerPane, wxAUI_DOCK_RIGHT},
                                              {kSettingsPane, wxAUI_DOCK_RIGHT},
                                              {kContentPane, wxAUI_DOCK_CENTER},
                                              {kExplorerPane, wxAUI_DOCK_LEFT},
                                              {kInfoPane, wxAUI_DOCK_LEFT}};
    for (const auto& [name, dock] : docks)
    {
        const wxAuiPaneInfo& pane = aui.GetPane(name);
        ASSERT_TRUE(pane.IsOk()) << name;
        EXPECT_TRUE(pane.IsShown()) << name;
        EXPECT_EQ(pane.dock_direction, dock) << name;
    }
    EXPECT_EQ(aui.GetPane(kPlayerPane).dock_proportion, PlayerPaneProportion(740));
    EXPECT_EQ(aui.GetPane(kPlayerPane).window, m_frame->GetPreviewPanel());
    EXPECT_EQ(aui.GetPane(kContentPane).window, List());

    EXPECT_EQ(
        MenuTitles(m_frame->GetMenuBar()),
        (std::vector<std::string>{"&File", "&Edit", "&View", "&Convert", "&Download", "&Help"}));
    wxMenuBar* bar = m_frame->GetMenuBar();
    // Labels as the table writes them; the toolkit drops an accelerator it cannot read.
    EXPECT_EQ(Label(*bar->GetMenu(0), F::ID_REMOVE_FILES), "Remove Files\t\tDel");
    EXPECT_EQ(Label(*bar->GetMenu(1), F::ID_CHECK), "Check Files");
    EXPECT_EQ(Label(*bar->GetMenu(3), F::ID_START), "Start Converting");
    EXPECT_EQ(Label(m_frame->GetListPopup(), F::ID_REMOVE_UNCHECKED),
              "Remove UnChecked Files    \tCtrl+Del");
    EXPECT_EQ(Label(m_frame->GetExplorerPopup(), F::ID_ADD_TO_LIST), "Add To Converting List");
    EXPECT_TRUE(bar->GetMenu(2)->FindItem(F::ID_VIEW_PLAYER)->IsCheckable());
    // The Download menu comes from the archive's codecs.txt; Help and About keep their ids.
    wxMenu* download = bar->GetMenu(4);
    EXPECT_GE(m_frame->GetCommands().GetDownloadUrls().size(), 1u);
    EXPECT_NE(download->FindItem(F::ID_DOWNLOAD_FIRST), nullptr);
    EXPECT_EQ(Label(*bar->GetMenu(5), F::ID_HELP), "Help...\tF1");
    EXPECT_EQ(Label(*bar->GetMenu(5), F::ID_ABOUT), "About...");

    wxToolBar* tools = m_frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    std::vector<int> ids;
    for (size_t tool = 0; tool < tools->GetToolsCount(); ++tool)
    {
        const wxToolBarToolBase* entry = tools->GetToolByPos(static_cast<int>(tool));
        if (entry->IsControl())
            ids.push_back(entry->GetId());
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 3, 6, 7, 18, 9, 10, 11, 12, 13, 15, 14, 16, 26, 19}));
    exTbButton* startStop = m_frame->GetStartStopTool();
    ASSERT_NE(startStop, nullptr);
    EXPECT_EQ(startStop->GetLabel(), "Start");
    EXPECT_EQ(startStop->GetToolTipText(), "Start converting");
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Ready");
    KeepScreenshot(m_frame, "quorvex-first-start");
}

// Every entry of the menu bar and the two popups, as the user reads it: label, the accelerator
// the toolkit took ("SpaceBar" is none it knows), help text; and every tool with its tip. The
// Download menu's entries come from the archive and are checked elsewhere.
TEST_F(QuorvexFrameTest, EveryMenuEntryAndToolAsTheUserReadsIt)
{
    OpenFrame();
    std::vector<std::string> bar = DescribeMenuBar(*m_frame->GetMenuBar());
    const auto download = std::find(bar.begin(), bar.end(), "== &Download");
    ASSERT_NE(download, bar.end());
    bar.erase(download + 1, std::find(download + 1, bar.end(), "== &Help"));
    EXPECT_EQ(bar, ExpectedMenuBar(MenuEdition::Full));

    EXPECT_EQ(DescribeMenu(m_frame->GetListPopup()), ExpectedListPopup(MenuEdition::Full));
    const std::vector<std::string> expectedExplorerPopup = {
        "Add To Converting List |  | Add selected files to the converting list",
        "-",
        "Properties |  | Show selected file's properties",
    };
    EXPECT_EQ(DescribeMenu(m_frame->GetExplorerPopup()), expectedExplorerPopup);
    // Each entry carries its command's identifier.
    wxMenuBar* menus = m_frame->GetMenuBar();
    const std::pair<int, const char*> ids[] = {
        {F::ID_ADD_FILES, "Add Media Files..."},
        {F::ID_REMOVE_FILES, "Remove Files"},
        {F::ID_REMOVE_ALL, "Remove All Files"},
        {F::ID_REMOVE_UNCHECKED, "Remove UnChecked Files"},
        {F::ID_OPEN_LIST, "Open List File..."},
        {F::ID_SAVE_LIST, "Save List File..."},
        {F::ID_EXIT, "Exit"},
        {F::ID_MOVE_UP, "Move Up"},
        {F::ID_MOVE_TOP, "Move Top"},
        {F::ID_MOVE_DOWN, "Move Down"},
        {F::ID_MOVE_BOTTOM, "Move Bottom"},
        {F::ID_CHECK, "Check Files"},
        {F::ID_CHECK_ALL, "Check All Files"},
        {F::ID_UNCHECK, "UnCheck Files"},
        {F::ID_UNCHECK_ALL, "UnCheck All Files"},
        {F::ID_DECODER_SETTINGS, "Decoder Settings"},
        {F::ID_VIEW_TOOLBAR, "Tool Bar"},
        {F::ID_VIEW_STATUSBAR, "Status Bar"},
        {F::ID_VIEW_EXPLORER, "Quick File Explorer"},
        {F::ID_VIEW_INFO, "Information"},
        {F::ID_VIEW_PLAYER, "Media Player"},
        {F::ID_VIEW_SETTINGS, "Output Settings"},
        {F::ID_START, "Start Converting"},
        {F::ID_STOP, "Stop Converting"},
        {F::ID_OPEN_OUTPUT_FOLDER, "Open Output Folder..."},
        {F::ID_HELP, "Help..."},
        {F::ID_ABOUT, "About..."},
    };
    for (const auto& [id, label] : ids)
    {
        const wxMenuItem* item = menus->FindItem(id);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_EQ(item->GetItemLabelText(), label) << id;
    }
    EXPECT_EQ(m_frame->GetExplorerPopup().FindItem(F::ID_PROPERTIES)->GetItemLabelText(),
              "Properties");
    EXPECT_EQ(m_frame->GetExplorerPopup().FindItem(F::ID_ADD_TO_LIST)->GetItemLabelText(),
              "Add To Converting List");

    std::vector<std::string> tools;
    wxToolBar* toolBar = m_frame->GetToolBar();
    for (size_t tool = 0; tool < toolBar->GetToolsCount(); ++tool)
    {
        const wxToolBarToolBase* entry = toolBar->GetToolByPos(static_cast<int>(tool));
        if (!entry->IsControl())
        {
            tools.push_back("-");
            continue;
        }
        wxWindow* control = entry->GetControl();
        tools.push_back(std::to_string(entry->GetId()) + " | " +
                        control->GetToolTipText().utf8_string() + " | " +
                        control->GetLabel().utf8_string());
    }
    const std::vector<std::string> expectedTools = {
        "0 | Add media files for converting | ",
        "3 | Remove selected media files | ",
        "6 | Open a media list file | ",
        "7 | Save media files list to file | ",
        "-",
        "18 | Display the decoder settings of the selected media file | ",
        "-",
        "9 | Move selected media files up | ",
        "10 | Move selected media files to top | ",
        "11 | Move selected media files down | ",
        "12 | Move selected media files to bottom | ",
        "-",
        "13 | Check selected media files | ",
        "15 | Check all media files | ",
        "14 | Uncheck selected media files | ",
        "16 | Uncheck all media files | ",
        "-",
        "26 | Start converting | Start",
        "-",
        "19 | Open output folder | ",
    };
    EXPECT_EQ(tools, expectedTools);
}

// Each command's rule, applied by real update events to the menu entries, the popup entries
// and the tool buttons, in the states idle, converting, empty list and nothing selected.
TEST_F(QuorvexFrameTest, CommandTableThroughUpdateEvents)
{
    OpenFrame();
    const std::pair<int, ::Command> commands[] = {
        {F::ID_ADD_FILES, Command::AddFiles},
        {F::ID_ADD_TO_LIST, Command::AddToList},
        {F::ID_REMOVE_FILES, Command::RemoveFiles},
        {F::ID_REMOVE_ALL, Command::RemoveAll},
        {F::ID_REMOVE_UNCHECKED, Command::RemoveUnchecked},
        {F::ID_OPEN_LIST, Command::OpenList},
        {F::ID_SAVE_LIST, Command::SaveList},
        {F::ID_MOVE_UP, Command::MoveUp},
        {F::ID_MOVE_TOP, Command::MoveTop},
        {F::ID_MOVE_DOWN, Command::MoveDown},
        {F::ID_MOVE_BOTTOM, Command::MoveBottom},
        {F::ID_CHECK, Command::Check},
        {F::ID_UNCHECK, Command::Uncheck},
        {F::ID_CHECK_ALL, Command::CheckAll},
        {F::ID_UNCHECK_ALL, Command::UncheckAll},
        {F::ID_DECODER_SETTINGS, Command::DecoderSettings},
        {F::ID_START_STOP, Command::StartStop},
        {F::ID_START, Command::Start},
        {F::ID_STOP, Command::Stop},
    };
    // What a user sees of a command: its entries in the menu bar and popups, and its button.
    auto expectShown = [&](const std::string& state, const std::map<int, bool>& expected)
    {
        UpdateUi();
        wxMenuBar* bar = m_frame->GetMenuBar();
        for (const auto& [id, enabled] : expected)
        {
            if (wxMenuItem* item = bar->FindItem(id))
            {
                EXPECT_EQ(item->IsEnabled(), enabled) << state << ": menu entry " << id;
            }
            for (wxMenu* popup : {&m_frame->GetListPopup(), &m_frame->GetExplorerPopup()})
            {
                if (wxMenuItem* item = popup->FindItem(id))
                {
                    EXPECT_EQ(item->IsEnabled(), enabled) << state << ": popup entry " << id;
                }
            }
            if (auto* button = dynamic_cast<exTbButton*>(m_frame->GetToolBar()->FindControl(id)))
            {
                EXPECT_EQ(button->GetState() != exTbButton::kDisabled, enabled)
                    << state << ": tool " << id;
            }
        }
    };
    auto expectRules = [&](const std::string& state, const std::vector<int>& enabledIds)
    {
        std::map<int, bool> expected;
        const ListCommandState now = m_frame->GetCommands().ReadListState();
        for (const auto& [id, command] : commands)
        {
            const bool enabled =
                std::find(enabledIds.begin(), enabledIds.end(), id) != enabledIds.end();
            expected[id] = enabled;
            // The window-free rule gives the same answer as the window shows.
            EXPECT_EQ(IsListCommandEnabled(command, now), enabled) << state << ": rule " << id;
        }
        expectShown(state, expected);
    };

    expectRules("empty list", {F::ID_ADD_FILES, F::ID_ADD_TO_LIST, F::ID_OPEN_LIST});

    Add({"a.mp4", "long.mkv", "b.mkv"});
    exListCtrl* list = List()->m_list;
    for (long row = 0; row < 3; ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    expectRules("nothing selected",
                {F::ID_ADD_FILES, F::ID_ADD_TO_LIST, F::ID_REMOVE_ALL, F::ID_OPEN_LIST,
                 F::ID_SAVE_LIST, F::ID_UNCHECK_ALL, F::ID_START_STOP, F::ID_START});

    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    expectRules("idle", {F::ID_ADD_FILES, F::ID_ADD_TO_LIST, F::ID_REMOVE_FILES, F::ID_REMOVE_ALL,
                         F::ID_OPEN_LIST, F::ID_SAVE_LIST, F::ID_MOVE_UP, F::ID_MOVE_TOP,
                         F::ID_MOVE_DOWN, F::ID_MOVE_BOTTOM, F::ID_UNCHECK, F::ID_UNCHECK_ALL,
                         F::ID_DECODER_SETTINGS, F::ID_START_STOP, F::ID_START});

    // Only the long clip converts, so the run is still going while the states are read.
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Command(F::ID_UNCHECK);
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    Command(F::ID_START);
    ASSERT_TRUE(WaitForRunning());
    expectRules("converting",
                {F::ID_SAVE_LIST, F::ID_CHECK, F::ID_CHECK_ALL, F::ID_START_STOP, F::ID_STOP});
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Converting...");

    Command(F::ID_STOP);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Status(1), "Cancelled");
    UpdateUi();
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Ready");
}

// A real click on the Start tool converts the three ticked clips into RealMedia files; while
// the run goes on the tool shows Stop and the settings and player panes are disabled.
TEST_F(QuorvexFrameTest, StartToolConvertsTheList)
{
    OpenFrame();
    Add({"a.mp4", "b.mkv", "c.avi"});
    exTbButton* tool = m_frame->GetStartStopTool();
    UpdateUi();
    ASSERT_NE(tool->GetState(), exTbButton::kDisabled);

    // Looked at when the first file has finished and the run goes on: short clips may convert
    // faster than the test could look between two of its yields.
    struct Look
    {
        bool taken = false;
        bool stopLook = false;
        bool panesDisabled = false;
    };
    const auto look = std::make_shared<Look>();
    List()->m_list->Bind(EVT_ROW_FINISHED,
                         [this, tool, look](wxCommandEvent& event)
                         {
                             if (!look->taken)
                             {
                                 look->taken = true;
                                 look->stopLook =
                                     List()->RunState().busy && tool->GetLabel() == "Stop";
                                 look->panesDisabled = !m_frame->GetPreviewPanel()->IsEnabled();
                             }
                             event.Skip();
                         });
    ASSERT_TRUE(Click(tool, Centre(tool)));
    ASSERT_TRUE(
        YieldUntil([&] { return !List()->RunState().busy && Status(2) == "Over"; }, 120000));
    ASSERT_TRUE(WaitForRunEnd());
    const bool sawStopLook = look->stopLook;
    const bool panesDisabledWhileRunning = look->panesDisabled;
    EXPECT_TRUE(sawStopLook);
    EXPECT_TRUE(panesDisabledWhileRunning);
    EXPECT_EQ(tool->GetLabel(), "Start");
    EXPECT_TRUE(m_frame->GetPreviewPanel()->IsEnabled());
    EXPECT_TRUE(m_messages.Texts().empty()) << testing::PrintToString(m_messages.Texts());

    for (const char* name : {"a.rm", "b.rm", "c.rm"})
    {
        const e2e::ProbeResult probe = e2e::Probe(Output(name));
        ASSERT_TRUE(probe.ok) << name << ": " << probe.error;
        ASSERT_NE(probe.Stream("video"), nullptr) << name;
        ASSERT_NE(probe.Stream("audio"), nullptr) << name;
        EXPECT_EQ(probe.Stream("video")->at("codec_name"), "rv20") << name;
        EXPECT_EQ(probe.Stream("video")->at("width"), "176") << name;
        EXPECT_EQ(probe.Stream("audio")->at("codec_name"), "ac3") << name;
        EXPECT_NEAR(probe.Duration(), std::string(name) == "a.rm" ? 1.5 : 1.0, 0.3) << name;
    }
}

// The Convert menu, opened with its mnemonic and worked with the keyboard, starts the run;
// a click on the tool, which shows Stop meanwhile, stops it, and the row says so.
TEST_F(QuorvexFrameTest, MenuStartsAndToolStops)
{
    OpenFrame();
    Add({"long.mkv"});
    EventRecorder menus(m_frame, wxEVT_MENU);
    ASSERT_TRUE(FocusWindow(List()->m_list));
    wxUIActionSimulator sim;
    ASSERT_TRUE(sim.Char('c', wxMOD_ALT));
    ProcessPending();
    ASSERT_TRUE(sim.Char(WXK_RETURN));
    ASSERT_TRUE(menus.WaitFor(1));
    EXPECT_EQ(menus.Last().GetId(), F::ID_START);
    ASSERT_TRUE(WaitForRunning());

    exTbButton* tool = m_frame->GetStartStopTool();
    ASSERT_TRUE(YieldUntil([&] { return tool->GetLabel() == "Stop"; }));
    UpdateUi();
    EXPECT_TRUE(m_frame->GetMenuBar()->FindItem(F::ID_STOP)->IsEnabled());
    EXPECT_FALSE(m_frame->GetMenuBar()->FindItem(F::ID_START)->IsEnabled());
    KeepScreenshot(m_frame, "quorvex-converting");

    ASSERT_TRUE(Click(tool, Centre(tool)));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Status(0), "Cancelled");
    EXPECT_EQ(tool->GetLabel(), "Start");
    // A cancelled file keeps what was written, as a finished RealMedia file.
    const e2e::ProbeResult probe = e2e::Probe(Output("long.rm"));
    EXPECT_TRUE(probe.ok) << probe.error;
}

TEST_F(QuorvexFrameTest, StartWithoutOutputFolderOnlyAsks)
{
    CConfig::Instance()->SetValue("outfolder", "");
    m_frame = new CQuorvexFrame;
    m_frameRef = m_frame;
    m_frame->Show();
    CProfilePanel* profiles = m_frame->GetProfilePanel();
    ASSERT_TRUE(YieldUntil([&] { return profiles->GetProfileName() == kTestProfile; }));
    ASSERT_TRUE(
        YieldUntil([&] { return profiles->GetGrid()->GetGrid()->GetRoot()->GetChildCount() > 0; }));
    // Empty the output-folder row as a user would before pressing Start.
    profiles->GetGrid()->GetGrid()->SetPropertyValue("G_OutFolder", wxString());
    ASSERT_FALSE(profiles->HasOutputFolder());
    Add({"a.mp4"});
    Command(F::ID_START_STOP);
    ASSERT_EQ(m_messages.Texts(), std::vector<std::string>{"Please enter an output folder."});
    EXPECT_EQ(m_messages.Messages()[0].style & wxICON_ERROR, wxICON_ERROR);
    EXPECT_EQ(m_frame->GetStartStopControl().RequestsUnderWay(), 0);
    EXPECT_FALSE(List()->RunState().busy);
    EXPECT_EQ(m_frame->GetStartStopTool()->GetLabel(), "Start");
    EXPECT_EQ(profiles->GetGrid()->GetGrid()->GetSelection()->GetName(), "G_OutFolder");
}

// A grid row's help text shows in the status bar; once the grid takes it away (no row is
// selected any more), and once a menu's help text is gone, the bar shows the state again.
TEST_F(QuorvexFrameTest, StatusBarShowsTheStateOnceAHelpTextIsGone)
{
    OpenFrame();
    wxStatusBar* bar = m_frame->GetStatusBar();
    wxPropertyGrid* grid = m_frame->GetProfilePanel()->GetGrid()->GetGrid();
    ASSERT_TRUE(YieldUntil([&] { return grid->GetRoot()->GetChildCount() > 0; }));
    wxPGProperty* row = grid->GetPropertyByName("G_Ext");
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->GetHelpString().empty());

    grid->SelectProperty(row, true);
    ASSERT_EQ(bar->GetStatusText(0), row->GetHelpString());
    UpdateUi();
    EXPECT_EQ(bar->GetStatusText(0), row->GetHelpString()) << "the help text was overwritten";
    grid->ClearSelection();
    ASSERT_EQ(bar->GetStatusText(0), "");
    UpdateUi();
    EXPECT_EQ(bar->GetStatusText(0), "Ready");

    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, F::ID_ADD_FILES);
    highlight.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(highlight);
    ASSERT_EQ(bar->GetStatusText(0), "Add media files for converting");
    UpdateUi();
    EXPECT_EQ(bar->GetStatusText(0), "Add media files for converting");
    // The pointer leaves the entries: the help goes, the menu stays open.
    wxMenuEvent away(wxEVT_MENU_HIGHLIGHT, wxID_NONE);
    away.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(away);
    UpdateUi();
    EXPECT_EQ(bar->GetStatusText(0), "Ready");
    wxMenuEvent closed(wxEVT_MENU_CLOSE, 0, m_frame->GetMenuBar()->GetMenu(0));
    closed.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(closed);
    UpdateUi();
    EXPECT_EQ(bar->GetStatusText(0), "Ready");
}

// Start with rows of which none can be converted says why instead of doing nothing.
TEST_F(QuorvexFrameTest, StartWithNothingToConvertSaysWhy)
{
    OpenFrame();
    const fs::path junk = m_settingsDir / "junk.avi";
    WriteBytes(junk, "not a media file");
    ASSERT_EQ(m_frame->AddMediaFile(junk.wstring().c_str()), 0);
    ASSERT_EQ(Status(0), "Failed");
    const struct
    {
        int command; // ticks the rows first
        const char* box;
    } table[] = {
        {F::ID_CHECK_ALL, "None of the checked media files can be read. Please check media files "
                          "whose status is Ready."},
        {F::ID_UNCHECK_ALL, "No media file is checked. Please check the media files to convert."},
    };
    for (const auto& row : table)
    {
        m_messages.Clear();
        Command(row.command);
        Command(F::ID_START);
        ASSERT_EQ(m_messages.Texts(), std::vector<std::string>{row.box});
        EXPECT_EQ(m_messages.Messages()[0].caption, "Quorvex");
        EXPECT_EQ(m_messages.Messages()[0].style & wxICON_ERROR, wxICON_ERROR);
        EXPECT_EQ(m_frame->GetStartStopControl().RequestsUnderWay(), 0);
        EXPECT_FALSE(List()->RunState().busy);
        EXPECT_TRUE(m_frame->GetPreviewPanel()->IsEnabled());
        EXPECT_EQ(m_frame->GetStartStopTool()->GetLabel(), "Start");
    }
}

// The View menu's entries show and hide the panes; a pane closed with its own button unticks
// its entry too.
TEST_F(QuorvexFrameTest, ViewMenuTogglesPanesAndBars)
{
    OpenFrame();
    wxAuiManager& aui = m_frame->GetAuiManager();
    wxMenuBar* bar = m_frame->GetMenuBar();
    const std::pair<int, const char*> panes[] = {{F::ID_VIEW_EXPLORER, kExplorerPane},
                                                 {F::ID_VIEW_INFO, kInfoPane},
                                                 {F::ID_VIEW_PLAYER, kPlayerPane},
                                                 {F::ID_VIEW_SETTINGS, kSettingsPane}};
    for (const auto& [id, name] : panes)
    {
        UpdateUi();
        EXPECT_TRUE(bar->FindItem(id)->IsChecked()) << name;
        Command(id, 0);
        EXPECT_FALSE(aui.GetPane(name).IsShown()) << name;
        EXPECT_FALSE(aui.GetPane(name).window->IsShown()) << name;
        UpdateUi();
        EXPECT_FALSE(bar->FindItem(id)->IsChecked()) << name;
        Command(id, 1);
        EXPECT_TRUE(aui.GetPane(name).window->IsShown()) << name;
    }

    Command(F::ID_VIEW_STATUSBAR, 0);
    EXPECT_FALSE(m_frame->GetStatusBar()->IsShown());
    Command(F::ID_VIEW_TOOLBAR, 0);
    EXPECT_FALSE(m_frame->GetToolBar()->IsShown());
    UpdateUi();
    EXPECT_FALSE(bar->FindItem(F::ID_VIEW_STATUSBAR)->IsChecked());
    EXPECT_FALSE(bar->FindItem(F::ID_VIEW_TOOLBAR)->IsChecked());
    Command(F::ID_VIEW_TOOLBAR, 1);
    Command(F::ID_VIEW_STATUSBAR, 1);
    EXPECT_TRUE(m_frame->GetToolBar()->IsShown());

    // The information pane's close button: the right end of its caption, above the panel.
    wxWindow* info = aui.GetPane(kInfoPane).window;
    const wxPoint topRight =
        m_frame->ScreenToClient(info->GetScreenPosition()) + wxPoint(info->GetSize().x, 0);
    ASSERT_TRUE(Click(m_frame, topRight + wxPoint(-8, -9)));
    ASSERT_TRUE(YieldUntil([&] { return !aui.GetPane(kInfoPane).IsShown(); }));
    UpdateUi();
    EXPECT_FALSE(bar->FindItem(F::ID_VIEW_INFO)->IsChecked());
}

// Geometry, pane layout, column widths, profile and output folder go into the settings store
// when the window closes, and the next window comes back with them.
TEST_F(QuorvexFrameTest, SettingsSavedOnCloseAndRestored)
{
    OpenFrame();
    m_frame->SetSize(100, 80, 900, 650);
    ASSERT_TRUE(YieldUntil([&] { return m_frame->GetSize() == wxSize(900, 650); }));
    Command(F::ID_VIEW_EXPLORER, 0);
    // As a drag of its divider leaves it.
    List()->m_list->SetWantedWidth(exListCtrl::kSizeColumn, 111);
    const wxString columns = List()->GetColumnWidths();
    ASSERT_TRUE(CloseFrame());

    CConfig* config = CConfig::Instance();
    EXPECT_EQ(config->GetValue("max"), "0");
    EXPECT_EQ(config->GetValue("width"), "900");
    EXPECT_EQ(config->GetValue("height"), "650");
    EXPECT_EQ(config->GetValue("listcols"), columns);
    EXPECT_EQ(config->GetValue("profile"), kTestProfile);
    EXPECT_EQ(config->GetValue("outfolder"), Wx(m_out.Path()));
    EXPECT_TRUE(config->GetValue("layout").StartsWith("layout2|"));

    OpenFrame();
    EXPECT_EQ(m_frame->GetSize(), wxSize(900, 650));
    // The size survives; the window is centred on its display.
    const wxRect display = wxGetClientDisplayRect();
    EXPECT_NEAR(m_frame->GetPosition().x, display.x + (display.width - 900) / 2, 2);
    EXPECT_FALSE(m_frame->GetAuiManager().GetPane(kExplorerPane).IsShown());
    EXPECT_TRUE(m_frame->GetAuiManager().GetPane(kInfoPane).IsShown());
    // The width the column has wherever the list is wide enough for it.
    EXPECT_EQ(List()->m_list->WantedWidth(exListCtrl::kSizeColumn), 111);
    EXPECT_EQ(m_frame->GetProfilePanel()->GetOutputFolder(), Wx(m_out.Path()));
    EXPECT_TRUE(YieldUntil(
        [&]
        {
            return m_frame->GetAuiManager().GetPane(kPlayerPane).dock_proportion ==
                   PlayerPaneProportion(m_frame->GetSize().y);
        }));
}

// The stored layout is in effect when the constructor returns, before the window is shown and
// sized: the panel of a pane stored hidden is hidden, the others are not.
TEST_F(QuorvexFrameTest, StoredLayoutIsAppliedByConstruction)
{
    OpenFrame();
    Command(F::ID_VIEW_EXPLORER, 0);
    ASSERT_TRUE(CloseFrame());

    m_frame = new CQuorvexFrame;
    m_frameRef = m_frame;
    wxAuiManager& aui = m_frame->GetAuiManager();
    EXPECT_FALSE(aui.GetPane(kExplorerPane).IsShown());
    EXPECT_FALSE(m_frame->GetExplorerPanel()->IsShown());
    EXPECT_TRUE(m_frame->GetInfoPanel()->IsShown());
    EXPECT_TRUE(m_frame->GetPreviewPanel()->IsShown());
    EXPECT_EQ(aui.GetPane(kPlayerPane).dock_proportion, PlayerPaneProportion(740));
}

// A stored layout that is not the docking manager's leaves the layout of construction.
TEST_F(QuorvexFrameTest, BrokenLayoutKeepsThePanes)
{
    CConfig::Instance()->SetValue("layout", "layout2|garbage;x=1|");
    OpenFrame();
    for (const char* name : {kPlayerPane, kSettingsPane, kContentPane, kExplorerPane, kInfoPane})
        EXPECT_TRUE(m_frame->GetAuiManager().GetPane(name).IsShown()) << name;
}

// Choosing a row shows it in the information pane and gives it to the player; a deselection
// brings the guide back.
TEST_F(QuorvexFrameTest, SelectionReachesPlayerAndInformation)
{
    OpenFrame();
    Add({"a.mp4", "b.mkv"});
    exListCtrl* list = List()->m_list;
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(
        YieldUntil([&] { return m_frame->GetPreviewPanel()->GetSelectedItem() != nullptr; }));
    EXPECT_EQ(m_frame->GetPreviewPanel()->GetSelectedItem(), List()->GetRecord(1));
    EXPECT_NE(m_frame->GetInfoPanel()->GetTextCtrl()->GetValue().Find("b.mkv"), wxNOT_FOUND);
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(
        YieldUntil([&] { return m_frame->GetPreviewPanel()->GetSelectedItem() == nullptr; }));
    EXPECT_NE(m_frame->GetInfoPanel()->GetTextCtrl()->GetValue().Find("Quick Start"), wxNOT_FOUND);
}
} // namespace
