// Both programs at the edges of their start-up and shut-down: a termination request (a logout's
// TERM, a closed terminal's HUP) while they sit idle, while they start and while a long list
// loads, and settings, archives and list files that name what no editor of ours writes. The real
// programs of this build tree, under their own X server with openbox; every wait has a time limit,
// and what is judged is what a user sees: the window, its place on the screen, the boxes, the
// settings file after exit and the exit status.
#include "tests/userlevel/ProgramUserTest.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace
{
using namespace userlevel;
using Kind = XDisplay::Kind;

const char* const kBoxTitle = "^Quorvex$";

struct Edition
{
    const char* program;
    const char* title;
    const char* settingsFile;
};
const Edition kFull{"Quorvex", "^Quorvex$", "Quorvex.cfg"};
const Edition kExpress{"QuorvexX", "^Quorvex Express$", "QuorvexX.cfg"};

// The full edition's layout as it stores it, with its player pane given the state in the
// middle: "state=" followed by the text.
std::string FullLayout(const std::string& playerState, const std::string& playerRow = "0",
                       const std::string& playerLayer = "0")
{
    return "layout2|name=Media Player;caption=Media Player;state=" + playerState +
           ";dir=2;layer=" + playerLayer + ";row=" + playerRow +
           ";pos=0;prop=58000;bestw=250;besth=200;minw=222;minh=100;maxw=-1;maxh=-1;floatx=300;"
           "floaty=200;floatw=349;floath=312|name=Output Settings;caption=Output Settings;"
           "state=6292988;dir=2;layer=0;row=0;pos=1;prop=100000;bestw=250;besth=200;minw=220;"
           "minh=220;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|name=Content;"
           "caption=;state=768;dir=5;layer=0;row=0;pos=0;prop=100000;bestw=500;besth=300;"
           "minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|"
           "name=Quick File Explorer;caption=Quick File Explorer;state=6292988;dir=4;layer=0;"
           "row=0;pos=0;prop=100000;bestw=500;besth=300;minw=190;minh=190;maxw=-1;maxh=-1;"
           "floatx=-1;floaty=-1;floatw=-1;floath=-1|name=Information;caption=Information;"
           "state=6292988;dir=4;layer=0;row=0;pos=1;prop=100000;bestw=190;besth=190;minw=190;"
           "minh=190;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|"
           "dock_size(2,0,0)=250|dock_size(5,0,0)=300|dock_size(4,0,0)=300|";
}
// The player pane's state docked and shown, and floated then closed by the user.
const char* const kDockedState = "6292988";
const char* const kFloatedAndClosedState = "6292991";

// A settings file holding these values.
std::string SettingsWith(const std::map<std::string, std::string>& values)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"1.0\">\n";
    for (const auto& [name, value] : values)
        xml += " <" + name + ">" + value + "</" + name + ">\n";
    return xml + "</config>\n";
}

// True while the process's GUI thread waits in poll() with no time-out: its loop has nothing
// left to do and wakes only for what comes from outside (input, a descriptor it watches).
bool WaitsWithoutTimeOut(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    std::string fds, count, timeout;
    if (!(in >> call >> fds >> count >> timeout))
        return false;
    const unsigned long long value = std::stoull(timeout, nullptr, 16);
    if (call == SYS_poll)
        return (value & 0xffffffffULL) == 0xffffffffULL;
    return call == SYS_ppoll && value == 0;
}

class StartUpUserTest : public ProgramUserTest
{
protected:
    void NewSession(const std::string& screen = "1280x1024x24")
    {
        ProgramUserTest::NewSession("Quorvex start-up", screen);
    }

    fs::path Settings(const Edition& edition) const
    {
        return m_session->ProgramFolder() / edition.settingsFile;
    }

    // Closes the window as its close button does; the program ends by itself with status 0.
    void CloseAndExpectCleanExit(Process& process, WindowId window)
    {
        ASSERT_TRUE(X().Close(window));
        ExpectCleanExit(process);
    }
};

// ---- a termination request while the program waits for input

struct IdleCase
{
    const char* name;
    const Edition* edition;
    // Prepares the program folder before the start.
    std::function<void(const fs::path& programFolder)> prepare;
    int signal = SIGTERM;
};

void PrintTo(const IdleCase& idle, std::ostream* os)
{
    *os << idle.name;
}

