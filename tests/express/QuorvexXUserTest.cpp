// QuorvexX as a user meets it: the laid-out program tree of this build (so the sanitizer build
// runs its own binaries) copied into a program folder of its own, started under its own X
// server with openbox and driven with xdotool. Judged by what a user can check: the windows
// and boxes, the files written (read back with ffprobe), the settings file after exit, the
// exit status, and that no sanitizer reported anything.
#include "tests/userlevel/ProgramUserTest.h"

namespace
{
using namespace userlevel;
using Kind = XDisplay::Kind;

const char* const kTitle = "^Quorvex Express$";
const char* const kBoxTitle = "^Quorvex$";
const char* const kProfile = "RealVideo 176x144 64K";

// A ticked check box of the theme; the output settings lie just above the button band.
const Rgb kTickedBox{53, 132, 228};
// The background of a text the user can type into.
const Rgb kTextBackground{255, 255, 255};

class QuorvexXUserTest : public ProgramUserTest
{
protected:
    void NewSession()
    {
        ProgramUserTest::NewSession("Quorvex Express 100% #1");
        m_out = m_session->Work() / "converted files";
        fs::create_directories(m_out);
        qvtest::WriteBytes(Settings(), SettingsFile(m_out.string(), kProfile));
    }

    fs::path Settings() const { return m_session->ProgramFolder() / "QuorvexX.cfg"; }

    // Three clips of a picture and a tone, and a media list naming them.
    fs::path MakeList(double seconds)
    {
        return ProgramUserTest::MakeList(kClips, seconds, "160x120", {"-c:v", "mpeg4"});
    }

    static Rect BottomBand(const Image& image)
    {
        return Rect{0, image.height - 80, image.width, 80};
    }

    static Rect SettingsBand(const Image& image)
    {
        return Rect{0, image.height - 200, image.width, 120};
    }

    // Ticks "Merge converted files" as a user does without a mouse: a click on the ticked
    // Overwrite box (and another to tick it again) puts the focus there, Tab moves it on to
    // Merge, the space bar ticks it.
    void TickMerge(WindowId window)
    {
        Image image = Look(window);
        const std::optional<Rect> overwrite = image.Bounds(kTickedBox, SettingsBand(image));
        ASSERT_TRUE(overwrite) << "no ticked Overwrite box";
        const int ticked = image.Count(kTickedBox, SettingsBand(image));
        ASSERT_TRUE(X().ClickAt(window, overwrite->CenterX(), overwrite->CenterY()));
        ASSERT_TRUE(
            WaitFor([&] { return Look(window).Count(kTickedBox, SettingsBand(image)) == 0; }, 10s));
        ASSERT_TRUE(X().ClickAt(window, overwrite->CenterX(), overwrite->CenterY()));
        ASSERT_TRUE(X().Keys(window, {"Tab", "space"}));
        ASSERT_TRUE(WaitFor(
            [&]
            {
                image = Look(window);
                return image.Count(kTickedBox, SettingsBand(image)) >= 2 * ticked;
            },
            10s))
            << "Merge was not ticked";
    }

    // Types the folder into the output folder's text, over what it held: a click into the
    // text (found above the Overwrite box, in the same column, by the text's white
    // background), all of it selected, the folder typed.
    void TypeOutputFolder(WindowId window, const fs::path& folder)
    {
        const Image image = Look(window);
        const std::optional<Rect> overwrite = image.Bounds(kTickedBox, SettingsBand(image));
        ASSERT_TRUE(overwrite) << "no ticked Overwrite box";
        // Right of the middle, past the end of the folder's text.
        const int x = image.width * 3 / 4;
        int y = overwrite->y;
        while (y > overwrite->y - 100 && image.Pixel(x, y) != kTextBackground)
            --y;
        ASSERT_EQ(image.Pixel(x, y), kTextBackground) << "no output folder text";
        ASSERT_TRUE(X().ClickAt(window, x, y - 4));
        ASSERT_TRUE(X().Keys(window, {"ctrl+a"}));
        ASSERT_TRUE(X().Type(window, folder.string()));
    }

