// What every test of a real program needs: a session on a copy of the laid-out program tree,
// looks at a window, a media list made of generated clips and opened as a user opens it, the
// Start control pressed once it shows its start look, and the checks of a clean end. A failed
// test leaves a screenshot of the whole screen behind for whoever reads the failure.
#pragma once

#include "tests/e2e/E2eSupport.h"
#include "tests/userlevel/UserSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>

#ifndef QV_APP_DIR
#error "QV_APP_DIR must name the laid-out program tree"
#endif
#ifndef QV_SHOT_DIR
#error "QV_SHOT_DIR must name the folder for screenshots of failed tests"
#endif

namespace userlevel
{
// The Start/Stop control's label colours in its start and stop looks: the same in both
// editions.
inline const Rgb kStartLabel{10, 10, 100};
inline const Rgb kStopLabel{100, 10, 10};

// A settings file that names the output folder and the profile, as an earlier run left it.
inline std::string SettingsFile(const std::string& outFolder, const std::string& profile)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"1.0\">\n <outfolder>" +
           outFolder + "</outfolder>\n <profile>" + profile + "</profile>\n</config>\n";
}

// A settings value by its name; empty when the file has none.
inline std::string Value(const std::map<std::string, std::string>& settings,
                         const std::string& name)
{
    const auto found = settings.find(name);
    return found == settings.end() ? std::string() : found->second;
}

class ProgramUserTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (!m_session || !HasFailure())
            return;
        fs::create_directories(QV_SHOT_DIR);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const fs::path shot = fs::path(QV_SHOT_DIR) /
                              (std::string(info->test_suite_name()) + "." + info->name() + ".png");
        if (m_session->Display().Screenshot(shot))
            std::cerr << "screen at the failure: " << shot << "\n";
    }

    // A session on a copy of the program tree, in a program folder of the given name, on a
    // screen of the given size.
    void NewSession(const std::string& folderName, const std::string& screen = "1280x1024x24")
    {
        // The build lays the programs out before these tests run: none missing is ever a skip.
        for (const char* program : {"Quorvex", "QuorvexX"})
            ASSERT_TRUE(fs::exists(fs::path(QV_APP_DIR) / program)) << "no " << program;
        UserSession::Options options;
        options.appDir = QV_APP_DIR;
        options.folderName = folderName;
        options.screen = screen;
        m_session = std::make_unique<UserSession>(options);
        ASSERT_EQ(m_session->Error(), "");
    }

    const XDisplay& X() const { return m_session->Display(); }

    // Starts a program of the program folder and waits for its main window.
    std::pair<Process*, WindowId> Start(const std::string& program, const std::string& title)
    {
        Process& process = m_session->Start(program);
        EXPECT_TRUE(process.Started()) << process.StartError();
        const auto window =
            X().WaitForWindow(title, process.Pid(), 90s, {}, XDisplay::Kind::Normal);
        EXPECT_TRUE(window) << "no main window; " << UserSession::Output(process);
        return {&process, window.value_or(0)};
    }

    // The window as the screen shows it now.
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

    // Clips of a picture and a tone in "media files", the first encoded with the given video
    // codec arguments and the rest copies of it, and a media list naming them all.
    fs::path MakeList(const std::vector<std::string>& names, double seconds,
                      const std::string& size, const std::vector<std::string>& videoCodec)
    {
        const fs::path folder = m_session->Work() / "media files";
        fs::create_directories(folder);
        const fs::path first = folder / names.front();
        const std::string length = std::to_string(seconds);
        std::vector<std::string> arguments = {
            "-f",  "lavfi", "-i",       "testsrc2=size=" + size + ":rate=25:duration=" + length,
            "-f",  "lavfi", "-i",       "sine=frequency=440:sample_rate=44100:duration=" + length,
            "-ac", "2",     "-shortest"};
        arguments.insert(arguments.end(), videoCodec.begin(), videoCodec.end());
        arguments.insert(arguments.end(), {"-c:a", "aac", first.string()});
        EXPECT_TRUE(e2e::RunFfmpeg(arguments));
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

    // File > Open List File (Ctrl+O), the path typed into the chooser, and the box that tells
    // how many files were added answered with OK. The files load behind a progress dialog of
    // the same title, which goes by itself: only the box waits for an answer.
    void OpenList(Process& process, WindowId window, const fs::path& mlt,
                  const std::string& boxTitle)
    {
        ASSERT_TRUE(X().KeysUntilDialog(window, {"ctrl+o"}, "^Open list file$", process.Pid()))
            << UserSession::Output(process);
        ASSERT_TRUE(X().ChooseInFileChooser("^Open list file$", mlt, process.Pid()))
            << UserSession::Output(process);
        ASSERT_TRUE(
            X().AnswerBox(boxTitle, process.Pid(), {"Return"}, {}, 60s, XDisplay::Kind::Box));
    }

    // Clicks the Start control, in the band where the edition has it, once it shows its start
    // look (enabled: the list has rows).
    void PressStart(WindowId window, const std::function<Rect(const Image&)>& band)
    {
        ASSERT_TRUE(WaitForLook(window, [&](const Image& image)
                                { return image.Count(kStartLabel, band(image)) > 10; }))
            << "the Start control never became usable";
        const Image image = Look(window);
        const std::optional<Rect> label = image.Bounds(kStartLabel, band(image));
        ASSERT_TRUE(label);
        ASSERT_TRUE(X().ClickAt(window, label->CenterX(), label->CenterY()));
    }

    // Waits until every output exists and reads back as a whole file of the clip's length.
    static bool WaitForOutputs(const fs::path& folder, const std::vector<std::string>& names,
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
    static void ExpectCleanExit(Process& process)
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
} // namespace userlevel
