// The window-free rules around the main windows: stored geometry, the pane layout and the
// player's share, the single-instance lock's place, and the bookkeeping of start and stop
// requests across threads.

#include "mainwindow/FrameLayout.h"
#include "mainwindow/shared/InstanceLock.h"
#include "mainwindow/shared/StartStopControl.h"
#include "mainwindow/shared/WindowGeometry.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
namespace fs = std::filesystem;

std::map<std::string, std::string> Keys(const FrameGeometry& geometry)
{
    std::map<std::string, std::string> keys;
    for (const auto& [key, value] : GeometrySettings(geometry))
        keys[key.utf8_string()] = value.utf8_string();
    return keys;
}

TEST(WindowGeometry, StoresPositionAndSizeOfANormalWindow)
{
    const std::map<std::string, std::string> expected = {
        {"max", "0"}, {"left", "-20"}, {"top", "30"}, {"width", "1000"}, {"height", "740"}};
    EXPECT_EQ(Keys({false, false, -20, 30, 1000, 740}), expected);
}

// Only "max" is written, so the last good position and size survive.
TEST(WindowGeometry, KeepsTheLastGoodGeometryOfAnOddWindow)
{
    const FrameGeometry cases[] = {
        {true, false, 0, 0, 1280, 1024},    // maximized
        {false, true, 10, 10, 800, 600},    // iconized
        {false, false, -800, 10, 800, 600}, // right edge at the origin
        {false, false, 10, -600, 800, 600}, // bottom edge at the origin
        {false, false, -2147483647, 0, 100, 100},
    };
    for (const FrameGeometry& geometry : cases)
    {
        const auto keys = Keys(geometry);
        ASSERT_EQ(keys.size(), 1u) << geometry.x << "," << geometry.y;
        EXPECT_EQ(keys.at("max"), geometry.maximized ? "1" : "0");
    }
}

TEST(WindowGeometry, RestoresWhatWasStored)
{
    GeometryRestore restore = GeometryFromSettings("1", "5", "6", "700", "500");
    EXPECT_TRUE(restore.maximize);
    EXPECT_FALSE(restore.resize);

    restore = GeometryFromSettings("0", "5", "6", "700", "500");
    EXPECT_FALSE(restore.maximize);
    EXPECT_TRUE(restore.resize);
    EXPECT_EQ(restore.x, 5);
    EXPECT_EQ(restore.y, 6);
    EXPECT_EQ(restore.width, 700);
    EXPECT_EQ(restore.height, 500);

    // Missing or unreadable sizes leave the size of construction.
    for (const auto& [width, height] : std::vector<std::pair<wxString, wxString>>{
             {"", ""}, {"0", "500"}, {"700", "-1"}, {"wide", "500"}})
    {
        restore = GeometryFromSettings("", "5", "6", width, height);
        EXPECT_FALSE(restore.maximize);
        EXPECT_FALSE(restore.resize) << width << "x" << height;
    }
}

