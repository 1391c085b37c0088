// Quorvex as a user meets it: the laid-out program (of the build tree these tests are built in,
// so the sanitizer build runs its own binaries) copied into a program folder whose name holds
// a space, "%" and "#", started under its own X server with openbox and driven with xdotool.
// What is judged is what a user can check: the windows and boxes that appear, the files the
// program writes (read back with ffprobe), the settings file after exit, the exit status, and
// that no sanitizer reported anything.
#include "tests/userlevel/ProgramUserTest.h"

#include <algorithm>
#include <thread>

namespace
{
using namespace userlevel;
using Kind = XDisplay::Kind;

const char* const kTitle = "^Quorvex$";
const char* const kVideoProfile = "RealVideo 320x240 384K";

// The background of the output folder's row in the output settings.
const Rgb kOutputFolderRow{255, 255, 240};

// The tool bar lies in this band at the top of the main window.
const Rect kToolBand{0, 0, 2000, 100};

// True when the text is count whole numbers joined by "|".
bool IsNumberList(const std::string& text, size_t count)
{
    size_t numbers = 0;
    size_t start = 0;
    while (true)
    {
        const size_t bar = std::min(text.find('|', start), text.size());
        if (bar == start || text.find_first_not_of("0123456789", start) < bar)
            return false;
        ++numbers;
        if (bar == text.size())
            return numbers == count;
        start = bar + 1;
    }
}

class QuorvexUserTest : public ProgramUserTest
{
protected:
    void NewSession() { ProgramUserTest::NewSession("Quorvex 100% #1"); }

    fs::path Settings() const { return m_session->ProgramFolder() / "Quorvex.cfg"; }

