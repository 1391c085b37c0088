// The main window where a careless design goes wrong: a start in flight that holds the window
// as a run does, a close that cannot be refused, the exit question, the Download menu's limits,
// the keys right after start-up, the space bar, the player's files removed from the list, the
// desktop port, and the help and about commands.

#include "controls/exChoiceCtrl.h"
#include "controls/exListCtrl.h"
#include "controls/exTbButton.h"
#include "controls/exTreeCtrlPopup.h"
#include "convertlist/ConvertListPanel.h"
#include "convertlist/DnDSrcFile.h"
#include "engine/ParameterManager.h"
#include "engine/ProfileEntry.h"
#include "mainwindow/FrameLayout.h"
#include "mainwindow/panels/PreviewWin.h"
#include "profiles/ProfilePanel.h"
#include "tests/mainwindow/FrameTestSupport.h"
#include "tests/support/StartGate.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/propgrid/manager.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace
{
using namespace qvtest;
using F = CQuorvexFrame;

const char* const kExitQuestion = "Would you like to stop converting and exit this program?";

class FrameSafetyTest : public FrameTest
{
protected:
    void StartLongRun()
    {
        Add({"long.mkv"});
        Command(F::ID_START);
        ASSERT_TRUE(WaitForRunning());
    }
};

// From the click on Start until the run ends the window is held as during a run, also while
// the start is still on its thread: the player cannot play (it would refill the set the start
// hands the converter and open the filters being wired), and no row is removed, moved, re-probed,
// dropped or added. Start/Stop waits for the list meanwhile.
TEST_F(FrameSafetyTest, AStartInFlightHoldsTheWindowAsARunDoes)
{
    qvtest::StartGate gate;
    OpenFrame(gate.Steps());
    Add({"long.mkv", "a.mp4"});
    exListCtrl* list = List()->m_list;
    CPreviewWin* player = m_frame->GetPreviewPanel();
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(YieldUntil([&] { return player->GetSelectedItem() == List()->GetRecord(1); }));
    exTbButton* tool = m_frame->GetStartStopTool();
    UpdateUi();
    ASSERT_TRUE(Click(tool, Centre(tool)));
    ASSERT_TRUE(YieldUntil([&] { return gate.Entered(); }));
    ProcessPending();

    EXPECT_FALSE(player->IsEnabled());
    EXPECT_FALSE(m_frame->GetProfilePanel()->GetGrid()->IsEnabled());
    EXPECT_EQ(player->PlayPause(), -1);
    EXPECT_EQ(player->GetPlayerState(), MM_STATE_STOPPED);
    UpdateUi();
    EXPECT_EQ(tool->GetState(), exTbButton::kDisabled);
    for (const int id : {F::ID_REMOVE_FILES, F::ID_REMOVE_ALL, F::ID_MOVE_UP, F::ID_MOVE_TOP,
                         F::ID_DECODER_SETTINGS, F::ID_ADD_FILES, F::ID_START, F::ID_STOP})
        EXPECT_FALSE(m_frame->GetMenuBar()->FindItem(id)->IsEnabled()) << "menu entry " << id;
    const MediaFileInfo* first = List()->GetRecord(0);
    for (const int id : {F::ID_REMOVE_FILES, F::ID_MOVE_UP, F::ID_MOVE_TOP, F::ID_REMOVE_ALL,
                         F::ID_DECODER_SETTINGS})
        Command(id);
    EXPECT_EQ(m_modal.shown, 0) << "the decoder settings opened";
    auto* drop = dynamic_cast<CDnDSrcFile*>(List()->GetDropTarget());
    ASSERT_NE(drop, nullptr);
    wxArrayString dropped;
    dropped.Add(FrameEnvironment::Clip("b.mkv").string());
    EXPECT_FALSE(drop->OnDropFiles(10, 10, dropped));
    EXPECT_EQ(m_frame->AddMediaFile(FrameEnvironment::Clip("c.avi").wstring().c_str()), -1);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(List()->GetRecord(0), first);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"Please stop converting first."});

    gate.Release();
    ASSERT_TRUE(WaitForRunning());
    ASSERT_TRUE(YieldUntil([&] { return tool->GetLabel() == "Stop"; }));
    EXPECT_FALSE(player->IsEnabled());
    Command(F::ID_STOP);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Status(0), "Cancelled");
    EXPECT_TRUE(player->IsEnabled());
    EXPECT_TRUE(m_frame->GetProfilePanel()->GetGrid()->IsEnabled());
    UpdateUi();
    EXPECT_TRUE(m_frame->GetMenuBar()->FindItem(F::ID_REMOVE_FILES)->IsEnabled());
    EXPECT_EQ(m_frame->AddMediaFile(FrameEnvironment::Clip("c.avi").wstring().c_str()), 0);
}

