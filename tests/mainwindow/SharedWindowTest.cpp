// What both editions share of the main window, linked without the full edition (as the Express
// edition links it) and bound to a plain frame under other identifiers than the full
// edition's: the message port, the box of a second copy, the start/stop thread, and the shared
// list, Download, Help, About and Exit commands.

#include "controls/exListCtrl.h"
#include "convertlist/ConvertListPanel.h"
#include "mainwindow/shared/AboutDlg.h"
#include "mainwindow/shared/QuorvexAppBase.h"
#include "mainwindow/shared/SharedCommands.h"
#include "mainwindow/shared/StartStopThread.h"
#include "mainwindow/shared/WxUserMessagePort.h"
#include "tests/convertlist/PanelSupport.h"
#include "tests/convertlist/Recorders.h"
#include "tests/mainwindow/ShellRecorder.h"
#include "tests/support/TestSupport.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/snglinst.h>
#include <wx/uiaction.h>

#ifndef QV_RESDAT
#error "QV_RESDAT must name the runnable tree's Res.dat"
#endif

namespace
{
using namespace qvtest;

// ---- the message port

class MessagePortTest : public testing::Test
{
protected:
    InstalledWxDispatcher m_dispatcher;
    std::vector<std::string> m_events;
    std::vector<UserMessage> m_shown;
    std::vector<std::thread::id> m_showThreads;
    CWxUserMessagePort m_port{[this](const UserMessage& message)
                              {
                                  m_events.push_back("box " + message.text.utf8_string());
                                  m_shown.push_back(message);
                                  m_showThreads.push_back(std::this_thread::get_id());
                                  return wxYES;
                              }};
};

TEST_F(MessagePortTest, OnTheGuiThreadTheBoxShowsAtOnce)
{
    m_port.SetBeforeBox([this] { m_events.push_back("before"); });
    int parent = 0;
    EXPECT_EQ(m_port.ShowMessage({"Sure?", "Quorvex", wxYES_NO, &parent}), wxYES);
    EXPECT_EQ(m_events, (std::vector<std::string>{"before", "box Sure?"}));
    EXPECT_EQ(m_shown.at(0).parent, &parent);
}

// From a worker the call returns at once with the default answer; the box comes later, on
// the GUI thread, without the owner window that may be gone by then.
TEST_F(MessagePortTest, FromAWorkerTheBoxIsPostedAndTheCallReturns)
{
    int answer = 0;
    int parent = 0;
    std::thread worker(
        [&] {
            answer = m_port.ShowMessage({"Stop?", "Quorvex", wxYES_NO | wxICON_QUESTION, &parent});
        });
    worker.join();
    EXPECT_EQ(answer, wxNO);
    EXPECT_TRUE(m_shown.empty());
    ASSERT_TRUE(YieldUntil([&] { return m_shown.size() == 1; }));
    EXPECT_EQ(m_shown[0].text, "Stop?");
    EXPECT_EQ(m_shown[0].parent, nullptr);
    EXPECT_EQ(m_showThreads[0], std::this_thread::get_id());
}

TEST_F(MessagePortTest, BoxesOfAPortThatIsGoneAreDropped)
{
    std::vector<std::string> shown;
    {
        CWxUserMessagePort port(
            [&](const UserMessage& message)
            {
                shown.push_back(message.text.utf8_string());
                return wxOK;
            });
        std::thread([&] { port.ShowMessage({"late", "Quorvex", wxOK, nullptr}); }).join();
    }
    // Something posted after the port went still runs, so the queue has been worked through.
    bool after = false;
    PostToGui([&] { after = true; });
    ASSERT_TRUE(YieldUntil([&] { return after; }));
    EXPECT_TRUE(shown.empty());
}

// The width of the shown toolkit window with this title, 0 while there is none: the programs
// reach the toolkit through wx only, so its functions are looked up at run time.
int ShownWindowWidth(const char* title)
{
    struct List
    {
        void* data;
        List* next;
        List* prev;
    };
    static const auto toplevels =
        reinterpret_cast<List* (*)()>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static const auto titleOf =
        reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_window_get_title"));
    static const auto mapped =
        reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    static const auto widthOf =
        reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    static const auto freeList =
        reinterpret_cast<void (*)(List*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!toplevels || !titleOf || !mapped || !widthOf || !freeList)
        return 0;
    int width = 0;
    List* all = toplevels();
    for (List* window = all; window; window = window->next)
    {
        const char* shownTitle = titleOf(window->data);
        if (shownTitle && std::string(shownTitle) == title && mapped(window->data))
            width = widthOf(window->data);
    }
    freeList(all);
    return width;
}

// A box whose text holds a name longer than any line (a profile of 300 letters, and its file)
// wraps the name within the screen instead of growing past it.
TEST(MessagePort, ABoxWithALongUnbrokenNameFitsTheScreen)
{
    const wxString name(300, 'n');
    const wxString text = "Saving the profile '" + name + "' failed. The file '/home/user/" + name +
                          ".profile' could not be written.";
    int width = 0;
    int looks = 0;
    std::function<void()> look = [&]
    {
        width = ShownWindowWidth("Quorvex");
        // Once laid out, or when it never shows, the box is ended as if closed.
        if (width > 1 || ++looks > 100000)
            CWxUserMessagePort::EndOpenBoxes();
        else
            wxTheApp->CallAfter(look);
    };
    wxTheApp->CallAfter(look);
    CWxUserMessagePort::ShowMessageBox({text, "Quorvex", wxOK | wxICON_ERROR, nullptr});
    EXPECT_GT(width, 1);
    EXPECT_LE(width, wxGetDisplaySize().x);
}

TEST(MessagePort, BreakChancesFallOnlyInLongRunsWithoutSpace)
{
    const wxString chance(wxUniChar(0x200B));
    const wxString forty(40, 'a');
    const struct
    {
        wxString text;
        wxString shown;
    } cases[] = {
        {"Failed to open list file '/a/b.mlt'.", "Failed to open list file '/a/b.mlt'."},
        {forty, forty},
        {forty + "b", forty + chance + "b"},
        {forty + forty + forty, forty + chance + forty + chance + forty},
        {forty + " " + forty, forty + " " + forty},
        {forty + "\n" + forty + "x", forty + "\n" + forty + chance + "x"},
        {forty + chance + forty, forty + chance + forty},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithBreakChances(c.text), c.shown) << c.text;
}

TEST(MessagePort, DefaultAnswers)
{
    EXPECT_EQ(CWxUserMessagePort::DefaultAnswer(wxOK | wxICON_ERROR), wxOK);
    EXPECT_EQ(CWxUserMessagePort::DefaultAnswer(wxYES_NO | wxICON_QUESTION), wxNO);
    EXPECT_EQ(CWxUserMessagePort::DefaultAnswer(wxYES_NO | wxCANCEL), wxCANCEL);
    EXPECT_EQ(CWxUserMessagePort::DefaultAnswer(wxOK | wxCANCEL), wxCANCEL);
}

// ---- the second copy of a program

// The lock of both editions lives in the user's runtime folder, here a folder of the test's.
class SecondCopyTest : public testing::Test
{
protected:
    // The lock as another running copy leaves it: a private file naming a live process (here
    // the test's parent, which outlives the test).
    void HoldLockElsewhere()
    {
        const std::string pid = std::to_string(getppid());
        WriteBytes(m_runtime.Path() / "Quorvex", std::string(pid.c_str(), pid.size() + 1));
        ASSERT_EQ(chmod((m_runtime.Path() / "Quorvex").c_str(), S_IRUSR | S_IWUSR), 0);
    }