    fs::path MakeList(const std::vector<std::string>& names, double seconds)
    {
        return ProgramUserTest::MakeList(
            names, seconds, "320x240",
            {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    }

    std::pair<Process*, WindowId> StartQuorvex() { return Start("Quorvex", kTitle); }

    static bool ShowsStartLook(const Image& image)
    {
        return image.Count(kStartLabel, kToolBand) > 10 && image.Count(kStopLabel, kToolBand) == 0;
    }
    static bool ShowsStopLook(const Image& image)
    {
        return image.Count(kStopLabel, kToolBand) > 10;
    }

    void OpenList(Process& process, WindowId window, const fs::path& mlt)
    {
        ProgramUserTest::OpenList(process, window, mlt, kTitle);
    }

    // A picture of the session's Res.dat: its colours and where it is fully opaque, the only
    // pixels that show unchanged over what it is drawn on.
    struct ArchivePicture
    {
        Image colours;
        std::vector<std::pair<int, int>> solid;
    };
    ArchivePicture ReadArchivePicture(const std::string& name)
    {
        const fs::path picture = m_session->Work() / name;
        const fs::path alpha = m_session->Work() / ("alpha " + name);
        ArchivePicture read;
        const e2e::ChildResult unpacked = e2e::RunChild(
            {"python3", "-c",
             "import sys, zipfile\n"
             "data = zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])\n"
             "open(sys.argv[3], 'wb').write(data)\n",
             (m_session->ProgramFolder() / "Res.dat").string(), name, picture.string()});
        const e2e::ChildResult extracted =
            e2e::RunChild({"convert", picture.string(), "-alpha", "extract", alpha.string()});
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        read.colours = LoadImage(picture);
        const Image opacity = LoadImage(alpha);
        EXPECT_EQ(opacity.width, read.colours.width);
        for (int y = 0; y < read.colours.height; ++y)
            for (int x = 0; x < read.colours.width; ++x)
                if (opacity.Pixel(x, y)[0] == 255)
                    read.solid.emplace_back(x, y);
        return read;
    }

    // True when the picture's opaque pixels show unchanged somewhere in the region.
    static bool Shows(const Image& look, const ArchivePicture& picture, const Rect& region)
    {
        const int bottom = std::min(look.height, region.y + region.height);
        const int right = std::min(look.width, region.x + region.width);
        for (int top = region.y; top + picture.colours.height <= bottom; ++top)
            for (int left = region.x; left + picture.colours.width <= right; ++left)
                if (std::all_of(picture.solid.begin(), picture.solid.end(),
                                [&](const std::pair<int, int>& at)
                                {
                                    return look.Pixel(left + at.first, top + at.second) ==
                                           picture.colours.Pixel(at.first, at.second);
                                }))
                    return true;
        return false;
    }

    // Clicks the Start tool of the tool bar.
    void PressStart(WindowId window)
    {
        ProgramUserTest::PressStart(window, [](const Image&) { return kToolBand; });
    }

    // The output folder's row of the output settings (told by its background); a click on
    // its value opens the row's editor with the text selected, the typed folder replaces it.
    void TypeOutputFolder(WindowId window, const fs::path& folder)
    {
        Image image;
        std::optional<Rect> row;
        ASSERT_TRUE(WaitForLook(
            window,
            [&](const Image& look)
            {
                row =
                    look.Bounds(kOutputFolderRow, Rect{look.width / 2, 0, look.width, look.height});
                return row.has_value();
            },
            60s))
            << "no output folder row";
        ASSERT_TRUE(X().ClickAt(window, row->x + row->width * 3 / 4, row->CenterY()));
        ASSERT_TRUE(X().Keys(window, {"ctrl+a"}));
        ASSERT_TRUE(X().Type(window, folder.string()));
        ASSERT_TRUE(X().Keys(window, {"Return"}));
    }

    // Opens the profile chooser above the output settings (its drop-down button sits at the
    // pane's right edge, above the pane's tool bar and the first category row) and walks its
    // tree with the keys: from the first profile, five rows down is the second category, Right
    // opens it, and its fourth profile is RealVideo 320x240 384K.
    void ChooseVideoProfile(WindowId window)
    {
        const Image image = Look(window);
        const std::optional<Rect> row =
            image.Bounds(kOutputFolderRow, Rect{image.width / 2, 0, image.width, image.height});
        ASSERT_TRUE(row);
        ASSERT_TRUE(X().ClickAt(window, row->x + row->width - 12, row->y - 82));
        ASSERT_TRUE(X().Keys(window, {"Down", "Down", "Down", "Down", "Down", "Right", "Down",
                                      "Down", "Down", "Down", "Return"}));
    }

    // The three outputs, each read by ffprobe as the video profile makes them, of about the
    // clip's length, and decoding without an error.
    void ExpectVideoOutputs(const fs::path& folder, const std::vector<std::string>& names,
                            double seconds)
    {
        for (const std::string& name : names)
        {
            const fs::path file = folder / name;
            const e2e::ProbeResult probe = e2e::Probe(file);
            ASSERT_TRUE(probe.ok) << file << ": " << probe.error;
            EXPECT_EQ(probe.format.at("format_name"), "rm") << file;
            const auto* video = probe.Stream("video");
            const auto* audio = probe.Stream("audio");
            ASSERT_TRUE(video && audio) << file;
            EXPECT_EQ(video->at("codec_name"), "rv20");
            EXPECT_EQ(video->at("width"), "320");
            EXPECT_EQ(video->at("height"), "240");
            EXPECT_EQ(audio->at("codec_name"), "ac3");
            EXPECT_NEAR(probe.Duration(), seconds, 0.25) << file;
            EXPECT_EQ(e2e::DecodeErrors(file), "") << file;
        }
    }
};

const std::vector<std::string> kClips = {"first clip.mp4", "second clip.mp4", "third clip.mp4"};
const std::vector<std::string> kOutputs = {"first clip.rm", "second clip.rm", "third clip.rm"};

TEST_F(QuorvexUserTest, ConvertsAListIntoTheChosenFolderAndStartsAgainWithTheSameSettings)
{
    NewSession();
    const fs::path mlt = MakeList(kClips, 2.0);
    const fs::path out = m_session->Work() / "converted files";
    fs::create_directories(out);

    auto [quorvex, window] = StartQuorvex();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*quorvex, window, mlt));
    ASSERT_NO_FATAL_FAILURE(ChooseVideoProfile(window));
    ASSERT_NO_FATAL_FAILURE(TypeOutputFolder(window, out));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));

    ASSERT_TRUE(WaitForOutputs(out, kOutputs, 2.0))
        << "outputs: " << e2e::FilesIn(out).size() << "; " << UserSession::Output(*quorvex);
    // Once the run is over the tool shows Start again, and closing asks nothing. The files
    // are read closely only then, when the last one is surely finished.
    ASSERT_TRUE(WaitForLook(window, ShowsStartLook));
    ExpectVideoOutputs(out, kOutputs, 2.0);
    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*quorvex);

    const auto settings = ReadSettings(Settings());
    EXPECT_EQ(Value(settings, "outfolder"), out.string());
    EXPECT_EQ(Value(settings, "profile"), kVideoProfile);
    ASSERT_TRUE(settings.count("listcols"));
    EXPECT_TRUE(IsNumberList(settings.at("listcols"), 7)) << settings.at("listcols");

    // Started again, the same profile and folder are there: a list converted without touching
    // either lands in that folder as that profile makes it.
    for (const std::string& name : kOutputs)
        fs::remove(out / name);
    auto [again, againWindow] = StartQuorvex();
    ASSERT_NE(againWindow, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*again, againWindow, mlt));
    ASSERT_NO_FATAL_FAILURE(PressStart(againWindow));
    ASSERT_TRUE(WaitForOutputs(out, kOutputs, 2.0)) << UserSession::Output(*again);
    ASSERT_TRUE(WaitForLook(againWindow, ShowsStartLook));
    ExpectVideoOutputs(out, kOutputs, 2.0);
    ASSERT_TRUE(X().Close(againWindow));
    ExpectCleanExit(*again);
    const auto kept = ReadSettings(Settings());
    EXPECT_EQ(Value(kept, "outfolder"), out.string());
    EXPECT_EQ(Value(kept, "profile"), kVideoProfile);
}

