// Quorvex as a user meets it: the laid-out program (of the build tree these tests are built in,
// so the sanitizer build runs its own binaries) copied into a program folder whose name holds
// a space, "%" and "#", started under its own X server with openbox and driven with xdotool.
// What is judged is what a user can check: the windows and boxes that appear, the files the
// program writes (read back with ffprobe), the settings file after exit, the exit status, and
// that no sanitizer reported anything.
#include "tests/e2e/E2eSupport.h"
#include "tests/userlevel/UserSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#ifndef QV_APP_DIR
#error "QV_APP_DIR must name the laid-out program tree"
#endif
#ifndef QV_SHOT_DIR
#error "QV_SHOT_DIR must name the folder for screenshots of failed tests"
#endif

namespace
{
using namespace userlevel;
using Kind = XDisplay::Kind;

const char* const kTitle = "^Quorvex$";
const char* const kVideoProfile = "RealVideo 320x240 384K";

// Colours the drawing rules fix: the Start/Stop tool's label in its start and stop looks, and
// the background of the output folder's row in the output settings.
const Rgb kStartLabel{10, 10, 100};
const Rgb kStopLabel{100, 10, 10};
const Rgb kOutputFolderRow{255, 255, 240};

// The tool bar lies in this band at the top of the main window.
const Rect kToolBand{0, 0, 2000, 100};

// The values of a settings file: each element that holds only text, by its name.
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

std::string SettingsFile(const std::string& outFolder, const std::string& profile)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"1.0\">\n <outfolder>" +
           outFolder + "</outfolder>\n <profile>" + profile + "</profile>\n</config>\n";
}

class QuorvexUserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(QV_APP_DIR) / "Quorvex"))
            GTEST_SKIP() << "no Quorvex program in " << QV_APP_DIR;
    }

    void TearDown() override
    {
        if (m_session && HasFailure())
        {
            // What the screen showed when the test failed, for whoever reads the failure.
            fs::create_directories(QV_SHOT_DIR);
            const auto* info = testing::UnitTest::GetInstance()->current_test_info();
            const fs::path shot = fs::path(QV_SHOT_DIR) / (std::string(info->test_suite_name()) +
                                                           "." + info->name() + ".png");
            if (m_session->Display().Screenshot(shot))
                std::cerr << "screen at the failure: " << shot << "\n";
        }
    }

    // A session on a copy of the program tree, with a settings file when one is given.
    void NewSession(const std::optional<std::string>& settings = std::nullopt)
    {
        UserSession::Options options;
        options.appDir = QV_APP_DIR;
        options.folderName = "Quorvex 100% #1";
        if (settings)
            options.settings = std::make_pair(std::string("Quorvex.cfg"), *settings);
        m_session = std::make_unique<UserSession>(options);
        ASSERT_EQ(m_session->Error(), "");
    }

    const XDisplay& X() const { return m_session->Display(); }
    fs::path Settings() const { return m_session->ProgramFolder() / "Quorvex.cfg"; }

    // Clips of a picture and a tone, and a media list naming them.
    fs::path MakeList(const std::vector<std::string>& names, double seconds)
    {
        const fs::path folder = m_session->Work() / "media files";
        fs::create_directories(folder);
        const fs::path first = folder / names.front();
        const std::string length = std::to_string(seconds);
        EXPECT_TRUE(
            e2e::RunFfmpeg({"-f",        "lavfi",
                            "-i",        "testsrc2=size=320x240:rate=25:duration=" + length,
                            "-f",        "lavfi",
                            "-i",        "sine=frequency=440:sample_rate=44100:duration=" + length,
                            "-ac",       "2",
                            "-shortest", "-c:v",
                            "libx264",   "-preset",
                            "ultrafast", "-pix_fmt",
                            "yuv420p",   "-c:a",
                            "aac",       first.string()}));
        std::string list;
        for (const std::string& name : names)
        {
            if (folder / name != first)
                fs::copy_file(first, folder / name, fs::copy_options::overwrite_existing);
            list += (folder / name).string() + "\r\n";
        }
        const fs::path mlt = folder / "three clips.mlt";
        qvtest::WriteBytes(mlt, list);
        return mlt;
    }

    // Starts Quorvex from the program folder and waits for its main window.
    std::pair<Process*, WindowId> StartQuorvex()
    {
        Process& process = m_session->Start("Quorvex");
        EXPECT_TRUE(process.Started()) << process.StartError();
        const auto window = X().WaitForWindow(kTitle, process.Pid(), 90s, {}, Kind::Normal);
        EXPECT_TRUE(window) << "no main window; " << UserSession::Output(process);
        return {&process, window.value_or(0)};
    }

    // The main window as the screen shows it now.
    Image Look(WindowId window)
    {
        const fs::path shot = m_session->Work() / "look.png";
        return X().Screenshot(shot, window) ? LoadImage(shot) : Image{};
    }

    // Waits until the window shows what the predicate looks for.
    bool WaitForLook(WindowId window, const std::function<bool(const Image&)>& shows,
                     std::chrono::milliseconds limit = 90s)
    {
        return WaitFor(
            [&]
            {
                const Image image = Look(window);
                return !image.Empty() && shows(image);
            },
            limit, 100ms);
    }

    static bool ShowsStartLook(const Image& image)
    {
        return image.Count(kStartLabel, kToolBand) > 10 && image.Count(kStopLabel, kToolBand) == 0;
    }
    static bool ShowsStopLook(const Image& image)
    {
        return image.Count(kStopLabel, kToolBand) > 10;
    }

    // File > Open List File (Ctrl+O), the path typed into the chooser, and the box that tells
    // how many files were added answered with OK.
    void OpenList(Process& process, WindowId window, const fs::path& mlt)
    {
        ASSERT_TRUE(X().KeysUntilDialog(window, {"ctrl+o"}, "^Open list file$", process.Pid()))
            << UserSession::Output(process);
        ASSERT_TRUE(X().ChooseInFileChooser("^Open list file$", mlt, process.Pid()))
            << UserSession::Output(process);
        ASSERT_TRUE(X().AnswerBox(kTitle, process.Pid(), {"Return"}));
    }

    // Clicks the Start tool once it shows its start look (enabled: the list has rows).
    void PressStart(WindowId window)
    {
        ASSERT_TRUE(WaitForLook(window, ShowsStartLook)) << "the Start tool never became usable";
        const std::optional<Rect> label = Look(window).Bounds(kStartLabel, kToolBand);
        ASSERT_TRUE(label);
        ASSERT_TRUE(X().ClickAt(window, label->CenterX(), label->CenterY()));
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

    // Waits until every output exists and reads back as a whole file of the clip's length.
    bool WaitForOutputs(const fs::path& folder, const std::vector<std::string>& names,
                        double seconds)
    {
        return WaitFor(
            [&]
            {
                for (const std::string& name : names)
                {
                    if (!fs::exists(folder / name))
                        return false;
                    const e2e::ProbeResult probe = e2e::Probe(folder / name);
                    if (!probe.ok || std::fabs(probe.Duration() - seconds) > 0.25)
                        return false;
                }
                return true;
            },
            240s, 200ms);
    }

    // The program ended by itself with status 0 and reported nothing.
    void ExpectCleanExit(Process& process)
    {
        const ExitInfo exit = process.WaitExit(90s);
        EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(process);
        EXPECT_EQ(SanitizerReports(process.Err()), std::vector<std::string>{})
            << UserSession::Output(process);
        EXPECT_EQ(process.Err().find("wx assertion failed"), std::string::npos)
            << UserSession::Output(process);
    }

    std::unique_ptr<UserSession> m_session;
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
    ExpectVideoOutputs(out, kOutputs, 2.0);
    // Once the run is over the tool shows Start again, and closing asks nothing.
    ASSERT_TRUE(WaitForLook(window, ShowsStartLook));
    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*quorvex);

    const auto settings = ReadSettings(Settings());
    EXPECT_EQ(settings.count("outfolder") ? settings.at("outfolder") : "", out.string());
    EXPECT_EQ(settings.count("profile") ? settings.at("profile") : "", kVideoProfile);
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
    ExpectVideoOutputs(out, kOutputs, 2.0);
    ASSERT_TRUE(WaitForLook(againWindow, ShowsStartLook));
    ASSERT_TRUE(X().Close(againWindow));
    ExpectCleanExit(*again);
    const auto kept = ReadSettings(Settings());
    EXPECT_EQ(kept.count("outfolder") ? kept.at("outfolder") : "", out.string());
    EXPECT_EQ(kept.count("profile") ? kept.at("profile") : "", kVideoProfile);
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
    EXPECT_EQ(settings.count("outfolder") ? settings.at("outfolder") : "", out.string());
    EXPECT_EQ(settings.count("profile") ? settings.at("profile") : "", kVideoProfile);
    EXPECT_TRUE(settings.count("listcols"));
}
} // namespace