    bool WaitForLabel(WindowId window, const Rgb& colour, std::chrono::milliseconds limit = 90s)
    {
        return WaitForLook(
            window, [&](const Image& image) { return image.Count(colour, BottomBand(image)) > 10; },
            limit);
    }

    void OpenList(Process& process, WindowId window, const fs::path& mlt)
    {
        ProgramUserTest::OpenList(process, window, mlt, kBoxTitle);
    }

    // The Start button sits at the bottom of the Express window, the Start tool in the tool
    // bar at the top of the full edition's.
    static Rect StartBand(const Image& image, bool express)
    {
        return express ? BottomBand(image) : Rect{0, 0, image.width, 100};
    }

    void PressStart(WindowId window, bool express = true)
    {
        ProgramUserTest::PressStart(window, [express](const Image& image)
                                    { return StartBand(image, express); });
    }

    bool WaitForOutputs(const fs::path& folder, double seconds)
    {
        return ProgramUserTest::WaitForOutputs(folder, kOutputs, seconds);
    }

    static inline const std::vector<std::string> kClips = {"first clip.mkv", "second clip.mkv",
                                                           "third clip.mkv"};
    static inline const std::vector<std::string> kOutputs = {"first clip.rm", "second clip.rm",
                                                             "third clip.rm"};
    fs::path m_out;
};

// The folder the settings file names is replaced by one the user types into the window: the
// files land there, and the settings file names it after exit.
TEST_F(QuorvexXUserTest, ConvertsAListIntoATypedFolderAndKeepsItsSettings)
{
    NewSession();
    const fs::path mlt = MakeList(2.0);
    const fs::path typed = m_session->Work() / "typed 100% #2";
    fs::create_directories(typed);
    auto [express, window] = Start("QuorvexX", kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*express, window, mlt));
    ASSERT_NO_FATAL_FAILURE(TypeOutputFolder(window, typed));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));

    ASSERT_TRUE(WaitForOutputs(typed, 2.0))
        << e2e::FilesIn(typed).size() << " outputs; " << UserSession::Output(*express);
    // The files are read closely once the run is over, when the last one is surely finished.
    ASSERT_TRUE(WaitForLabel(window, kStartLabel)) << "Start never came back";
    for (const std::string& name : kOutputs)
    {
        const e2e::ProbeResult probe = e2e::Probe(typed / name);
        ASSERT_TRUE(probe.Stream("video"));
        EXPECT_EQ(probe.Stream("video")->at("codec_name"), "rv20");
        EXPECT_EQ(probe.Stream("video")->at("width"), "176");
        EXPECT_EQ(e2e::DecodeErrors(typed / name), "");
    }
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*express);

    const auto settings = ReadSettings(Settings());
    EXPECT_EQ(Value(settings, "outfolder"), typed.string());
    EXPECT_EQ(Value(settings, "profile"), kProfile);
    EXPECT_EQ(Value(settings, "max"), "0");
    EXPECT_TRUE(settings.count("listcols"));
    EXPECT_FALSE(settings.count("layout"));
}

TEST_F(QuorvexXUserTest, MergedRunMakesOneFileOfTheWholeLength)
{
    NewSession();
    const fs::path mlt = MakeList(2.0);
    auto [express, window] = Start("QuorvexX", kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*express, window, mlt));
    ASSERT_NO_FATAL_FAILURE(TickMerge(window));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));
    // The run is short: it may be over before a look at the window catches the Stop look.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const std::vector<fs::path> files = e2e::FilesIn(m_out);
            return files.size() == 1 && std::fabs(e2e::Probe(files[0]).Duration() - 6.0) < 0.3;
        },
        240s, 200ms))
        << e2e::FilesIn(m_out).size() << " outputs; " << UserSession::Output(*express);
    ASSERT_TRUE(WaitForLabel(window, kStartLabel)) << "the run never ended";

    const std::vector<fs::path> outputs = e2e::FilesIn(m_out);
    ASSERT_EQ(outputs.size(), 1u);
    const e2e::ProbeResult probe = e2e::Probe(outputs[0]);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.format.at("format_name"), "rm");
    EXPECT_NEAR(probe.Duration(), 6.0, 0.3);
    EXPECT_EQ(e2e::DecodeErrors(outputs[0]), "");
    ASSERT_TRUE(X().Close(window));
    ExpectCleanExit(*express);
}