    TempDir m_runtime{"qv-runtime"};
    ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
    MessageRecorder m_messages;
};

TEST_F(SecondCopyTest, EitherEditionShowsItsBoxWhileAnotherCopyHoldsTheLock)
{
    ASSERT_NO_FATAL_FAILURE(HoldLockElsewhere());
    for (const AppEdition* edition : {&FullAppEdition(), &ExpressAppEdition()})
    {
        SCOPED_TRACE(edition->caption.utf8_string());
        m_messages.Clear();
        wxSingleInstanceChecker checker;
        EXPECT_TRUE(AnotherCopyRuns(*edition, checker));
        const std::vector<UserMessage> boxes = m_messages.Messages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Quorvex is already running, please close it first.");
        EXPECT_EQ(boxes[0].caption, edition->caption);
        EXPECT_EQ(boxes[0].style, wxOK | wxICON_ERROR);
    }
    EXPECT_EQ(FullAppEdition().caption, "Quorvex");
    EXPECT_EQ(ExpressAppEdition().caption, "Quorvex Express");
}

TEST_F(SecondCopyTest, TheFirstCopyTakesTheLockWithoutABox)
{
    wxSingleInstanceChecker checker;
    EXPECT_FALSE(AnotherCopyRuns(FullAppEdition(), checker));
    EXPECT_TRUE(m_messages.Messages().empty());
    // The lock now names this process, so a later copy is kept out.
    const std::string lock = ReadBytes(m_runtime.Path() / "Quorvex");
    EXPECT_EQ(std::string(lock.c_str()), std::to_string(getpid()));
}

// ---- the start/stop thread

class Routines final : public IStartStopRoutines
{
public:
    int RunStart(IMMAVParameter*) override
    {
        thread = std::this_thread::get_id();
        if (gate)
            gate->wait();
        return result;
    }
    int RunStop() override
    {
        thread = std::this_thread::get_id();
        stopped = true;
        return 0;
    }
    void OnRequestFailed(bool) override {}