const IdleCase kIdleCases[] = {
    {"ExpressWithoutSettings", &kExpress, [](const fs::path&) {}},
    {"FullWithoutArchive", &kFull, [](const fs::path& folder) { fs::remove(folder / "Res.dat"); }},
    {"FullAfterAPaneWasFloatedAndClosed", &kFull,
     [](const fs::path& folder)
     {
         qvtest::WriteBytes(folder / "Quorvex.cfg",
                            SettingsWith({{"layout", FullLayout(kFloatedAndClosedState)}}));
     }},
    {"FullTerminalClosed", &kFull, [](const fs::path&) {}, SIGHUP},
    {"ExpressTerminalClosed", &kExpress, [](const fs::path&) {}, SIGHUP},
};

class IdleTerminationTest : public StartUpUserTest, public testing::WithParamInterface<IdleCase>
{
};

// A logout sends TERM (a closed terminal HUP) to a program that has long been waiting for
// input: it ends at once, and as a close does, writing its settings.
TEST_P(IdleTerminationTest, EndsAtOnceAndWritesItsSettings)
{
    NewSession();
    const IdleCase& idle = GetParam();
    idle.prepare(m_session->ProgramFolder());
    auto [process, window] = Start(idle.edition->program, idle.edition->title);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return WaitsWithoutTimeOut(process->Pid()); }, 60s))
        << "the program never settled";

    ASSERT_EQ(::kill(process->Pid(), idle.signal), 0);
    const ExitInfo exit = process->WaitExit(30s);
    EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(*process);
    EXPECT_EQ(SanitizerReports(process->Err()), std::vector<std::string>{})
        << UserSession::Output(*process);
    EXPECT_EQ(process->Err().find("wx assertion failed"), std::string::npos)
        << UserSession::Output(*process);
    const auto settings = ReadSettings(Settings(*idle.edition));
    EXPECT_EQ(Value(settings, "max"), "0");
    EXPECT_FALSE(Value(settings, "width").empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, IdleTerminationTest, testing::ValuesIn(kIdleCases),
                         [](const testing::TestParamInfo<IdleCase>& instance)
                         { return std::string(instance.param.name); });

// ---- a termination request while the program starts

// A layout naming the full edition's panes as it stores them, each part repeated many times
// over, as a settings file grown by hand or by another tool may hold it: reading it is the
// longest step of the start-up that the splash shows.
std::string RepeatedLayout(int times)
{
    const std::string stored = FullLayout(kDockedState);
    const std::string parts = stored.substr(std::string("layout2|").size());
    std::string layout = "layout2|";
    layout.reserve(parts.size() * static_cast<size_t>(times) + 8);
    for (int i = 0; i < times; ++i)
        layout += parts;
    return layout;
}

struct StartingCase
{
    const char* name;
    const Edition* edition;
    int signal;
};

void PrintTo(const StartingCase& starting, std::ostream* os)
{
    *os << starting.name;
}

const StartingCase kStartingCases[] = {
    {"FullLogout", &kFull, SIGTERM},
    {"FullTerminalClosed", &kFull, SIGHUP},
    {"ExpressTerminalClosed", &kExpress, SIGHUP},
};

class StartingTerminationTest : public StartUpUserTest,
                                public testing::WithParamInterface<StartingCase>
{
};