TEST_F(QuorvexXUserTest, BothEditionsMakeTheSameFilesFromTheSameListAndProfile)
{
    NewSession();
    const fs::path mlt = MakeList(2.0);
    const fs::path fullOut = m_session->Work() / "full edition";
    fs::create_directories(fullOut);
    qvtest::WriteBytes(m_session->ProgramFolder() / "Quorvex.cfg",
                       SettingsFile(fullOut.string(), kProfile));

    const struct
    {
        const char* program;
        const char* title;
        fs::path out;
        bool express;
    } editions[] = {{"QuorvexX", kTitle, m_out, true}, {"Quorvex", "^Quorvex$", fullOut, false}};
    for (const auto& edition : editions)
    {
        SCOPED_TRACE(edition.program);
        auto [process, window] = Start(edition.program, edition.title);
        ASSERT_NE(window, 0u);
        ASSERT_NO_FATAL_FAILURE(OpenList(*process, window, mlt));
        ASSERT_NO_FATAL_FAILURE(PressStart(window, edition.express));
        ASSERT_TRUE(WaitForOutputs(edition.out, 2.0)) << UserSession::Output(*process);
        // Once the run is over the button shows Start again, and closing asks nothing.
        ASSERT_TRUE(WaitForLook(
            window, [&](const Image& image)
            { return image.Count(kStartLabel, StartBand(image, edition.express)) > 10; }));
        ASSERT_TRUE(X().Close(window));
        ExpectCleanExit(*process);
    }
    for (const std::string& name : kOutputs)
    {
        SCOPED_TRACE(name);
        const e2e::ProbeResult express = e2e::Probe(m_out / name);
        const e2e::ProbeResult full = e2e::Probe(fullOut / name);
        ASSERT_TRUE(express.ok && full.ok);
        EXPECT_EQ(express.format.at("format_name"), full.format.at("format_name"));
        for (const char* type : {"video", "audio"})
        {
            ASSERT_TRUE(express.Stream(type) && full.Stream(type)) << type;
            for (const char* field : {"codec_name", "width", "height", "sample_rate", "channels"})
            {
                const auto& a = *express.Stream(type);
                const auto& b = *full.Stream(type);
                EXPECT_EQ(a.count(field) ? a.at(field) : "", b.count(field) ? b.at(field) : "")
                    << type << " " << field;
            }
        }
        EXPECT_NEAR(express.Duration(), full.Duration(), 0.05);
    }
}

TEST_F(QuorvexXUserTest, EitherEditionRunningKeepsASecondOneOut)
{
    NewSession();
    const struct
    {
        const char* first;
        const char* firstTitle;
        const char* second;
        const char* boxTitle;
    } table[] = {
        {"QuorvexX", kTitle, "QuorvexX", "^Quorvex Express$"},
        {"QuorvexX", kTitle, "Quorvex", "^Quorvex$"},
        {"Quorvex", "^Quorvex$", "QuorvexX", "^Quorvex Express$"},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(std::string(row.first) + " then " + row.second);
        auto [first, window] = Start(row.first, row.firstTitle);
        ASSERT_NE(window, 0u);
        Process& second = m_session->Start(row.second);
        const auto box = X().WaitForWindow(row.boxTitle, second.Pid(), 90s, {}, Kind::Dialog);
        ASSERT_TRUE(box) << UserSession::Output(second);
        EXPECT_TRUE(X().Windows(row.boxTitle, second.Pid(), Kind::Normal).empty());
        ASSERT_TRUE(X().Keys(*box, {"Return"}));
        const ExitInfo secondExit = second.WaitExit(60s);
        EXPECT_TRUE(secondExit.exited && secondExit.signal == 0) << secondExit;
        EXPECT_EQ(SanitizerReports(second.Err()), std::vector<std::string>{})
            << UserSession::Output(second);
        EXPECT_TRUE(first->Running());
        ASSERT_TRUE(X().Close(window));
        ExpectCleanExit(*first);
    }
}