// Without stored geometry the window's own size is fitted to the work area and centred in it.
TEST(WindowGeometry, FirstGeometryFitsTheWorkAreaAndIsCentred)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        WorkArea area;
        GeometryRestore opened;
    };
    const Case cases[] = {
        {"large screen", 1000, 740, {0, 0, 1600, 1000}, {false, true, 300, 130, 1000, 740}},
        {"small screen", 1000, 740, {0, 0, 800, 600}, {false, true, 0, 0, 800, 600}},
        {"panel on top", 1000, 740, {0, 30, 800, 570}, {false, true, 0, 30, 800, 570}},
        {"second display", 1000, 740, {1600, 0, 1024, 768}, {false, true, 1612, 14, 1000, 740}},
        {"only too tall", 700, 740, {0, 0, 1280, 600}, {false, true, 290, 0, 700, 600}},
        {"no size", 0, 740, {0, 0, 800, 600}, {false, false, 0, 0, 0, 0}},
        {"no area", 1000, 740, {0, 0, 0, 0}, {false, false, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const GeometryRestore first = FirstGeometry(c.width, c.height, c.area);
        EXPECT_EQ(first.maximize, c.opened.maximize) << c.name;
        EXPECT_EQ(first.resize, c.opened.resize) << c.name;
        EXPECT_EQ(first.x, c.opened.x) << c.name;
        EXPECT_EQ(first.y, c.opened.y) << c.name;
        EXPECT_EQ(first.width, c.opened.width) << c.name;
        EXPECT_EQ(first.height, c.opened.height) << c.name;
    }
}

// A stored size or place beyond the display's work area (edited by hand, or left by another
// screen) opens a window that lies wholly on it; one that fits stays as it was.
TEST(WindowGeometry, StoredGeometryIsFittedToTheWorkArea)
{
    struct Case
    {
        const char* name;
        GeometryRestore stored;
        GeometryRestore opened;
    };
    const WorkArea area{0, 30, 1280, 994};
    const WorkArea right{1280, 0, 1920, 1080};
    const Case cases[] = {
        {"fits", {false, true, 100, 80, 1000, 740}, {false, true, 100, 80, 1000, 740}},
        {"largest int size",
         {false, true, 0, 0, 2147483647, 2147483647},
         {false, true, 0, 30, 1280, 994}},
        {"too wide", {false, true, 600, 100, 1500, 500}, {false, true, 0, 100, 1280, 500}},
        {"too tall", {false, true, 10, 40, 600, 5000}, {false, true, 10, 30, 600, 994}},
        {"off to the right", {false, true, 5000, 100, 800, 600}, {false, true, 480, 100, 800, 600}},
        {"far off",
         {false, true, 2147483647, -2147483647 - 1, 800, 600},
         {false, true, 480, 30, 800, 600}},
        {"left of the area", {false, true, -300, 200, 800, 600}, {false, true, 0, 200, 800, 600}},
        {"size not applied", {false, false, 5, 6, 0, 0}, {false, false, 5, 6, 0, 0}},
        {"maximized", {true, false, 0, 0, 0, 0}, {true, false, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const GeometryRestore fitted = FitToWorkArea(c.stored, area);
        EXPECT_EQ(fitted.maximize, c.opened.maximize) << c.name;
        EXPECT_EQ(fitted.resize, c.opened.resize) << c.name;
        EXPECT_EQ(fitted.x, c.opened.x) << c.name;
        EXPECT_EQ(fitted.y, c.opened.y) << c.name;
        EXPECT_EQ(fitted.width, c.opened.width) << c.name;
        EXPECT_EQ(fitted.height, c.opened.height) << c.name;
    }
    // On a second display the window stays on it.
    const GeometryRestore second = FitToWorkArea({false, true, 1500, 100, 4000, 900}, right);
    EXPECT_EQ(second.x, 1280);
    EXPECT_EQ(second.width, 1920);
    EXPECT_EQ(second.y, 100);
    EXPECT_EQ(second.height, 900);
}

TEST(FrameLayout, PlayerShareShrinksAsTheWindowGrows)
{
    const std::pair<int, int> cases[] = {{400, 100000}, {600, 100000}, {601, 58000},
                                         {768, 58000},  {769, 38000},  {1200, 38000}};
    for (const auto& [height, proportion] : cases)
        EXPECT_EQ(PlayerPaneProportion(height), proportion) << height;
}

TEST(FrameLayout, LoadsOnlyALayoutOfTheWindowsPanes)
{
    const std::vector<wxString> panes = {"Media Player", "Content"};
    const wxString good = "layout2|name=Media Player;caption=Media Player;state=1;dir=2|"
                          "name=Content;caption=;state=768;dir=5|dock_size(2,0,0)=250|";
    EXPECT_FALSE(LoadableLayout(good, panes).empty());
    EXPECT_TRUE(LoadableLayout("", panes).empty());
    EXPECT_TRUE(LoadableLayout("layout2|", panes).empty());
    EXPECT_TRUE(LoadableLayout("layout2|garbage|more", panes).empty());
    EXPECT_TRUE(LoadableLayout("layout1|name=Media Player;|name=Content;", panes).empty());
    EXPECT_TRUE(LoadableLayout("layout2|name=Media Player;state=1|", panes).empty());
    EXPECT_EQ(StatusTextFor(true), "Converting...");
    EXPECT_EQ(StatusTextFor(false), "Ready");
}

// The layout the full edition stores at its first close, with the player pane's fields and one
// dock size open to change: "{player}" stands for the player's fields after its name, "{dock}"
// for the right-hand dock's size entry.
const char* const kStoredLayout =
    "layout2|name=Media Player;caption=Media Player;{player}|name=Output Settings;"
    "caption=Output Settings;state=6292988;dir=2;layer=0;row=0;pos=1;prop=100000;bestw=250;"
    "besth=200;minw=220;minh=220;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|"
    "name=Content;caption=;state=768;dir=5;layer=0;row=0;pos=0;prop=100000;bestw=500;besth=300;"
    "minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|"
    "name=Quick File Explorer;caption=Quick File Explorer;state=6292988;dir=4;layer=0;row=0;"
    "pos=0;prop=100000;bestw=500;besth=300;minw=190;minh=190;maxw=-1;maxh=-1;floatx=-1;"
    "floaty=-1;floatw=-1;floath=-1|name=Information;caption=Information;state=6292988;dir=4;"
    "layer=0;row=0;pos=1;prop=100000;bestw=190;besth=190;minw=190;minh=190;maxw=-1;maxh=-1;"
    "floatx=-1;floaty=-1;floatw=-1;floath=-1|{dock}|dock_size(5,0,0)=300|dock_size(4,0,0)=300|";
const char* const kPlayerFields =
    "state=6292988;dir=2;layer=0;row=0;pos=0;prop=58000;bestw=250;besth=200;minw=222;minh=100;"
    "maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1";

// The stored layout with one of the player's fields (or the dock size) given another value.
wxString LayoutWith(const std::string& field, const std::string& value)
{
    std::string player = kPlayerFields;
    std::string dock = "dock_size(2,0,0)=250";
    if (field == "dock")
    {
        dock = value;
    }
    else if (const size_t at = player.find(field + "="); at != std::string::npos)
    {
        const size_t end = std::min(player.find(';', at), player.size());
        player.replace(at, end - at, field + "=" + value);
    }
    else
    {
        player += ";" + field + "=" + value;
    }
    std::string layout = kStoredLayout;
    layout.replace(layout.find("{player}"), 8, player);
    layout.replace(layout.find("{dock}"), 6, dock);
    return wxString::FromUTF8(layout);
}

struct LayoutValueCase
{
    const char* field;
    const char* value;
    bool loaded;
};

// Values a person's moving, floating, closing and maximizing of panes leaves are loaded; values
// the docking manager cannot lay out (it would walk two thousand million layers or rows, destroy
// a panel the window still holds, treat a pane as a tool bar, or read an unset number) are not.
TEST(FrameLayout, LoadsOnlyValuesTheManagerCanLayOut)
{
    const LayoutValueCase cases[] = {
        {"state", "6292988", true},
        {"state", "6292991", true},    // floated, then closed
        {"state", "6358524", true},    // maximized
        {"state", "1080034814", true}, // hidden while another pane is maximized
        {"layer", "3", true},
        {"row", "2", true},
        {"layer", "63", true},
        {"dir", "1", true},
        {"dir", "0", true},
        {"floatx", "-1200", true}, // on a display left of the main one
        {"prop", "38000", true},
        {"layer", "2147483647", false},
        {"row", "2147483647", false},
        {"layer", "64", false},
        {"row", "-1", false},
        {"layer", "", false},
        {"row", "1x", false},
        {"dir", "6", false},
        {"dir", "-1", false},
        {"state", "-1", false},
        {"state", "4294967295", false},
        {"state", "6297084", false}, // destroyed when closed
        {"state", "6301180", false}, // a tool bar
        {"state", "6424060", false}, // a fixed-pixel dock
        {"state", "6292988x", false},
        {"pos", "2147483647", false},
        {"prop", "2147483647", false},
        {"bestw", "2147483647", false},
        {"minh", "-2", false},
        {"floatw", "99999999", false},
        {"floaty", "-2147483647", false},
        {"colour", "red", false}, // a field the manager does not know
        {"dock", "dock_size(2,0,0)=250", true},
        {"dock", "dock_size(2,3,1)=400", true},
        {"dock", "dock_size(2,2147483647,0)=250", false},
        {"dock", "dock_size(2,0,2147483647)=250", false},
        {"dock", "dock_size(9,0,0)=250", false},
        {"dock", "dock_size(2,0,0)=2147483647", false},
        {"dock", "dock_size(2,0,0)=wide", false},
        {"dock", "dock_size(2,0)=250", false},
    };
    const std::vector<wxString> panes = {"Media Player", "Output Settings", "Content",
                                         "Quick File Explorer", "Information"};
    for (const LayoutValueCase& c : cases)
        EXPECT_EQ(!LoadableLayout(LayoutWith(c.field, c.value), panes).empty(), c.loaded)
            << c.field << "=" << c.value;
}

struct HandedCase
{
    const char* name;
    const char* stored;
    const char* handed; // what the manager is handed; empty: the layout is not loaded
};

// What the manager is handed of a loadable layout: each pane's last part, the first size of
// each dock a pane lies in and the first maximized part, in their stored order and with their
// escapes; nothing after the first empty part.
TEST(FrameLayout, HandsTheManagerOnlyThePartsThatDecideTheLayout)
{
    const HandedCase cases[] = {
        {"AsStored", "layout2|name=A;dir=2|name=B;dir=5|dock_size(2,0,0)=250|",
         "layout2|name=A;dir=2|name=B;dir=5|dock_size(2,0,0)=250|"},
        {"LastPartOfAPane", "layout2|name=A;dir=1|name=B;dir=5|name=A;dir=2|",
         "layout2|name=B;dir=5|name=A;dir=2|"},
        {"UnknownPaneLeftOut", "layout2|name=A|name=Z;dir=3|name=B|", "layout2|name=A|name=B|"},
        {"FirstMaximizedPartKept", "layout2|name=Z;state=65536|name=Y;state=65536|name=A|name=B|",
         "layout2|name=Z;state=65536|name=A|name=B|"},
        {"FirstSizeOfAPanesDock",
         "layout2|dock_size(4,0,0)=10|dock_size(4,0,0)=20|dock_size(3,0,0)=30|name=A|"
         "name=B;dir=3;row=1|dock_size(3,0,1)=40|",
         "layout2|dock_size(4,0,0)=10|name=A|name=B;dir=3;row=1|dock_size(3,0,1)=40|"},
        {"EscapesKept", "layout2|name=A;caption=x\\|y\\;z|name=B|",
         "layout2|name=A;caption=x\\|y\\;z|name=B|"},
        {"NothingAfterAnEmptyPart", "layout2|name=A|name=B|  |name=A;dir=2|",
         "layout2|name=A|name=B|"},
        {"APaneMissing", "layout2|name=A|name=Z|", ""},
        {"ABadValueAmongRepeats", "layout2|name=A|name=B|name=A;row=64|name=A|", ""},
    };
    const std::vector<wxString> panes = {"A", "B"};
    for (const HandedCase& c : cases)
    {
        EXPECT_EQ(LoadableLayout(c.stored, panes), c.handed) << c.name;
        EXPECT_EQ(LoadableLayout(c.stored, panes).empty(), *c.handed == '\0') << c.name;
    }
}

// The stored layout with its parts repeated thousands of times is handed over as the stored
// text once: its docks from the first repetition, its panes from the last.
TEST(FrameLayout, RepeatedPartsAreHandedOverOnce)
{
    const std::vector<wxString> panes = {"Media Player", "Output Settings", "Content",
                                         "Quick File Explorer", "Information"};
    const wxString stored = LayoutWith("state", "6292988");
    EXPECT_EQ(LoadableLayout(stored, panes), stored);

    const wxString parts = stored.Mid(wxString("layout2|").length());
    wxString repeated = "layout2|";
    for (int i = 0; i < 5000; ++i)
        repeated += parts;
    const wxString docks = "dock_size(2,0,0)=250|dock_size(5,0,0)=300|dock_size(4,0,0)=300|";
    ASSERT_TRUE(parts.EndsWith(docks));
    EXPECT_EQ(LoadableLayout(repeated, panes),
              "layout2|" + docks + parts.Left(parts.length() - docks.length()));
}

// ---- the single-instance lock

TEST(InstanceLock, RuntimeFolderFirst)
{
    qvtest::TempDir runtime("qv-runtime");
    qvtest::TempDir temp("qv-tmp");
    const InstanceLockPlace place =
        FindInstanceLockPlace(runtime.Path().c_str(), temp.Path().string(), "/home/nobody");
    EXPECT_EQ(place.folder, runtime.Path().string());
    EXPECT_EQ(place.name, "Quorvex");
}

// Without a usable runtime folder the lock goes into a private folder of the user's, never
// into the home folder, where a user's folder named "Quorvex" would break the check.
TEST(InstanceLock, PrivateFolderWithoutARuntimeFolder)
{
    qvtest::TempDir temp("qv-tmp");
    qvtest::TempDir home("qv-home");
    fs::create_directory(home / "Quorvex");
    const std::string expected = (temp / ("quorvex-" + std::to_string(getuid()))).string();
    for (const char* runtime :
         {static_cast<const char*>(nullptr), "relative/folder", "/no/such/folder/anywhere"})
    {
        const InstanceLockPlace place =
            FindInstanceLockPlace(runtime, temp.Path().string(), home.Path().string());
        EXPECT_EQ(place.folder, expected);
        EXPECT_EQ(place.name, "Quorvex");
    }
    struct stat info
    {
    };
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A folder of that name that others may enter, or a link planted there, is not used.
TEST(InstanceLock, ForeignPrivateFolderIsRefused)
{
    qvtest::TempDir temp("qv-tmp");
    qvtest::TempDir home("qv-home");
    const fs::path folder = temp / ("quorvex-" + std::to_string(getuid()));
    fs::create_directory(folder);
    chmod(folder.c_str(), 0777);
    InstanceLockPlace place =
        FindInstanceLockPlace(nullptr, temp.Path().string(), home.Path().string());
    EXPECT_EQ(place.folder, home.Path().string());
    EXPECT_EQ(place.name, ".Quorvex.lock");

    fs::remove(folder);
    qvtest::TempDir elsewhere("qv-elsewhere");
    chmod(elsewhere.Path().c_str(), 0700);
    fs::create_directory_symlink(elsewhere.Path(), folder);
    place = FindInstanceLockPlace(nullptr, temp.Path().string(), home.Path().string());
    EXPECT_EQ(place.folder, home.Path().string());
}

// ---- start and stop requests

class FakeRoutines final : public IStartStopRoutines
{
public:
    int RunStart(IMMAVParameter* params) override
    {
        startParams = params;
        ++starts;
        if (block)
            block();
        if (throwOnStart)
            throw std::runtime_error("start");
        return startResult;
    }
    int RunStop() override
    {
        ++stops;
        if (throwOnStop)
            throw "stop";
        return 0;
    }
    void OnRequestFailed(bool start) override
    {
        failures.push_back(start);
        if (throwOnRecovery)
            throw 1;
    }

    std::function<void()> block;
    bool throwOnStart = false;
    bool throwOnStop = false;
    bool throwOnRecovery = false;
    int startResult = 0;
    IMMAVParameter* startParams = nullptr;
    int starts = 0;
    int stops = 0;
    std::vector<bool> failures;
};

TEST(StartStopControl, OneStartAtATime)
{
    CStartStopControl control;
    EXPECT_TRUE(control.TryBeginStart());
    EXPECT_TRUE(control.IsStarting());
    EXPECT_FALSE(control.TryBeginStart());
    control.EndStart();
    EXPECT_TRUE(control.TryBeginStart());
}

struct RunCase
{
    const char* name;
    bool throwOnStart;
    bool throwOnRecovery;
    int startResult;
    bool startingAfter;
    std::vector<bool> failures;
};

class StartStopRunTest : public testing::TestWithParam<RunCase>
{
};

// A start that threw or did not reach the list gives the flag up, so the window can start
// again; one the list took keeps it until the list reports.
TEST_P(StartStopRunTest, StartingFlagAfterTheStart)
{
    const RunCase& c = GetParam();
    CStartStopControl control;
    FakeRoutines routines;
    routines.throwOnStart = c.throwOnStart;
    routines.throwOnRecovery = c.throwOnRecovery;
    routines.startResult = c.startResult;
    ASSERT_TRUE(control.TryBeginStart());
    auto* params = reinterpret_cast<IMMAVParameter*>(&routines);
    control.Run(true, params, routines);
    EXPECT_EQ(routines.startParams, params);
    EXPECT_EQ(control.IsStarting(), c.startingAfter);
    EXPECT_EQ(routines.failures, c.failures);
}

const RunCase kRunCases[] = {
    {"accepted", false, false, 0, true, {}},
    {"nothing_to_convert", false, false, -1, false, {}},
    {"threw", true, false, 0, false, {true}},
    {"threw_and_recovery_threw", true, true, 0, false, {true}},
};

INSTANTIATE_TEST_SUITE_P(Starts, StartStopRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& instance)
                         { return std::string(instance.param.name); });

TEST(StartStopControl, AStopThatThrowsRunsTheRecovery)
{
    CStartStopControl control;
    FakeRoutines routines;
    routines.throwOnStop = true;
    EXPECT_EQ(control.Run(false, nullptr, routines), -1);
    EXPECT_EQ(routines.stops, 1);
    EXPECT_EQ(routines.failures, std::vector<bool>{false});
    EXPECT_FALSE(control.IsStarting());
}

// Closing waits for a request running on another thread, and refuses new ones meanwhile. The
// request goes on only once the closing thread waits for it (or has wrongly gone on), so what
// it sees does not depend on how the two threads happen to be scheduled.
TEST(StartStopControl, ClosingWaitsForTheRequestUnderWay)
{
    CStartStopControl control;
    FakeRoutines routines;
    std::promise<void> entered;
    std::atomic<bool> waitReturned{false};
    bool returnedEarly = false;
    routines.block = [&]
    {
        entered.set_value();
        while (control.ThreadsWaitingForIdle() == 0 && !waitReturned)
            std::this_thread::yield();
        // Still inside the request: the close must not have gone on.
        returnedEarly = waitReturned.load();
    };

    ASSERT_TRUE(control.TryBeginStart());
    ASSERT_TRUE(control.BeginRequest());
    std::thread request(
        [&]
        {
            control.Run(true, nullptr, routines);
            control.EndRequest();
        });
    entered.get_future().wait();
    EXPECT_EQ(control.RequestsUnderWay(), 1);

    control.BeginClosing();
    EXPECT_FALSE(control.BeginRequest());
    EXPECT_FALSE(control.TryBeginStart());
    std::thread closer(
        [&]
        {
            control.WaitIdle();
            waitReturned = true;
        });
    closer.join();
    request.join();
    EXPECT_FALSE(returnedEarly);
    EXPECT_TRUE(waitReturned);
    EXPECT_EQ(control.RequestsUnderWay(), 0);
    EXPECT_EQ(control.ThreadsWaitingForIdle(), 0);

    control.CancelClosing();
    EXPECT_TRUE(control.BeginRequest());
    control.EndRequest();
}
} // namespace