// The request comes while the splash shows and the settings are read (the program is held
// still there while the test sends it, so it cannot have got further): the program goes on to
// its window and its loop, then ends as on a request at any other time, with status 0 and its
// settings written, keeping what the file held.
TEST_P(StartingTerminationTest, IsHonouredOnceTheLoopRunsAndTheSettingsAreWritten)
{
    NewSession();
    const StartingCase& starting = GetParam();
    const Edition& edition = *starting.edition;
    const std::string outFolder = (m_session->Work() / "out").string();
    fs::create_directories(outFolder);
    qvtest::WriteBytes(Settings(edition), SettingsWith({{"layout", RepeatedLayout(6000)},
                                                        {"outfolder", outFolder},
                                                        {"profile", "RealVideo 176x144 64K"}}));

    Process& process = m_session->Start(edition.program);
    ASSERT_TRUE(process.Started()) << process.StartError();
    // The splash: the program's only window before its main one.
    ASSERT_TRUE(X().WaitForWindow("", process.Pid(), 90s)) << UserSession::Output(process);
    ASSERT_EQ(::kill(process.Pid(), SIGSTOP), 0);
    const bool mainWindowShown = !X().Windows(edition.title, process.Pid(), Kind::Normal).empty();
    ASSERT_EQ(::kill(process.Pid(), starting.signal), 0);
    ASSERT_EQ(::kill(process.Pid(), SIGCONT), 0);
    ASSERT_FALSE(mainWindowShown) << "the start-up was over before the request was sent";

    const ExitInfo exit = process.WaitExit(90s);
    EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(process);
    EXPECT_EQ(SanitizerReports(process.Err()), std::vector<std::string>{})
        << UserSession::Output(process);
    const auto settings = ReadSettings(Settings(edition));
    EXPECT_EQ(Value(settings, "outfolder"), outFolder);
    EXPECT_FALSE(Value(settings, "width").empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, StartingTerminationTest, testing::ValuesIn(kStartingCases),
                         [](const testing::TestParamInfo<StartingCase>& instance)
                         { return std::string(instance.param.name); });

// ---- a termination request while a long list loads

class LoadingTerminationTest : public StartUpUserTest,
                               public testing::WithParamInterface<StartingCase>
{
};

// A list of twenty thousand entries (one short clip named over and over) loads behind its
// progress dialog when the request comes: loading stops, no "files were added" box waits for
// anyone, and the program ends with status 0 and its settings written.
TEST_P(LoadingTerminationTest, StopsLoadingLeavesNoBoxAndWritesTheSettings)
{
    NewSession();
    const StartingCase& loading = GetParam();
    const Edition& edition = *loading.edition;
    const fs::path clip = m_session->Work() / "clip.mkv";
    ASSERT_TRUE(e2e::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=0.4",
                                "-c:v", "mpeg4", clip.string()}));
    std::string list;
    for (int i = 0; i < 20000; ++i)
        list += clip.string() + "\r\n";
    const fs::path mlt = m_session->Work() / "long list.mlt";
    qvtest::WriteBytes(mlt, list);

    auto [process, window] = Start(edition.program, edition.title);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(X().KeysUntilDialog(window, {"ctrl+o"}, "^Open list file$", process->Pid()))
        << UserSession::Output(*process);
    ASSERT_TRUE(X().ChooseInFileChooser("^Open list file$", mlt, process->Pid()))
        << UserSession::Output(*process);
    // The progress dialog.
    ASSERT_TRUE(X().WaitForWindow(kBoxTitle, process->Pid(), 60s, {}, Kind::Dialog))
        << UserSession::Output(*process);

    ASSERT_EQ(::kill(process->Pid(), loading.signal), 0);
    const ExitInfo exit = process->WaitExit(90s);
    EXPECT_TRUE(exit.Ok()) << exit << "; boxes left: "
                           << X().Windows(kBoxTitle, process->Pid(), Kind::Box).size() << "; "
                           << UserSession::Output(*process);
    EXPECT_EQ(SanitizerReports(process->Err()), std::vector<std::string>{})
        << UserSession::Output(*process);
    EXPECT_FALSE(Value(ReadSettings(Settings(edition)), "width").empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, LoadingTerminationTest,
                         testing::Values(StartingCase{"FullLogout", &kFull, SIGTERM},
                                         StartingCase{"ExpressTerminalClosed", &kExpress, SIGHUP}),
                         [](const testing::TestParamInfo<StartingCase>& instance)
                         { return std::string(instance.param.name); });

// ---- stored settings that no close of ours writes

struct StoredSettingsCase
{
    const char* name;
    const Edition* edition;
    std::map<std::string, std::string> values;
};

void PrintTo(const StoredSettingsCase& stored, std::ostream* os)
{
    *os << stored.name;
}

const char* const kLargestInt = "2147483647";

const StoredSettingsCase kStoredSettingsCases[] = {
    {"FullPaneInTheLastRow", &kFull, {{"layout", FullLayout(kDockedState, kLargestInt)}}},
    {"FullPaneInTheLastLayer", &kFull, {{"layout", FullLayout(kDockedState, "0", kLargestInt)}}},
    {"FullLargestSize", &kFull, {{"width", kLargestInt}, {"height", kLargestInt}}},
    {"FullFarOff",
     &kFull,
     {{"left", kLargestInt}, {"top", kLargestInt}, {"width", "900"}, {"height", "700"}}},
    {"ExpressLargestSize", &kExpress, {{"width", kLargestInt}, {"height", kLargestInt}}},
};