    std::shared_future<void>* gate = nullptr;
    int result = 0;
    std::atomic<std::thread::id> thread{};
    std::atomic<bool> stopped{false};
};

TEST(StartStopThread, RunsTheRequestOnItsOwnThreadAndIsCounted)
{
    CStartStopControl control;
    Routines routines;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    routines.gate = &gate;
    routines.result = -1;
    ASSERT_TRUE(control.TryBeginStart());
    ASSERT_TRUE(StartStopThread::Launch(routines, control, true));
    EXPECT_EQ(control.RequestsUnderWay(), 1);
    open.set_value();
    control.WaitIdle();
    EXPECT_NE(routines.thread.load(), std::this_thread::get_id());
    EXPECT_NE(routines.thread.load(), std::thread::id());
    // The list took nothing: the start is over.
    EXPECT_FALSE(control.IsStarting());

    ASSERT_TRUE(StartStopThread::Launch(routines, control, false));
    control.WaitIdle();
    EXPECT_TRUE(routines.stopped);

    routines.stopped = false;
    control.BeginClosing();
    EXPECT_FALSE(StartStopThread::Launch(routines, control, false));
    control.WaitIdle();
    EXPECT_FALSE(routines.stopped);
}

// ---- the shared commands, under the Express window's identifiers

SharedCommandIds ExpressIds()
{
    using C = Command;
    SharedCommandIds ids;
    ids.commands = {{C::AddFiles, 0},
                    {C::RemoveFiles, 1},
                    {C::RemoveAll, 2},
                    {C::RemoveUnchecked, 3},
                    {C::OpenList, 4},
                    {C::SaveList, 5},
                    {C::MoveUp, 7},
                    {C::MoveTop, 8},
                    {C::MoveDown, 9},
                    {C::MoveBottom, 10},
                    {C::Check, 11},
                    {C::Uncheck, 12},
                    {C::CheckAll, 13},
                    {C::UncheckAll, 14},
                    {C::DecoderSettings, 15},
                    {C::StartStop, 17},
                    {C::Start, 18},
                    {C::Stop, 19},
                    {C::Exit, 6},
                    {C::Help, 30},
                    {C::About, 32}};
    ids.downloadFirst = 20;
    return ids;
}

class SharedCommandsTest : public WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        GetResPrefix() = MakeResPrefix(QV_RESDAT);
        m_panel = new CConvertListPanel(FrameWindow(), *wxBLACK, wxSize(500, 300));
        m_commands = std::make_unique<CSharedCommands>(*FrameWindow(), ExpressIds(), "helpx.htb",
                                                       ExpressAboutEdition());
        m_commands->SetList(m_panel);
        m_commands->SetWindowStarting(&m_starting);
        m_commands->SetBeforeRemove(
            [this](const std::vector<MediaFileInfo*>& records)
            {
                for (MediaFileInfo* record : records)
                    m_removed.push_back(wxFileName(record->srcPath).GetFullName().utf8_string());
            });
        // Rows without plug-ins: each holds its record, marked as no decoder's.
        for (const char* name : {"one.avi", "two.avi", "three.avi"})
            m_panel->AddFile(Wx(m_media / name));
        m_menu = new wxMenu;
        for (int id : {1, 2, 3, 12, 17, 18, 19})
            m_menu->Append(id, wxString::Format("command %d", id));
        auto* bar = new wxMenuBar;
        bar->Append(m_menu, "&List");
        FrameWindow()->SetMenuBar(bar);
    }
    void TearDown() override
    {
        m_commands.reset();
        WxWindowTest::TearDown();
        GetResPrefix().clear();
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        FrameWindow()->ProcessWindowEvent(event);
    }
    bool Enabled(int id)
    {
        m_menu->UpdateUI(FrameWindow());
        return m_menu->FindItem(id)->IsEnabled();
    }
    void Select(long row)
    {
        m_panel->m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    TempDir m_media{"qv-shared-media"};
    InstalledWxDispatcher m_dispatcher;
    MessageRecorder m_messages;
    ModalRunner m_modal;
    std::atomic<bool> m_starting{false};
    CConvertListPanel* m_panel = nullptr;
    std::unique_ptr<CSharedCommands> m_commands;
    wxMenu* m_menu = nullptr;
    std::vector<std::string> m_removed;
};