// A close that cannot be refused (the desktop logging out) asks nothing, stops the run,
// stores the settings and goes; the file in progress ends as a failed one does, leaving
// nothing (no part under its name, no working folder).
TEST_F(FrameSafetyTest, CloseThatCannotBeRefusedStopsTheRun)
{
    OpenFrame();
    StartLongRun();
    ASSERT_TRUE(CloseFrame(true));
    EXPECT_TRUE(m_messages.Texts().empty()) << testing::PrintToString(m_messages.Texts());
    EXPECT_EQ(CConfig::Instance()->GetValue("outfolder"), Wx(m_out.Path()));
    EXPECT_TRUE(fs::is_empty(m_out.Path()));
}

// A pane may float in a window of its own that goes with its panel when closed. Closing the
// main window and then that floating window (as two termination requests in a row do: the
// second closes the top window left) must not leave the main window's teardown reaching the
// player that went with it (the address sanitizer sees a use after free otherwise).
TEST_F(FrameSafetyTest, AFloatingPlayerClosedAfterTheWindowIsNotUsedByItsTeardown)
{
    OpenFrame();
    wxAuiManager& aui = m_frame->GetAuiManager();
    aui.GetPane(kPlayerPane).Float().DestroyOnClose(true);
    aui.Update();
    wxWindow* floating = aui.GetPane(kPlayerPane).frame;
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(floating->IsTopLevel());
    wxWeakRef<wxWindow> player = m_frame->GetPreviewPanel();

    m_frame->Close(true);
    ASSERT_FALSE(FrameIsGone()) << "the window went before its deletion was due";
    floating->Close(true);
    EXPECT_FALSE(player) << "the floating window kept the player";
    ASSERT_TRUE(YieldUntil([&] { return FrameIsGone(); }));
    m_frame = nullptr;
    EXPECT_EQ(CConfig::Instance()->GetValue("outfolder"), Wx(m_out.Path()));
}

