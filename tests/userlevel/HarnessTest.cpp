// The user-level harness proven on userlevel_probe: a window found by its title, a file and a
// folder chosen by typing into the GTK choosers, a click at a window's coordinates, a close
// question answered both ways, a second instance's box, a screenshot, exit statuses and the
// sanitizer check of a program's output.
#include "tests/userlevel/UserSession.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#ifndef QV_PROBE_APP_DIR
#error "QV_PROBE_APP_DIR must name the folder holding userlevel_probe"
#endif

namespace
{
using namespace userlevel;

const char* const kProgram = "userlevel_probe";
const char* const kTitle = "^Userlevel Probe$";

class HarnessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UserSession::Options options;
        options.appDir = QV_PROBE_APP_DIR;
        m_session = std::make_unique<UserSession>(options);
        ASSERT_EQ(m_session->Error(), "");
    }

    // Starts the probe and waits for its main window.
    WindowId StartProbe(Process*& process, const std::vector<std::string>& arguments = {})
    {
        process = &m_session->Start(kProgram, arguments);
        EXPECT_TRUE(process->Started()) << process->StartError();
        const std::optional<WindowId> window =
            X().WaitForWindow(kTitle, process->Pid(), 60s, {}, XDisplay::Kind::Normal);
        EXPECT_TRUE(window) << "no main window; " << UserSession::Output(*process);
        return window.value_or(0);
    }

    // The text of a file the probe writes, once it is there.
    std::string WaitForFile(const std::string& name)
    {
        const fs::path path = m_session->ProgramFolder() / name;
        WaitFor([&] { return fs::exists(path); }, 30s);
        return qvtest::ReadBytes(path);
    }

    void ExpectCleanExit(Process& process, int status = 0)
    {
        const ExitInfo exit = process.WaitExit(60s);
        EXPECT_TRUE(exit.exited && exit.status == status && exit.signal == 0)
            << exit << "; " << UserSession::Output(process);
        EXPECT_EQ(SanitizerReports(process.Err()), std::vector<std::string>{})
            << UserSession::Output(process);
    }

    const XDisplay& X() { return m_session->Display(); }

    std::unique_ptr<UserSession> m_session;
};

TEST_F(HarnessTest, FindsTheMainWindowByItsTitleAndProcess)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(X().Title(window), "Userlevel Probe");
    EXPECT_EQ(X().Owner(window), probe->Pid());
    EXPECT_TRUE(X().Visible(window));
    const auto geometry = X().Geometry(window);
    ASSERT_TRUE(geometry);
    // The frame's 600 pixels include what the window manager draws around it.
    EXPECT_GT(geometry->width, 500);
    EXPECT_LE(geometry->width, 600);
    // Another process's windows are not this one's, and a title that is only a part is no match.
    EXPECT_TRUE(X().Windows(kTitle, probe->Pid() + 100000).empty());
    EXPECT_TRUE(X().Windows("^Userlevel$").empty());
}

TEST_F(HarnessTest, OpensAFileThroughTheChooserReachedByItsAccelerator)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);
    const fs::path media = m_session->Work() / "two words" / "clip #1.mlt";
    fs::create_directories(media.parent_path());
    qvtest::WriteBytes(media, "x\n");

    ASSERT_TRUE(X().Keys(window, {"ctrl+o"}));
    ASSERT_TRUE(X().ChooseInFileChooser("^Open a probe file$", media, probe->Pid()));
    EXPECT_EQ(WaitForFile("chosen.txt"), media.string());
}

TEST_F(HarnessTest, PressesAgainUntilTheChooserOpensAndNotOnceItIsThere)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe, {"--ignore-opens", "2"});
    ASSERT_NE(window, 0u);
    const fs::path media = m_session->Work() / "list.mlt";
    qvtest::WriteBytes(media, "x\n");

    const auto chooser =
        X().KeysUntilDialog(window, {"ctrl+o"}, "^Open a probe file$", probe->Pid(), 60s);
    ASSERT_TRUE(chooser);
    // Two presses were ignored, so it took three at least (more if one came before the
    // window took keys); once the chooser is there no press is made.
    auto opens = [&]
    { return std::atoi(qvtest::ReadBytes(m_session->ProgramFolder() / "opens.txt").c_str()); };
    const int opened = opens();
    EXPECT_GE(opened, 3);
    EXPECT_EQ(X().KeysUntilDialog(window, {"ctrl+o"}, "^Open a probe file$", probe->Pid(), 5s),
              chooser);
    ASSERT_TRUE(X().ChooseInFileChooser("^Open a probe file$", media, probe->Pid()));
    EXPECT_EQ(WaitForFile("chosen.txt"), media.string());
    EXPECT_EQ(opens(), opened);
}