TEST_F(QuorvexUserTest, SecondInstanceShowsItsBoxAndLeavesTheFirstUntouched)
{
    NewSession();
    auto [first, window] = StartQuorvex();
    ASSERT_NE(window, 0u);

    Process& second = m_session->Start("Quorvex");
    const auto box = X().WaitForWindow(kTitle, second.Pid(), 90s, {}, Kind::Dialog);
    ASSERT_TRUE(box) << UserSession::Output(second);
    // Only the box: no main window of the second copy.
    EXPECT_TRUE(X().Windows(kTitle, second.Pid(), Kind::Normal).empty());
    ASSERT_TRUE(X().Keys(*box, {"Return"}));
    const ExitInfo secondExit = second.WaitExit(60s);
    EXPECT_TRUE(secondExit.exited && secondExit.signal == 0) << secondExit;
    EXPECT_EQ(SanitizerReports(second.Err()), std::vector<std::string>{})
        << UserSession::Output(second);
    // The second copy wrote no settings; the first is still there as it was.
    EXPECT_FALSE(fs::exists(Settings()));
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(X().Windows(kTitle, first->Pid(), Kind::Normal), std::vector<WindowId>{window});
    EXPECT_TRUE(WaitForLook(window, [](const Image& image) { return image.Colours() > 20; }));

    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*first);
    EXPECT_TRUE(fs::exists(Settings()));
}