// Alt+F4 while converting asks; No keeps the window and the run, Yes stops and closes.
TEST_F(FrameSafetyTest, ExitWhileConvertingAsksFirst)
{
    OpenFrame();
    StartLongRun();
    m_messages.answers.push_back(wxNO);
    ASSERT_TRUE(FocusWindow(List()->m_list));
    wxUIActionSimulator sim;
    ASSERT_TRUE(sim.Char(WXK_F4, wxMOD_ALT));
    ASSERT_TRUE(YieldUntil([&] { return m_messages.Texts().size() == 1; }));
    EXPECT_EQ(m_messages.Texts()[0], kExitQuestion);
    const UserMessage question = m_messages.Messages()[0];
    EXPECT_EQ(question.caption, "Quorvex");
    EXPECT_EQ(question.style & (wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION),
              wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    ProcessPending();
    ASSERT_FALSE(FrameIsGone());
    EXPECT_TRUE(List()->RunState().busy);
    // The run goes on: the time it has taken still moves.
    const wxString used = List()->m_list->GetItemText(0, exListCtrl::kTimeUsedColumn);
    EXPECT_TRUE(YieldUntil(
        [&] { return List()->m_list->GetItemText(0, exListCtrl::kTimeUsedColumn) != used; },
        30000));
    EXPECT_TRUE(List()->RunState().busy);
    // And a new start is accepted again once the question was answered No.
    EXPECT_FALSE(m_frame->GetStartStopControl().IsClosing());

    m_messages.answers.push_back(wxYES);
    Command(F::ID_EXIT);
    ASSERT_TRUE(YieldUntil([&] { return FrameIsGone(); }, 60000));
    m_frame = nullptr;
    EXPECT_EQ(m_messages.Texts().size(), 2u);
}

// A Res.dat whose codecs.txt has CR LF line ends and twelve entries.
class DownloadFrameTest : public FrameSafetyTest
{
protected:
    void SetUp() override
    {
        FrameSafetyTest::SetUp();
        m_previousPrefix = GetResPrefix();
        wxFFileInputStream original(QV_RESDAT);
        wxZipInputStream in(original);
        const fs::path archive = m_settingsDir / "Res.dat";
        {
            wxFFileOutputStream file(Wx(archive));
            wxZipOutputStream out(file);
            std::unique_ptr<wxZipEntry> entry;
            while (entry.reset(in.GetNextEntry()), entry)
            {
                if (entry->GetName() != "codecs.txt")
                {
                    ASSERT_TRUE(out.CopyEntry(entry.release(), in));
                }
            }
            std::string codecs;
            for (int line = 1; line <= 12; ++line)
                codecs += "Codec " + std::to_string(line) + "=http://e" + std::to_string(line) +
                          ".example/get?x=1\r\n" + (line == 3 ? "\r\n" : "");
            out.PutNextEntry("codecs.txt");
            out.Write(codecs.data(), codecs.size());
            ASSERT_TRUE(out.Close());
        }
        GetResPrefix() = MakeResPrefix(Wx(archive));
    }
    void TearDown() override
    {
        FrameSafetyTest::TearDown();
        GetResPrefix() = m_previousPrefix;
    }

    wxString m_previousPrefix;
};

TEST_F(DownloadFrameTest, TenEntriesAtMostAndAddressesWithoutReturns)
{
    OpenFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    wxMenu* download = bar->GetMenu(bar->FindMenu("Download"));
    ASSERT_NE(download, nullptr);
    int entries = 0;
    for (const wxMenuItem* item : download->GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        EXPECT_EQ(item->GetId(), F::ID_DOWNLOAD_FIRST + entries);
        ++entries;
    }
    EXPECT_EQ(entries, 10);
    EXPECT_EQ(download->FindItem(F::ID_HELP), nullptr);
    EXPECT_EQ(bar->FindItem(F::ID_HELP)->GetItemLabel(), "Help...\tF1");
    EXPECT_EQ(download->FindItem(F::ID_DOWNLOAD_FIRST + 1)->GetHelp(), "Download Codec 2");

    Command(F::ID_DOWNLOAD_FIRST + 1);
    Command(F::ID_DOWNLOAD_FIRST + 9);
    EXPECT_EQ(m_shell.addresses,
              (std::vector<wxString>{"http://e2.example/get?x=1", "http://e10.example/get?x=1"}));
}

// A freshly opened window takes its keyboard commands at once: the keys start in the list, not
// in a pane's control that keeps them from the menus (the property grid keeps Ctrl+O, say).
TEST_F(FrameSafetyTest, KeyboardCommandsWorkRightAfterStartUp)
{
    OpenFrame();
    m_frame->Raise();
    ASSERT_TRUE(YieldUntil([&] { return m_frame->IsActive(); }));
    ProcessPending();
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus == List()->m_list || (focus && focus->GetParent() == List()->m_list))
        << "focus in " << (focus ? focus->GetClassInfo()->GetClassName() : L"nothing");
    m_files.cancel = true;
    ASSERT_TRUE(wxUIActionSimulator().Char('o', wxMOD_CONTROL));
    ASSERT_TRUE(YieldUntil([&] { return !m_files.requests.empty(); }, 3000))
        << "Ctrl+O opened no chooser";
}

// The space bar ticks and unticks through the list's own key handler: the menu entries' label
// "SpaceBar" is no accelerator GTK knows, and no menu command comes of the key.
TEST_F(FrameSafetyTest, SpaceBarTicksSelectedRows)
{
    OpenFrame();
    Add({"a.mp4", "b.mkv"});
    exListCtrl* list = List()->m_list;
    list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EventRecorder menus(m_frame, wxEVT_MENU);
    ASSERT_TRUE(FocusWindow(list));
    ASSERT_TRUE(PressKey(WXK_SPACE));
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_TRUE(list->IsChecked(1));
    ASSERT_TRUE(PressKey(WXK_SPACE));
    EXPECT_TRUE(list->IsChecked(0));
    EXPECT_EQ(menus.Count(), 0u);
}