class StoredSettingsTest : public StartUpUserTest,
                           public testing::WithParamInterface<StoredSettingsCase>
{
};

// The window opens wholly on the screen (1280x1024), a close ends the program as usual, and
// what it stores opens the same way next time.
TEST_P(StoredSettingsTest, WindowOpensOnTheScreenAndClosesCleanly)
{
    NewSession();
    const StoredSettingsCase& stored = GetParam();
    const Edition& edition = *stored.edition;
    qvtest::WriteBytes(Settings(edition), SettingsWith(stored.values));

    auto [process, window] = Start(edition.program, edition.title);
    ASSERT_NE(window, 0u);
    const std::optional<Rect> place = X().Geometry(window);
    ASSERT_TRUE(place);
    EXPECT_GE(place->x, 0);
    EXPECT_GE(place->y, 0);
    EXPECT_LE(place->x + place->width, 1280);
    EXPECT_LE(place->y + place->height, 1024);

    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit(*process, window));
    const auto settings = ReadSettings(Settings(edition));
    EXPECT_LE(std::stoll("0" + Value(settings, "width")), 1280);
    EXPECT_LE(std::stoll("0" + Value(settings, "height")), 1024);
    EXPECT_EQ(Value(settings, "layout").find(kLargestInt), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, StoredSettingsTest, testing::ValuesIn(kStoredSettingsCases),
                         [](const testing::TestParamInfo<StoredSettingsCase>& instance)
                         { return std::string(instance.param.name); });

// ---- the first start on a small screen and a large one

struct FirstStartCase
{
    const char* name;
    const Edition* edition;
    int width;
    int height;
};

void PrintTo(const FirstStartCase& first, std::ostream* os)
{
    *os << first.name;
}

const FirstStartCase kFirstStartCases[] = {
    {"Full800x600", &kFull, 800, 600},
    {"Express800x600", &kExpress, 800, 600},
    {"Full1600x1000", &kFull, 1600, 1000},
    {"Express1600x1000", &kExpress, 1600, 1000},
};

class FirstStartTest : public StartUpUserTest, public testing::WithParamInterface<FirstStartCase>
{
};

// Without a settings file the window opens whole on the screen, title bar and all, centred
// (the title bar above the client area is all that tells the margins above and below apart),
// at its own size where that fits.
TEST_P(FirstStartTest, WindowFitsTheScreenAndIsCentred)
{
    const FirstStartCase& first = GetParam();
    NewSession(std::to_string(first.width) + "x" + std::to_string(first.height) + "x24");
    auto [process, window] = Start(first.edition->program, first.edition->title);
    ASSERT_NE(window, 0u);
    // The window manager has placed the window once the program has settled.
    ASSERT_TRUE(WaitFor([&] { return WaitsWithoutTimeOut(process->Pid()); }, 60s))
        << "the program never settled";
    const std::optional<Rect> place = X().Geometry(window);
    ASSERT_TRUE(place);
    const int left = place->x;
    const int right = first.width - (place->x + place->width);
    const int top = place->y;
    const int bottom = first.height - (place->y + place->height);
    // openbox's title bar is 20 to 30 pixels high and its borders a pixel or two.
    EXPECT_GE(left, 0);
    EXPECT_GE(right, 0);
    EXPECT_GE(top, 15);
    EXPECT_GE(bottom, 0);
    EXPECT_LE(std::abs(left - right), 6) << "left " << left << ", right " << right;
    EXPECT_LE(std::abs(top - bottom), 40) << "top " << top << ", bottom " << bottom;
    if (first.width >= 1000 + 10 && first.height >= 740 + 40)
    {
        EXPECT_NEAR(place->width, 1000, 10);
        EXPECT_NEAR(place->height, 740, 40);
    }
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit(*process, window));
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstStartTest, testing::ValuesIn(kFirstStartCases),
                         [](const testing::TestParamInfo<FirstStartCase>& instance)
                         { return std::string(instance.param.name); });

// ---- list files that are no regular files

struct ListFileCase
{
    const char* name;
    const Edition* edition;
    bool namedPipe; // a named pipe in the session's work folder, else /dev/zero
};