// A plug-in whose library is missing raises a box while the program starts, with the splash
// picture up: the splash is gone before the box shows, so it never covers it.
TEST_F(QuorvexUserTest, TheSplashOfEitherEditionIsGoneBeforeABoxOfItsStartUp)
{
    NewSession();
    const fs::path broken = m_session->ProgramFolder() / "Plugins" / "Broken";
    fs::create_directories(broken);
    qvtest::WriteBytes(broken / "plugin.config",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n"
                       " <name>Broken</name>\n <desc>Broken codec</desc>\n"
                       " <version>1.0</version>\n <lib>missing.so</lib>\n</plugin>\n");
    const struct
    {
        const char* program;
        const char* splash;
        const char* title;
    } editions[] = {{"Quorvex", "Splash.png", kTitle},
                    {"QuorvexX", "Splashx.png", "^Quorvex Express$"}};
    for (const auto& edition : editions)
    {
        SCOPED_TRACE(edition.program);
        // The splash picture is laid out beside the program, so the start-up shows it.
        const Image splash = LoadImage(m_session->ProgramFolder() / edition.splash);
        ASSERT_EQ(splash.width, 360);
        ASSERT_EQ(splash.height, 200);

        Process& process = m_session->Start(edition.program);
        const auto box = X().WaitForWindow(kTitle, process.Pid(), 90s, {}, Kind::Dialog);
        ASSERT_TRUE(box) << UserSession::Output(process);
        // While the box waits for its answer it is all the program shows.
        EXPECT_EQ(X().Windows("", process.Pid()), std::vector<WindowId>{*box});
        ASSERT_TRUE(X().Keys(*box, {"Return"}));
        const auto window = X().WaitForWindow(edition.title, process.Pid(), 90s, {}, Kind::Normal);
        ASSERT_TRUE(window) << UserSession::Output(process);
        ASSERT_TRUE(X().Close(*window));
        ExpectCleanExit(process);
    }
}

// F1 in either edition opens its help book in the toolkit's viewer, and the viewer's first show
// under a window manager hands none of its lists' scroll bars less room than they need.
TEST_F(QuorvexUserTest, HelpOfEitherEditionShowsWithoutToolkitComplaints)
{
    NewSession();
    const struct
    {
        const char* program;
        const char* title;
        const char* help;
    } editions[] = {{"Quorvex", kTitle, "^Help: Quorvex Help$"},
                    {"QuorvexX", "^Quorvex Express$", "^Help: Quorvex Express Help$"}};
    for (const auto& edition : editions)
    {
        SCOPED_TRACE(edition.program);
        Process& process = m_session->Start(edition.program);
        const auto window = X().WaitForWindow(edition.title, process.Pid(), 90s, {}, Kind::Normal);
        ASSERT_TRUE(window) << UserSession::Output(process);
        ASSERT_TRUE(X().Keys(*window, {"F1"}));
        const auto help = X().WaitForWindow(edition.help, process.Pid(), 90s, {}, Kind::Normal);
        ASSERT_TRUE(help) << UserSession::Output(process);
        EXPECT_EQ(process.Err().find("in GtkScrollbar"), std::string::npos)
            << UserSession::Output(process);
        ASSERT_TRUE(X().Close(*help));
        ASSERT_TRUE(X().WaitGone(*help));
        ASSERT_TRUE(X().Close(*window));
        ExpectCleanExit(process);
    }
}