// The player lets go of a file before its row is freed, also when the row is not the
// selected one (the address sanitizer would see the player use a freed record otherwise).
TEST_F(FrameSafetyTest, RemovingThePlayingRowStopsThePlayer)
{
    OpenFrame();
    Add({"a.mp4", "long.mkv"});
    exListCtrl* list = List()->m_list;
    CPreviewWin* player = m_frame->GetPreviewPanel();
    MediaFileInfo* playing = List()->GetRecord(1);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(YieldUntil([&] { return player->GetSelectedItem() == playing; }));
    ASSERT_GE(player->PlayPause(), 0);
    ASSERT_TRUE(YieldUntil([&] { return player->GetPlayerState() == MM_STATE_RUNNING; }));

    // Another row is selected; the playing one is unticked and removed as unchecked.
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(YieldUntil([&] { return player->GetSelectedItem() == List()->GetRecord(0); }));
    EXPECT_EQ(player->GetPlayingItem(), playing);
    List()->UncheckSelected();
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    list->SetChecked(1, false);
    list->SetChecked(0, true);
    ProcessPending();
    Command(F::ID_REMOVE_UNCHECKED);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(player->GetPlayingItem(), nullptr);
    EXPECT_EQ(player->GetPlayerState(), MM_STATE_STOPPED);
}

// A removal that frees the player's selected or playing file leaves the player holding
// neither, whichever command removes it; a file that stays keeps playing.
struct RemovalCase
{
    const char* name;
    int command;
    bool play;            // the selected file plays before the removal
    bool removesSelected; // the command frees the selected row
};

class PlayerRemovalTest : public FrameSafetyTest, public testing::WithParamInterface<RemovalCase>
{
};