TEST_F(SharedCommandsTest, ListCommandsAndRulesUnderTheWindowsIds)
{
    EXPECT_FALSE(Enabled(1)); // nothing selected
    EXPECT_TRUE(Enabled(2));
    EXPECT_TRUE(Enabled(3)); // rows no decoder read come unticked
    EXPECT_TRUE(Enabled(17));
    EXPECT_FALSE(Enabled(19));

    Select(1);
    EXPECT_TRUE(Enabled(1));
    Command(1);
    EXPECT_EQ(m_removed, std::vector<std::string>{"two.avi"});
    EXPECT_EQ(m_panel->m_list->GetItemCount(), 2);

    // The window's own start under way disables its start/stop commands.
    m_starting = true;
    EXPECT_FALSE(Enabled(17));
    EXPECT_FALSE(Enabled(18));
    m_starting = false;

    m_removed.clear();
    Command(2);
    EXPECT_EQ(m_removed, (std::vector<std::string>{"one.avi", "three.avi"}));
    EXPECT_EQ(m_panel->m_list->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(2));

    // Without a list there is nothing to act on.
    m_commands->SetList(nullptr);
    EXPECT_FALSE(Enabled(18));
    Command(2);
}

TEST_F(SharedCommandsTest, DownloadEntriesOpenTheirAddresses)
{
    ShellRecorder shell;
    wxMenu* download = m_commands->CreateDownloadMenu(
        "A=http://a.example/\r\nline\r\nB=\r\nC=http://c.example/x=1\r\n");
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->GetMenuItemCount(), 4u);
    EXPECT_EQ(download->FindItemByPosition(3)->GetId(), 22);
    FrameWindow()->GetMenuBar()->Append(download, "&Download");
    Command(20);
    Command(21); // an empty address does nothing
    Command(22);
    Command(25); // no such entry
    EXPECT_EQ(shell.addresses,
              (std::vector<wxString>{"http://a.example/", "http://c.example/x=1"}));
    EXPECT_EQ(m_commands->CreateDownloadMenu(""), nullptr);
}

TEST_F(SharedCommandsTest, AboutShowsTheEditionsBox)
{
    wxString title;
    m_modal.drive = [&](wxDialog& dialog)
    {
        title = dialog.GetTitle();
        auto* about = dynamic_cast<CAboutDlg*>(&dialog);
        ASSERT_NE(about, nullptr);
        wxWindow* ok = about->GetOkButton();
        ASSERT_TRUE(Click(ok, wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2)));
    };
    Command(32);
    EXPECT_EQ(m_modal.shown, 1);
    EXPECT_EQ(title, "About Quorvex Express");
}

TEST_F(SharedCommandsTest, HelpOpensTheEditionsBook)
{
    Command(30);
    wxHtmlHelpController* help = m_commands->GetHelpBook().GetController();
    ASSERT_NE(help, nullptr) << "no helpx.htb beside the test program";
    wxHtmlHelpWindow* window = help->GetHelpWindow();
    ASSERT_TRUE(YieldUntil([&] { return window && window->IsShownOnScreen(); }));
    EXPECT_EQ(window->GetHtmlWindow()->GetOpenedPageTitle(), "Quorvex Express Help");
    // Whole on the work area and centred there.
    wxWindow* frame = wxGetTopLevelParent(window);
    const wxRect area = wxDisplay(0u).GetClientArea();
    ASSERT_TRUE(YieldUntil(
        [&]
        {
            const wxRect rect = frame->GetRect();
            return area.Contains(rect) &&
                   std::abs((rect.x - area.x) - (area.GetRight() - rect.GetRight())) <= 1 &&
                   std::abs((rect.y - area.y) - (area.GetBottom() - rect.GetBottom())) <= 1;
        }))
        << testing::PrintToString(frame->GetRect()) << " in " << testing::PrintToString(area);
    frame->Close(true);
    ProcessPending();
}

// A book that is not there shows nothing and keeps no controller.
TEST(HelpBook, MissingBookOpensNothing)
{
    CHelpBook book("nothing-here.htb");
    TempDir folder("qv-nohelp");
    EXPECT_FALSE(book.Display(Wx(folder.Path())));
    EXPECT_EQ(book.GetController(), nullptr);
}

TEST_F(SharedCommandsTest, ExitClosesTheWindow)
{
    bool asked = false;
    FrameWindow()->Bind(wxEVT_CLOSE_WINDOW,
                        [&](wxCloseEvent& event)
                        {
                            asked = event.CanVeto();
                            event.Veto();
                        });
    Command(6);
    EXPECT_TRUE(asked);
}
} // namespace