// The Open Output Folder tool of the output settings, clicked while the folder is missing and
// another window of the program is active (the click both raises the main window and presses
// the tool), asks whether to create the folder; once No is clicked in the box the tool looks as
// it did before, not as one still under the pointer.
TEST_F(QuorvexUserTest, OpenOutputFolderToolLooksIdleAfterItsBoxIsAnswered)
{
    NewSession();
    const auto [quorvex, window] = StartQuorvex();
    ASSERT_TRUE(window);
    std::optional<Rect> row;
    ASSERT_TRUE(WaitForLook(
        window,
        [&](const Image& look)
        {
            row = look.Bounds(kOutputFolderRow, Rect{look.width / 2, 0, look.width, look.height});
            return row.has_value();
        }))
        << "no output folder row";
    // The pane's tool bar lies above the output folder's row; its last tool is the rightmost
    // picture on the tool bar's middle line.
    const Image before = Look(window);
    const int middle = row->y - 44;
    const Rgb background = before.Pixel(row->x + row->width - 2, middle);
    int right = row->x + row->width - 2;
    while (right > row->x && before.Pixel(right, middle) == background)
        --right;
    ASSERT_GT(right, row->x) << "no tool on the pane's tool bar";
    const Rect tool{right - 30, middle - 20, 44, 40};

    // The help window, moved to the screen's top left corner, is the active one.
    ASSERT_TRUE(X().Keys(window, {"F1"}));
    const auto help =
        X().WaitForWindow("^Help: Quorvex Help$", quorvex->Pid(), 60s, {}, Kind::Normal);
    ASSERT_TRUE(help) << UserSession::Output(*quorvex);
    ASSERT_TRUE(X().Tool({"xdotool", "windowmove", std::to_string(*help), "0", "0"}).Ok());
    ASSERT_TRUE(X().Activate(*help));
    const std::optional<Rect> main = X().Geometry(window);
    ASSERT_TRUE(main);
    const auto clickAt = [&](int x, int y)
    {
        return X()
            .Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"})
            .Ok();
    };
    ASSERT_TRUE(clickAt(main->x + right - 7, main->y + middle));
    const auto box = X().WaitForWindow(kTitle, quorvex->Pid(), 30s, {window}, Kind::Dialog);
    ASSERT_TRUE(box) << UserSession::Output(*quorvex);
    const std::optional<Rect> boxRect = X().Geometry(*box);
    ASSERT_TRUE(boxRect);
    // A hand rests on the tool a moment before it goes for the box: the tool is drawn as under
    // the pointer by then.
    std::this_thread::sleep_for(1500ms);
    // No: the left one of the box's two buttons along its bottom edge.
    ASSERT_TRUE(clickAt(boxRect->x + boxRect->width / 4, boxRect->y + boxRect->height - 15));
    ASSERT_TRUE(X().WaitGone(*box));

    const auto idle = [&](const Image& look)
    {
        for (int y = tool.y; y < tool.y + tool.height; ++y)
            for (int x = tool.x; x < tool.x + tool.width; ++x)
                if (look.Pixel(x, y) != before.Pixel(x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(WaitForLook(window, idle, 5s)) << "the tool still looks as under the pointer";
    EXPECT_FALSE(fs::exists(m_session->ProgramFolder() / "Output"));
    ASSERT_TRUE(X().Close(*help));
    ASSERT_TRUE(X().WaitGone(*help));
    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*quorvex);
}

// The tool bar's pictures come from Res.dat through the resource prefix, which must hold the
// program folder's path although its name has a space, "%" and "#" in it: each tool's picture
// shows pixel for pixel as Res.dat holds it.
TEST_F(QuorvexUserTest, ToolPicturesComeFromTheArchiveBesideTheProgram)
{
    NewSession();
    auto [quorvex, window] = StartQuorvex();
    ASSERT_NE(window, 0u);

    for (const char* name : {"add1.png", "openlist1.png"})
    {
        SCOPED_TRACE(name);
        const ArchivePicture picture = ReadArchivePicture(name);
        ASSERT_GT(picture.solid.size(), 40u);
        EXPECT_TRUE(WaitForLook(
            window, [&](const Image& look) { return Shows(look, picture, kToolBand); }, 60s))
            << "the tool bar does not show " << name << "; " << UserSession::Output(*quorvex);
    }
    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*quorvex);
}

TEST_F(QuorvexUserTest, ClosingDuringAConversionAsksNoKeepsConvertingYesStopsAndSaves)
{
    // Long enough that the second file is still converting when the close is answered.
    const double seconds = 240.0;
    NewSession();
    const fs::path out = m_session->Work() / "converted files";
    fs::create_directories(out);
    // Settings from an earlier run: the folder and the profile are there at the start.
    qvtest::WriteBytes(Settings(), SettingsFile(out.string(), kVideoProfile));
    const fs::path mlt = MakeList(kClips, seconds);

    auto [quorvex, window] = StartQuorvex();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*quorvex, window, mlt));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));
    ASSERT_TRUE(WaitForLook(window, ShowsStopLook)) << UserSession::Output(*quorvex);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out / kOutputs[0]); }, 60s));

    // No (the default button): the window stays and the run goes on to the next file.
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().AnswerBox(kTitle, quorvex->Pid(), {"Return"}, {window}));
    EXPECT_TRUE(quorvex->Running());
    EXPECT_EQ(X().Windows(kTitle, quorvex->Pid(), Kind::Normal), std::vector<WindowId>{window});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out / kOutputs[1]); }, 240s))
        << "the run did not go on after No";
    EXPECT_TRUE(WaitForLook(window, ShowsStopLook, 10s));

    // Yes: the run stops, the settings are saved and the program ends with 0.
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().AnswerBox(kTitle, quorvex->Pid(), {"alt+y"}, {window}));
    ExpectCleanExit(*quorvex);

    // The files before the stop are whole, the one being converted is cut short or removed,
    // and none after it was begun. The first was whole before the second began.
    enum class Output
    {
        Absent,
        CutShort,
        Whole
    };
    std::vector<Output> outputs;
    for (const std::string& name : kOutputs)
    {
        const fs::path file = out / name;
        const e2e::ProbeResult probe = e2e::Probe(file);
        outputs.push_back(!fs::exists(file) ? Output::Absent
                          : probe.ok && std::fabs(probe.Duration() - seconds) <= 0.25
                              ? Output::Whole
                              : Output::CutShort);
    }
    EXPECT_EQ(outputs[0], Output::Whole);
    const auto stopped = std::find_if(outputs.begin(), outputs.end(),
                                      [](Output output) { return output != Output::Whole; });
    ASSERT_NE(stopped, outputs.end()) << "every file is whole: the run was not stopped";
    for (auto later = stopped + 1; later != outputs.end(); ++later)
        EXPECT_EQ(*later, Output::Absent) << kOutputs[later - outputs.begin()];

    const auto settings = ReadSettings(Settings());
    EXPECT_EQ(Value(settings, "outfolder"), out.string());
    EXPECT_EQ(Value(settings, "profile"), kVideoProfile);
    EXPECT_TRUE(settings.count("listcols"));
}