TEST_P(PlayerRemovalTest, PlayerLetsGoOfFreedFiles)
{
    const RemovalCase& removal = GetParam();
    OpenFrame();
    Add({"a.mp4", "long.mkv"});
    exListCtrl* list = List()->m_list;
    CPreviewWin* player = m_frame->GetPreviewPanel();
    MediaFileInfo* selected = List()->GetRecord(1);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(YieldUntil([&] { return player->GetSelectedItem() == selected; }));
    if (removal.play)
    {
        ASSERT_GE(player->PlayPause(), 0);
        ASSERT_TRUE(YieldUntil([&] { return player->GetPlayerState() == MM_STATE_RUNNING; }));
    }
    if (!removal.removesSelected)
        list->SetChecked(0, false);
    ProcessPending();

    Command(removal.command);
    ProcessPending();
    if (removal.removesSelected)
    {
        // The list may select a row that stays; the player then holds that one.
        std::vector<MediaFileInfo*> live;
        for (long row = 0; row < list->GetItemCount(); ++row)
            live.push_back(List()->GetRecord(row));
        if (player->GetSelectedItem())
        {
            EXPECT_NE(std::find(live.begin(), live.end(), player->GetSelectedItem()), live.end());
        }
        EXPECT_EQ(player->GetPlayingItem(), nullptr);
        EXPECT_EQ(player->GetPlayerState(), MM_STATE_STOPPED);
    }
    else
    {
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(player->GetSelectedItem(), selected);
        EXPECT_EQ(player->GetPlayingItem(), removal.play ? selected : nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Removals, PlayerRemovalTest,
    testing::Values(RemovalCase{"selected_by_remove_files", F::ID_REMOVE_FILES, false, true},
                    RemovalCase{"playing_by_remove_files", F::ID_REMOVE_FILES, true, true},
                    RemovalCase{"playing_by_remove_all", F::ID_REMOVE_ALL, true, true},
                    RemovalCase{"another_row_while_playing", F::ID_REMOVE_UNCHECKED, true, false}),
    [](const testing::TestParamInfo<RemovalCase>& instance)
    { return std::string(instance.param.name); });

// "Open Output Folder..." asks the desktop through the window's desktop port, like the
// window's other desktop launches (a test's recorder sees it; nothing is launched).
TEST_F(FrameSafetyTest, OpenOutputFolderGoesThroughTheDesktopPort)
{
    OpenFrame();
    Command(F::ID_OPEN_OUTPUT_FOLDER);
    EXPECT_EQ(m_shell.explored, (std::vector<wxString>{Wx(m_out.Path())}));
    EXPECT_TRUE(m_messages.Texts().empty()) << testing::PrintToString(m_messages.Texts());
}

TEST_F(FrameSafetyTest, HelpOpensTheBookAtItsOverview)
{
    OpenFrame();
    Command(F::ID_HELP);
    wxHtmlHelpController* help = m_frame->GetCommands().GetHelpBook().GetController();
    ASSERT_NE(help, nullptr) << "no help book beside the test program";
    wxHtmlHelpWindow* window = help->GetHelpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(YieldUntil([&] { return window->IsShownOnScreen(); }));
    const std::string page = window->GetHtmlWindow()->GetOpenedPage().utf8_string();
    EXPECT_NE(page.find("#zip:Overview/Overview.htm"), std::string::npos) << page;
    EXPECT_EQ(window->GetHtmlWindow()->GetOpenedPageTitle(), "Quorvex Help");
    // The controller stays with the window: a second Help shows the same viewer.
    Command(F::ID_HELP);
    EXPECT_EQ(m_frame->GetCommands().GetHelpBook().GetController(), help);
    wxGetTopLevelParent(window)->Close(true);
    ProcessPending();
}

TEST_F(FrameSafetyTest, AboutBoxIsModalWithTheEditionsTitle)
{
    OpenFrame();
    wxString title;
    m_modal.drive = [&](wxDialog& dialog)
    {
        title = dialog.GetTitle();
        // Escape ends the box on its press; its release reaches no window of ours.
        wxUIActionSimulator().Char(WXK_ESCAPE);
    };
    Command(F::ID_ABOUT);
    EXPECT_EQ(m_modal.shown, 1);
    EXPECT_EQ(title, "About Quorvex");
}

// Files sent from the explorer pane reach the list.
TEST_F(FrameSafetyTest, ExplorerFilesReachTheList)
{
    OpenFrame();
    const fs::path listFile = m_settingsDir / "two.mlt";
    WriteBytes(listFile, FrameEnvironment::Clip("a.mp4").string() + "\n" +
                             FrameEnvironment::Clip("b.mkv").string() + "\n");
    IFileReciever& receiver = *m_frame;
    EXPECT_EQ(receiver.AddMediaFile(FrameEnvironment::Clip("c.avi").wstring().c_str()), 0);
    EXPECT_EQ(receiver.OpenMediaList(listFile.wstring().c_str()), 2);
    EXPECT_EQ(List()->m_list->GetItemCount(), 3);
}
// The menu's Del accelerator must not take the key from a text field: typing Delete in the
// output folder's editor deletes a character, never the selected rows.
TEST_F(FrameSafetyTest, DeleteInATextFieldKeepsTheRows)
{
    OpenFrame();
    Add({"a.mp4", "b.mkv"});
    List()->m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxPropertyGrid* grid = m_frame->GetProfilePanel()->GetGrid()->GetGrid();
    grid->SelectProperty("G_OutFolder", true);
    ASSERT_TRUE(YieldUntil([&] { return grid->GetEditorControl() != nullptr; }));
    auto* text = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(FocusWindow(text));
    text->SetInsertionPoint(0);
    const wxString before = text->GetValue();
    ASSERT_TRUE(PressKey(WXK_DELETE));
    EXPECT_EQ(text->GetValue(), before.Mid(1));
    EXPECT_EQ(List()->m_list->GetItemCount(), 2);
}

// A profile whose file cannot be read: choosing it says so, and Start is refused naming it,
// not the output folder whose row went with the profile's rows.
TEST_F(FrameSafetyTest, UnreadableProfileIsReportedAndRefusesStart)
{
    OpenFrame();
    Add({"a.mp4"});
    const fs::path broken = m_settingsDir.Path() / "broken.profile";
    WriteBytes(broken, "<profile><page name=\"Gen");
    CProfileEntry entry(nullptr, nullptr, "Broken", wxString(), Wx(broken));
    m_messages.Clear();
    exChoiceCtrl* chooser = m_frame->GetProfilePanel()->GetChooser();
    wxCommandEvent chosen(EVT_PROFILE_SELECTED, chooser->GetId());
    chosen.SetEventObject(chooser);
    chosen.SetClientData(&entry);
    chooser->ProcessWindowEvent(chosen);
    const std::string text =
        "The profile 'Broken' could not be read. Please choose another profile.";
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{text});

    Command(F::ID_START);
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{text, text}));
    EXPECT_FALSE(List()->RunState().busy);
    EXPECT_EQ(m_frame->GetStartStopTool()->GetLabel(), "Start");
}
} // namespace