TEST_F(QuorvexXUserTest, ClosingDuringAConversionAsksNoKeepsConvertingYesStopsAndSaves)
{
    NewSession();
    const fs::path mlt = MakeList(120.0);
    auto [express, window] = Start("QuorvexX", kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*express, window, mlt));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));
    ASSERT_TRUE(WaitForLabel(window, kStopLabel)) << UserSession::Output(*express);

    // No (the default button): the window stays and the run goes on.
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().AnswerBox(kBoxTitle, express->Pid(), {"Return"}, {window}));
    EXPECT_TRUE(express->Running());
    EXPECT_TRUE(WaitForLabel(window, kStopLabel, 10s));

    // Yes: the run stops, the settings are saved and the program ends with 0.
    ASSERT_TRUE(X().Close(window));
    ASSERT_TRUE(X().AnswerBox(kBoxTitle, express->Pid(), {"alt+y"}, {window}));
    ExpectCleanExit(*express);
    // The last file was never begun.
    EXPECT_FALSE(fs::exists(m_out / kOutputs[2]));
    const auto settings = ReadSettings(Settings());
    EXPECT_EQ(Value(settings, "outfolder"), m_out.string());
}

// A termination request while the list is converted again over older outputs: the file in
// progress leaves nothing and its older output stays; the files done before replaced theirs.
TEST_F(QuorvexXUserTest, TerminationKeepsTheOlderOutputOfTheFileInProgress)
{
    const double seconds = 240.0;
    NewSession();
    std::vector<std::string> older;
    for (const std::string& name : kOutputs)
    {
        older.push_back("an older " + name + "\n");
        qvtest::WriteBytes(m_out / name, older.back());
    }
    const fs::path mlt = MakeList(seconds);
    auto [express, window] = Start("QuorvexX", kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenList(*express, window, mlt));
    ASSERT_NO_FATAL_FAILURE(PressStart(window));
    ASSERT_TRUE(WaitForLabel(window, kStopLabel)) << UserSession::Output(*express);
    const auto written = [&]
    {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(m_out, error))
        {
            std::error_code sizeError;
            if (entry.is_regular_file(sizeError) && entry.file_size(sizeError) > 16 * 1024)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(written, 60s)) << "no file was ever written";

    const ExitInfo exit = express->Stop(60s);
    EXPECT_TRUE(exit.Ok()) << exit << "; " << UserSession::Output(*express);
    EXPECT_EQ(SanitizerReports(express->Err()), std::vector<std::string>{})
        << UserSession::Output(*express);

    size_t stopped = 0;
    while (stopped < kOutputs.size() &&
           qvtest::ReadBytes(m_out / kOutputs[stopped]) != older[stopped])
    {
        const e2e::ProbeResult probe = e2e::Probe(m_out / kOutputs[stopped]);
        EXPECT_TRUE(probe.ok && std::fabs(probe.Duration() - seconds) <= 0.25)
            << kOutputs[stopped] << " is neither the older output nor whole";
        ++stopped;
    }
    ASSERT_LT(stopped, kOutputs.size()) << "every file is done: the run was not stopped";
    for (size_t later = stopped; later < kOutputs.size(); ++later)
        EXPECT_EQ(qvtest::ReadBytes(m_out / kOutputs[later]), older[later]) << kOutputs[later];
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_out))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kOutputs);
}
} // namespace