// A termination request (a logout) while a box is open: the box goes as if it was closed, the
// run stops, the settings are written and the program ends with 0, without anyone answering.
TEST_F(QuorvexUserTest, TerminationWhileABoxIsOpenStopsTheRunAndSaves)
{
    NewSession();
    const fs::path out = m_session->Work() / "converted files";
    fs::create_directories(out);
    qvtest::WriteBytes(Settings(), SettingsFile(out.string(), kVideoProfile));
    const fs::path mlt = MakeList(kClips, 120.0);

    auto [quorvex, window] = StartQuorvex();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*quorvex, window, mlt));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));
    ASSERT_TRUE(WaitForLook(window, ShowsStopLook)) << UserSession::Output(*quorvex);
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().WaitForWindow(kTitle, quorvex->Pid(), 30s, {window}, Kind::Dialog))
        << "no question on closing during the run";

    const ExitInfo exit = quorvex->Stop(60s);
    EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(*quorvex);
    EXPECT_EQ(SanitizerReports(quorvex->Err()), std::vector<std::string>{})
        << UserSession::Output(*quorvex);
    EXPECT_EQ(Value(ReadSettings(Settings()), "outfolder"), out.string());
    EXPECT_FALSE(fs::exists(out / kOutputs[2]));
}

// The entries of the folder, by name, and whether a file in it or in a folder inside it has
// grown past the size.
std::vector<std::string> EntryNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool SomethingGrewPast(const fs::path& folder, uintmax_t size)
{
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    {
        std::error_code sizeError;
        if (entry.is_regular_file(sizeError) && entry.file_size(sizeError) > size)
            return true;
    }
    return false;
}