TEST_F(HarnessTest, ChoosesAFolderThroughTheFolderChooser)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);
    const fs::path folder = m_session->Work() / "output here";
    fs::create_directories(folder);

    ASSERT_TRUE(X().Keys(window, {"ctrl+d"}));
    ASSERT_TRUE(X().ChooseInFileChooser("^Choose a probe folder$", folder, probe->Pid()));
    EXPECT_EQ(WaitForFile("folder.txt"), folder.string());
}

TEST_F(HarnessTest, ClicksAtAPlaceOfTheWindow)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);
    // The button covers (20, 20) to (160, 70) of the panel, which starts below the menu bar
    // (20 to 40 pixels high): (90, 75) is on it whatever the bar's height, (400, 250) beside it.
    ASSERT_TRUE(X().ClickAt(window, 400, 250));
    ASSERT_TRUE(X().ClickAt(window, 90, 75));
    EXPECT_EQ(WaitForFile("clicks.txt"), "1");
    ASSERT_TRUE(X().ClickAt(window, 90, 75));
    EXPECT_TRUE(WaitFor(
        [&] { return qvtest::ReadBytes(m_session->ProgramFolder() / "clicks.txt") == "2"; }, 30s));
}

TEST_F(HarnessTest, ScreenshotShowsTheWindowAsDrawn)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);
    const fs::path shot = m_session->Work() / "probe.png";
    // The panel is painted some time after the window maps; wait for its colour.
    Image image;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            if (!X().Screenshot(shot, window))
                return false;
            image = LoadImage(shot);
            return !image.Empty() &&
                   image.Pixel(image.width - 20, image.height - 20) == Rgb{200, 30, 40};
        },
        30s));
    const auto geometry = X().Geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(image.width, geometry->width);
    EXPECT_EQ(image.height, geometry->height);
    EXPECT_GT(image.Colours(), 3); // the menu bar and the button are there too
    // The panel fills the window below the menu bar, around the button.
    const std::optional<Rect> panel = image.Bounds(Rgb{200, 30, 40});
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->x, 0);
    EXPECT_EQ(panel->x + panel->width, image.width);
    EXPECT_EQ(panel->y + panel->height, image.height);
    EXPECT_GT(panel->y, 10);
    EXPECT_LT(image.Count(Rgb{200, 30, 40}), panel->width * panel->height);
    EXPECT_EQ(image.Count(Rgb{200, 30, 40}, Rect{0, 0, image.width, panel->y}), 0);

    const fs::path screen = m_session->Work() / "screen.png";
    ASSERT_TRUE(X().Screenshot(screen));
    const Image whole = LoadImage(screen);
    EXPECT_EQ(whole.width, 1280);
    EXPECT_EQ(whole.height, 1024);
    EXPECT_EQ(whole.Pixel(geometry->x + geometry->width - 20, geometry->y + geometry->height - 20),
              (Rgb{200, 30, 40}));
}

TEST_F(HarnessTest, CloseQuestionAnsweredNoKeepsTheProgramAndYesEndsIt)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);

    ASSERT_TRUE(X().Close(window));
    // The box has the main window's title; it is told apart by its kind.
    const auto box = X().WaitForWindow(kTitle, probe->Pid(), 30s, {}, XDisplay::Kind::Dialog);
    ASSERT_TRUE(box);
    EXPECT_NE(*box, window);
    const std::vector<std::string> types = X().Types(*box);
    EXPECT_NE(std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DIALOG"), types.end());
    EXPECT_EQ(X().Windows(kTitle, probe->Pid(), XDisplay::Kind::Normal),
              std::vector<WindowId>{window});
    // No is the default button.
    ASSERT_TRUE(X().Keys(*box, {"Return"}));
    ASSERT_TRUE(X().WaitGone(*box));
    EXPECT_TRUE(probe->Running());
    EXPECT_TRUE(X().Visible(window));
    EXPECT_FALSE(fs::exists(m_session->ProgramFolder() / "closed.txt"));

    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().AnswerBox(kTitle, probe->Pid(), {"alt+y"}, {window}));
    ExpectCleanExit(*probe);
    EXPECT_EQ(qvtest::ReadBytes(m_session->ProgramFolder() / "closed.txt"), "closed");
}