void PrintTo(const ListFileCase& list, std::ostream* os)
{
    *os << list.name;
}

const ListFileCase kListFileCases[] = {
    {"FullEndlessDevice", &kFull, false},
    {"FullNamedPipe", &kFull, true},
    {"ExpressEndlessDevice", &kExpress, false},
    {"ExpressNamedPipe", &kExpress, true},
};

class ListFileTest : public StartUpUserTest, public testing::WithParamInterface<ListFileCase>
{
};

// Open List File on a device that never ends or a pipe no one writes to: the box says the list
// cannot be opened, and the program goes on as usual.
TEST_P(ListFileTest, OpeningSaysItCannotAndTheProgramGoesOn)
{
    NewSession();
    const ListFileCase& list = GetParam();
    fs::path path = "/dev/zero";
    if (list.namedPipe)
    {
        path = m_session->Work() / "list.mlt";
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    auto [process, window] = Start(list.edition->program, list.edition->title);
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*process, window, path, kBoxTitle));
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit(*process, window));
}

INSTANTIATE_TEST_SUITE_P(Programs, ListFileTest, testing::ValuesIn(kListFileCases),
                         [](const testing::TestParamInfo<ListFileCase>& instance)
                         { return std::string(instance.param.name); });

// ---- a profile no editor of ours writes

// The chosen profile's file holds tens of thousands of rows of one name; the grid names each
// anew. The profile shows at start and the window answers a close at once, as with any profile.
TEST_F(StartUpUserTest, AProfileOfManyRowsOfOneNameShowsAndTheWindowAnswers)
{
    NewSession();
    const fs::path profile =
        m_session->ProgramFolder() / "Plugins/RealMedia/RealAudio/RealAudio_192K_Music.profile";
    ASSERT_TRUE(fs::exists(profile));
    std::string rows;
    for (int i = 0; i < 40000; ++i)
        rows += "<int type=\"1\"><id>Rate</id></int>";
    qvtest::WriteBytes(profile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile><page "
                                "type=\"1\"><label>P</label><category type=\"1\"><id>C</id>"
                                "<label>C</label><help>c</help>" +
                                    rows + "</category></page></profile>\n");
    qvtest::WriteBytes(Settings(kFull), SettingsWith({{"profile", "RealAudio 192K Music"}}));

    auto [process, window] = Start(kFull.program, kFull.title);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(X().Close(window));
    const ExitInfo exit = process->WaitExit(60s);
    EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(*process);
    EXPECT_EQ(Value(ReadSettings(Settings(kFull)), "profile"), "RealAudio 192K Music");
}

// ---- an archive whose pictures are no whole pictures

class DamagedArchiveTest : public StartUpUserTest,
                           public testing::WithParamInterface<const Edition*>
{
};

// Every picture of Res.dat keeps its header and then holds letters, which the decoder would take
// for a chunk two thousand million bytes long: the window opens as soon as with whole pictures
// (far within the time limit), showing none of them, and closes as usual.
TEST_P(DamagedArchiveTest, WindowOpensAtOnceAndClosesCleanly)
{
    NewSession();
    const Edition& edition = *GetParam();
    const fs::path archive = m_session->ProgramFolder() / "Res.dat";
    const e2e::ChildResult damaged = e2e::RunChild(
        {"python3", "-c",
         "import sys, zipfile\n"
         "source = zipfile.ZipFile(sys.argv[1])\n"
         "members = [(i.filename, source.read(i.filename)) for i in source.infolist()]\n"
         "source.close()\n"
         "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
         "for name, data in members:\n"
         "    out.writestr(name, data[:33] + b'garbage' * 200 if name.endswith('.png') else data)\n"
         "out.close()\n",
         archive.string()});
    ASSERT_EQ(damaged.status, 0) << damaged.err;

    Process& process = m_session->Start(edition.program);
    const auto window = X().WaitForWindow(edition.title, process.Pid(), 30s, {}, Kind::Normal);
    ASSERT_TRUE(window) << "no main window in time; " << UserSession::Output(process);
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit(process, *window));
}

INSTANTIATE_TEST_SUITE_P(Programs, DamagedArchiveTest, testing::Values(&kFull, &kExpress),
                         [](const testing::TestParamInfo<const Edition*>& instance)
                         { return std::string(instance.param->program); });
} // namespace