// The list is converted again over older outputs of its names and the program is ended while
// a file is written: by a termination request, which keeps nothing of the file in progress, or
// by closing the window and answering Yes, which keeps its part under the next free name. The
// files done before have replaced their older outputs; every other older output stays as it
// was.
struct EndingCase
{
    const char* name;
    bool terminate;
};

class QuorvexEndingTest : public QuorvexUserTest, public testing::WithParamInterface<EndingCase>
{
};

TEST_P(QuorvexEndingTest, OlderOutputsStayAndOnlyAChosenPartIsKept)
{
    const double seconds = 240.0;
    NewSession();
    const fs::path out = m_session->Work() / "converted files";
    fs::create_directories(out);
    qvtest::WriteBytes(Settings(), SettingsFile(out.string(), kVideoProfile));
    std::vector<std::string> older;
    for (const std::string& name : kOutputs)
    {
        older.push_back("an older " + name + "\n");
        qvtest::WriteBytes(out / name, older.back());
    }
    const fs::path mlt = MakeList(kClips, seconds);

    auto [quorvex, window] = StartQuorvex();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*quorvex, window, mlt));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));
    ASSERT_TRUE(WaitForLook(window, ShowsStopLook)) << UserSession::Output(*quorvex);
    ASSERT_TRUE(WaitFor([&] { return SomethingGrewPast(out, 64 * 1024); }, 60s))
        << "no file was ever written";

    if (GetParam().terminate)
    {
        const ExitInfo exit = quorvex->Stop(60s);
        EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(*quorvex);
        EXPECT_EQ(SanitizerReports(quorvex->Err()), std::vector<std::string>{})
            << UserSession::Output(*quorvex);
    }
    else
    {
        ASSERT_TRUE(X().Close(window));
        ASSERT_TRUE(X().AnswerBox(kTitle, quorvex->Pid(), {"alt+y"}, {window}));
        ExpectCleanExit(*quorvex);
    }

    // The files done are whole; the first that is not was in progress.
    size_t stopped = 0;
    while (stopped < kOutputs.size() &&
           qvtest::ReadBytes(out / kOutputs[stopped]) != older[stopped])
    {
        const e2e::ProbeResult probe = e2e::Probe(out / kOutputs[stopped]);
        EXPECT_TRUE(probe.ok && std::fabs(probe.Duration() - seconds) <= 0.25)
            << kOutputs[stopped] << " is neither the older output nor whole";
        ++stopped;
    }
    ASSERT_LT(stopped, kOutputs.size()) << "every file is done: the run was not stopped";
    for (size_t later = stopped; later < kOutputs.size(); ++later)
        EXPECT_EQ(qvtest::ReadBytes(out / kOutputs[later]), older[later]) << kOutputs[later];

    std::vector<std::string> expected = kOutputs;
    const std::string part = fs::path(kOutputs[stopped]).stem().string() + "[1].rm";
    if (!GetParam().terminate)
        expected.push_back(part);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntryNames(out), expected);
    if (GetParam().terminate)
        return;
    const e2e::ProbeResult probe = e2e::Probe(out / part);
    EXPECT_TRUE(probe.ok) << probe.error;
    EXPECT_LT(probe.Duration(), seconds - 1.0) << "the part kept is the whole length";
}

INSTANTIATE_TEST_SUITE_P(User, QuorvexEndingTest,
                         testing::Values(EndingCase{"TerminationRequest", true},
                                         EndingCase{"CloseAnsweredYes", false}),
                         [](const testing::TestParamInfo<EndingCase>& instance)
                         { return std::string(instance.param.name); });
} // namespace