TEST_F(HarnessTest, SecondInstanceShowsItsBoxAndLeavesTheFirstRunning)
{
    Process* first = nullptr;
    const WindowId window = StartProbe(first);
    ASSERT_NE(window, 0u);

    Process& second = m_session->Start(kProgram);
    const auto box = X().WaitForWindow(kTitle, second.Pid(), 60s, {}, XDisplay::Kind::Dialog);
    ASSERT_TRUE(box) << UserSession::Output(second);
    EXPECT_NE(*box, window);
    ASSERT_TRUE(X().Keys(*box, {"Return"}));
    const ExitInfo secondExit = second.WaitExit(60s);
    EXPECT_TRUE(secondExit.exited && secondExit.signal == 0) << secondExit;
    EXPECT_TRUE(X().Windows(kTitle, second.Pid()).empty());

    EXPECT_TRUE(first->Running());
    EXPECT_TRUE(X().Visible(window));
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().AnswerBox(kTitle, first->Pid(), {"alt+y"}, {window}));
    ExpectCleanExit(*first);
}

TEST_F(HarnessTest, ReportsTheExitStatusThroughAMenuAccelerator)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe, {"--exit-code", "3", "--no-question"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(X().Keys(window, {"ctrl+q"}));
    ExpectCleanExit(*probe, 3);
}

TEST_F(HarnessTest, EndsAProgramThatDoesNotCloseWhenTheSessionEnds)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe);
    ASSERT_NE(window, 0u);
    const pid_t pid = probe->Pid();
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().WaitForWindow(kTitle, pid, 30s, {window})); // the question stays open

    m_session.reset();
    // Reaped and gone: the id names no process any more (or a new, unrelated one).
    EXPECT_FALSE(::kill(pid, 0) == 0 && ::getpgid(pid) == pid);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(HarnessTest, FindsTheLeakReportOfASanitizerBuild)
{
    Process* probe = nullptr;
    const WindowId window = StartProbe(probe, {"--leak", "--no-question"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(X().Close(window));
    probe->WaitExit(60s);
    const std::vector<std::string> reports = SanitizerReports(probe->Err());
    ASSERT_EQ(reports.size(), 1u) << UserSession::Output(*probe);
    EXPECT_NE(reports[0].find("LeakSanitizer"), std::string::npos);
}
#endif

struct ReportCase
{
    const char* name;
    const char* output;
    std::vector<std::string> reports;
};

class SanitizerReportTest : public testing::TestWithParam<ReportCase>
{
};

TEST_P(SanitizerReportTest, FindsTheLinesThatReportAFault)
{
    EXPECT_EQ(SanitizerReports(GetParam().output), GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SanitizerReportTest,
    testing::Values(
        ReportCase{"Clean", "Gtk-Message: 10:00: Failed to load module\nready\n", {}},
        ReportCase{"Empty", "", {}},
        ReportCase{"HeapOverflow",
                   "x\n==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\n"
                   "READ of size 4\n",
                   {"==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1"}},
        ReportCase{"Leak",
                   "==7==ERROR: LeakSanitizer: detected memory leaks\nDirect leak of 8 bytes\n",
                   {"==7==ERROR: LeakSanitizer: detected memory leaks"}},
        ReportCase{"Undefined",
                   "a.cpp:3:5: runtime error: signed integer overflow\n",
                   {"a.cpp:3:5: runtime error: signed integer overflow"}},
        ReportCase{"Race",
                   "WARNING: ThreadSanitizer: data race (pid=4)\n",
                   {"WARNING: ThreadSanitizer: data race (pid=4)"}},
        ReportCase{"WordsAlone", "an error: in AddressSanitizer docs\nruntime\n", {}}),
    [](const testing::TestParamInfo<ReportCase>& instance)
    { return std::string(instance.param.name); });
} // namespace
