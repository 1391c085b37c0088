// The player pane with the FFmpeg decoder and transform and the X11 renderer: pictures read
// back from the screen at the profile's size, the seek bar, pause, click-seeking, volume, stop,
// snapshots, failures, and switching files while playing.

#include "controls/exSlider.h"
#include "engine/GuiDispatcher.h"
#include "engine/ManualGuiDispatcher.h"
#include "engine/MediaProbe.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "engine/Resources.h"
#include "engine/WxGuiDispatcher.h"
#include "engine/gui/ResourceBitmap.h"
#include "mainwindow/panels/PreviewWin.h"
#include "plugins/renderer/RendererProbe.h"
#include "profiles/IProfileSetting.h"
#include "tests/converter/Recorders.h"
#include "tests/mainwindow_panels/PanelsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cctype>
#include <cstdlib>
#include <utility>
#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>

namespace
{
namespace fs = std::filesystem;
using qvtest::YieldUntil;

// 160 is both the width and the height the fake profile asks for, so previewed frames and
// snapshots are square.
constexpr int kProfileSize = 160;
const wxColour kRed(255, 0, 0);
const wxColour kGreen(0, 255, 0);
// Pure blue, matching the pad colour the fake profile sets.
const wxColour kPad(0, 0, 255);

bool RunFfmpeg(const std::string& arguments)
{
    // -nostdin keeps ffmpeg from reading the terminal, and -y overwrites an existing clip; only an
    // exit status of 0 counts as success.
    const std::string command = "ffmpeg -nostdin -hide_banner -v error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

// A clip of one solid colour with a tone, made by the ffmpeg program.
bool MakeClip(const fs::path& path, const char* colour, const char* size, double seconds)
{
    // std::to_string(1.5) gives 1.500000, which ffmpeg's -t reads as 1.5 seconds.
    const std::string length = std::to_string(seconds);
    // Two generated inputs, a 25 fps picture of one colour and a 440 Hz sine, are cut to the
    // length and stored as mpeg4 video at quality 2 with 16-bit PCM sound.
    return RunFfmpeg(std::string("-f lavfi -i color=c=") + colour + ":size=" + size +
                     ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t " + length +
                     " -c:v mpeg4 -q:v 2 -c:a pcm_s16le '" + path.string() + "'");
}

// The plug-ins of the runnable tree (decoder, transform, renderer), loaded once for the test
// program from a Plugins folder of their own, and the clips, made once.
class PlayerWorld
{
public:
    static PlayerWorld& Get()
    {
        // Built on first use and kept for the rest of the program, so the plug-ins load and the
        // clips are made once for all tests.
        static PlayerWorld world;
        return world;
    }

    // Set only when loading and both clips succeeded; PlayerPanelTest::SetUp asserts it before
    // anything else.
    bool ready = false;
    fs::path red;   // 10 s, 320x180, red: wider than the profile, so it is padded
    fs::path green; // 1.5 s, 320x240, green: ends quickly

private:
    // The TempDir members are initialised before this body runs, so both folders exist when
    // plug-ins are copied and clips written. setenv's last argument of 0 leaves a device already
    // set in the environment in force.
    PlayerWorld()
    {
        // ALSA's null device: the renderer plays its sound path and keeps time by it, without
        // a sound being heard or a sound server being needed.
        setenv("QV_RENDERER_SOUND_DEVICE", "null", 0);
        for (const char* folder : {"Decoder", "Transform", "Renderer"})
            fs::copy(fs::path(QV_PLUGINS_DIR) / folder, m_plugins / folder,
                     fs::copy_options::recursive);
        CPluginManager* manager = CPluginManager::Instance();
        // The manager is pointed at the copy, so it finds only the three folders copied above.
        manager->m_pluginsDir = qvtest::Wx(m_plugins.Path());
        red = m_media / "red.mkv";
        green = m_media / "green.mkv";
        // The && chain stops at the first failure: clips are made only when LoadPlugins returned 0
        // and exactly three plug-ins loaded.
        ready = manager->LoadPlugins() == 0 && manager->m_plugins.size() == 3 &&
                MakeClip(red, "0xFF0000", "320x180", 10) &&
                MakeClip(green, "0x00FF00", "320x240", 1.5);
    }

    qvtest::TempDir m_plugins{"qv-player-plugins"};
    qvtest::TempDir m_media{"qv-player-media"};
};

// The output settings' panel as the player sees it: a parameter set of the test's own.
class FakeProfileSetting final : public IProfileSetting
{
public:
    FakeProfileSetting()
    {
        params.m_converting = 1; // the panel must mark it as driving the preview
        params.m_V_FrameSize_Width = kProfileSize;
        params.m_V_FrameSize_Height = kProfileSize;
        params.m_V_FrameSize_KeepAspect = 1;
        // The tests expect pad pixels read back from the screen to match kPad, pure blue.
        params.m_V_PadColor = 0x0000FF;
    }
    // Counts every call; while refuse is set it returns nullptr, the case the refused-play test
    // relies on.
    IMMAVParameter* GetParameters() override
    {
        ++asked;
        return refuse ? nullptr : &params;
    }

    CParameterManager params;
    bool refuse = false;
    int asked = 0;
};

// Pixels read back from the screen need not be exact, so each channel may differ by up to
// tolerance: with 60, (220, 40, 30) still counts as red.
bool Near(const wxColour& actual, const wxColour& expected, int tolerance = 60)
{
    return std::abs(actual.Red() - expected.Red()) <= tolerance &&
           std::abs(actual.Green() - expected.Green()) <= tolerance &&
           std::abs(actual.Blue() - expected.Blue()) <= tolerance;
}

// After checking that both bitmaps are valid and the same size, compares only the RGB bytes, width
// times height times 3, of their images.
bool SamePicture(const wxBitmap& a, const wxBitmap& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    const wxImage x = a.ConvertToImage();
    const wxImage y = b.ConvertToImage();
    return std::equal(x.GetData(), x.GetData() + x.GetWidth() * x.GetHeight() * 3, y.GetData());
}

// Width and height from a JPEG's frame header; 0x0 when there is none.
wxSize JpegSize(const std::string& jpeg)
{
    // A JPEG opens with FF D8; data shorter than 4 bytes or without that start yields 0x0.
    if (jpeg.size() < 4 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8)
        return wxSize();
    // Keeping i + 9 below the size keeps every byte read, up to i + 8, inside the buffer.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        // Markers C0 to C2 are the baseline, extended and progressive frame headers.
        if (uint8_t(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2)
        {
            const auto at = [&](size_t k) { return int(uint8_t(jpeg[i + k])); };
            // After the marker come a 2-byte length and a precision byte, then the height at i+5
            // and the width at i+7, both big-endian: FF C0 00 11 08 00 A0 00 A0 gives 160x160.
            return wxSize(at(7) << 8 | at(8), at(5) << 8 | at(6));
        }
    }
    return wxSize();
}

class PlayerPanelTest : public qvtest::WxWindowTest
{
protected:
    // Order matters: the dispatcher is swapped before the base setup and the panel exist, so
    // player events go through it; the profile is set before any play; and the clips are probed
    // into m_red and m_green, the records handed to the panel.
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(PlayerWorld::Get().ready) << "the plug-ins or the ffmpeg program are missing";
        GetResPrefix() = MakeResPrefix(QV_RESDAT);
        m_previousDispatcher = SetGuiDispatcher(&m_dispatcher);
        WxWindowTest::SetUp();
        m_panel = new CPreviewWin(FrameWindow(), wxSize(349, 312));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxEXPAND);
        FrameWindow()->SetSizer(sizer);
        FrameWindow()->Layout();
        m_panel->SetProfileSetting(&m_profile);
        ASSERT_TRUE(qvtest::RedrawNow(m_panel));
        Probe(PlayerWorld::Get().red, m_red);
        Probe(PlayerWorld::Get().green, m_green);
    }

    // Undoes SetUp in reverse: the base teardown runs first, then the dispatcher saved in SetUp is
    // put back.
    void TearDown() override
    {
        WxWindowTest::TearDown();
        SetGuiDispatcher(m_previousDispatcher);
    }

    // A failed ASSERT here returns only from this helper; the failure is still recorded against
    // the running test.
    static void Probe(const fs::path& path, MediaFileInfo& record)
    {
        ASSERT_EQ(ProbeMediaFile(*CPluginManager::Instance(), qvtest::Wx(path), record),
                  MediaProbeResult::Ready)
            << path;
    }

    // Finds the first loaded plug-in with a render filter; returns nullptr when there is none or
    // when that filter is not a renderer probe.
    IRendererProbe* Renderer() const
    {
        for (const auto& plugin : CPluginManager::Instance()->m_plugins)
            if (plugin->m_renderFilter)
                return dynamic_cast<IRendererProbe*>(plugin->m_renderFilter);
        return nullptr;
    }

    bool ClickButton(CPreviewWin::ButtonId id)
    {
        wxBitmapButton* button = m_panel->GetButton(id);
        // Waits for the button to be enabled before clicking its centre, because the panel may
        // enable it only after a state change; false if either step fails.
        return YieldUntil([&] { return button->IsEnabled(); }) &&
               qvtest::Click(button, qvtest::Centre(button));
    }

    // Selects the record and presses play; true once the player runs.
    bool PlayByClick(MediaFileInfo& record)
    {
        m_panel->SetSelectedItem(&record);
        return ClickButton(CPreviewWin::ID_PLAY) &&
               YieldUntil([&] { return m_panel->GetPlayerState() == MM_STATE_RUNNING; });
    }

    bool WaitForPicture(const wxColour& colour)
    {
        // Samples only the centre pixel and allows the longer wait of 15000, since the first
        // picture can be slow to arrive.
        wxWindow* area = m_panel->GetVideoArea();
        return YieldUntil([&] { return Near(qvtest::PixelAt(area, qvtest::Centre(area)), colour); },
                          15000);
    }

    double Position() { return m_panel->GetPlayer().GetPosition(); }

    // A click on the slider where its thumb's centre stands at the value.
    static bool ClickSliderAt(exSlider* slider, double value)
    {
        // Clicks at the thumb's centre for value, halfway down the slider, so a bar that moves to
        // the click point takes exactly that value.
        const wxRect thumb = slider->GetThumbRect(value);
        return qvtest::Click(slider,
                             wxPoint(thumb.x + thumb.width / 2, slider->GetClientSize().y / 2));
    }

    // The real dispatcher serves most tests; the file-switching test replaces it for a while with
    // a manual one.
    CWxGuiDispatcher m_dispatcher;
    IGuiDispatcher* m_previousDispatcher = nullptr;
    // These recorders stand in for message boxes and the file chooser; tests read from them what
    // was shown or asked.
    qvtest::MessageRecorder m_messages;
    qvtest::FileDialogRecorder m_fileDialogs;
    FakeProfileSetting m_profile;
    // Filled by Probe in SetUp; the panel keeps pointers to these records, as GetPlayingItem
    // comparisons show, so they must outlive playback.
    MediaFileInfo m_red{};
    MediaFileInfo m_green{};
    CPreviewWin* m_panel = nullptr;
};

TEST_F(PlayerPanelTest, ShowsTheClipAtTheProfileSizeWhileTheSeekBarMoves)
{
    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(WaitForPicture(kRed));
    qvtest::KeepScreenshot(m_panel, "player-playing");

    // The 16:9 clip fits the square profile size with pad bands above and below, and the
    // renderer stretches that square picture over the whole video area.
    wxWindow* area = m_panel->GetVideoArea();
    const wxSize size = area->GetClientSize();
    // Worked example: 320x180 fitted to 160x160 with aspect kept is 160x90 with 35 pad rows above,
    // so the picture spans rows 35 to 125; these rows are scaled by the area's height over 160
    // because the square frame is stretched over the whole area.
    const double scale = double(size.y) / kProfileSize;
    const int bandTop = int(35 * scale);
    const int bandBottom = int(125 * scale);
    const int x = size.x / 2;
    // Each band edge is probed 6 pixels to either side; the top-left corner must be pad, and the
    // right edge at mid-height red, proving the picture reaches the sides.
    const std::pair<wxPoint, wxColour> expected[] = {{wxPoint(x, bandTop - 6), kPad},
                                                     {wxPoint(x, bandTop + 6), kRed},
                                                     {wxPoint(x, bandBottom - 6), kRed},
                                                     {wxPoint(x, bandBottom + 6), kPad},
                                                     {wxPoint(4, 4), kPad},
                                                     {wxPoint(size.x - 4, size.y / 2), kRed}};
    // The first frames may still be on their way at another size when the centre turns red;
    // the layout must settle to this within a few frames.
    const auto layoutShows = [&]
    {
        for (const auto& [point, colour] : expected)
            if (!Near(qvtest::PixelAt(area, point), colour))
                return false;
        return true;
    };
    EXPECT_TRUE(YieldUntil(layoutShows, 5000));
    for (const auto& [point, colour] : expected)
        EXPECT_TRUE(Near(qvtest::PixelAt(area, point), colour)) << point.x << "," << point.y;

    EXPECT_EQ(m_profile.params.m_converting, 0) << "the set drives the preview";
    EXPECT_EQ(m_panel->GetPlayingItem(), &m_red);
    EXPECT_TRUE(SamePicture(m_panel->GetButton(CPreviewWin::ID_PLAY)->GetBitmapLabel(),
                            LoadResBitmap(GetResPrefix(), "pause.png")));
    // The seek bar is only required to move off 0, not to match a given position.
    EXPECT_TRUE(YieldUntil([&] { return m_panel->GetSeekBar()->m_curValue > 0; }));
    EXPECT_TRUE(m_panel->GetButton(CPreviewWin::ID_STOP)->IsEnabled());
    EXPECT_TRUE(m_panel->GetButton(CPreviewWin::ID_SNAPSHOT)->IsEnabled());
}

TEST_F(PlayerPanelTest, PauseHoldsThePositionAndPlayResumesTheSameFile)
{
    ASSERT_TRUE(PlayByClick(m_red));
    // Waiting past 3 gives a paused position clearly above the start, so after resuming the
    // position can be seen to move past it.
    ASSERT_TRUE(YieldUntil([&] { return Position() > 3; }, 15000));
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_PLAY));
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetPlayerState() == MM_STATE_PAUSED; }));
    const double paused = Position();
    const double shown = m_panel->GetSeekBar()->m_curValue;
    EXPECT_TRUE(SamePicture(m_panel->GetButton(CPreviewWin::ID_PLAY)->GetBitmapLabel(),
                            LoadResBitmap(GetResPrefix(), "play.png")));

    // The position timer keeps ticking while paused; three ticks see no movement.
    qvtest::EventRecorder ticks(m_panel, wxEVT_TIMER);
    ASSERT_TRUE(ticks.WaitFor(3));
    EXPECT_DOUBLE_EQ(Position(), paused);
    EXPECT_DOUBLE_EQ(m_panel->GetSeekBar()->m_curValue, shown);

    // Another row selected meanwhile: play resumes the paused file.
    m_panel->SetSelectedItem(&m_green);
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_PLAY));
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetPlayerState() == MM_STATE_RUNNING; }));
    // Play resumes the paused file, not the row selected while it was paused.
    EXPECT_EQ(m_panel->GetPlayingItem(), &m_red);
    EXPECT_TRUE(YieldUntil([&] { return Position() > paused; }));
    EXPECT_TRUE(WaitForPicture(kRed));
}

TEST_F(PlayerPanelTest, AClickOnTheSeekBarSeeksNearThere)
{
    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(WaitForPicture(kRed));
    // Starting below 50 leaves room to see a clear forward jump to 75.
    ASSERT_LT(Position(), 50);
    qvtest::EventRecorder seeks(m_panel, EVT_SLIDER_CHANGED);
    ASSERT_TRUE(ClickSliderAt(m_panel->GetSeekBar(), 75));
    ASSERT_TRUE(seeks.WaitFor(1));
    // The slider event carries the value that was clicked.
    EXPECT_EQ(seeks.IntAt(0), 75);
    // Accepts a position from 70 up to 85: the seek lands near the click, not exactly on it.
    ASSERT_TRUE(YieldUntil([&] { return Position() >= 70; }))
        << "at " << Position() << " after a click at " << m_panel->GetSeekBar()->m_curValue;
    EXPECT_LT(Position(), 85);
    EXPECT_NEAR(m_panel->GetSeekBar()->m_curValue, 75, 5);
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_RUNNING);
}

// A tick of the position timer that comes between a click on the bar and the seek it queued
// leaves the thumb where the user put it.
TEST_F(PlayerPanelTest, ATickBeforeTheQueuedSeekDoesNotPutTheThumbBack)
{
    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(WaitForPicture(kRed));
    ASSERT_LT(Position(), 50);
    exSlider* bar = m_panel->GetSeekBar();
    const wxRect thumb = bar->GetThumbRect(75);
    // Press, tick and release are each handled at once through ProcessWindowEvent, so the timer
    // tick runs exactly between them, after the click but before the seek is done.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = thumb.x + thumb.width / 2;
    down.m_y = bar->GetClientSize().y / 2;
    down.SetEventObject(bar);
    bar->ProcessWindowEvent(down);
    wxTimerEvent tick(m_panel->GetTimer());
    m_panel->ProcessWindowEvent(tick);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = down.m_x;
    up.m_y = down.m_y;
    up.SetEventObject(bar);
    bar->ProcessWindowEvent(up);

    ASSERT_TRUE(YieldUntil([&] { return Position() >= 70; })) << "at " << Position();
    // Lets any pending tick run before the thumb is checked again.
    wxYield();
    EXPECT_NEAR(bar->m_curValue, 75, 5);
}

TEST_F(PlayerPanelTest, TheVolumeBarReachesTheRenderer)
{
    IRendererProbe* renderer = Renderer();
    ASSERT_NE(renderer, nullptr);
    // The bar starts at 75, which the renderer receives as 192, three quarters of 256.
    EXPECT_DOUBLE_EQ(m_panel->GetVolumeBar()->m_curValue, 75);
    ASSERT_TRUE(PlayByClick(m_red));
    EXPECT_TRUE(
        renderer->WaitForProbe([](const RendererProbeState& s) { return s.volume == 192; }, 5000));

    exSlider* volume = m_panel->GetVolumeBar();
    // A click at the right edge sets the maximum, 256; the click at x 0 below sets 0.
    ASSERT_TRUE(qvtest::Click(volume, wxPoint(volume->GetClientSize().x - 1, 8)));
    EXPECT_TRUE(YieldUntil([&] { return renderer->GetProbeState().volume == 256; }));

    // Also while paused, so resuming plays at the volume the bar shows.
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_PLAY));
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetPlayerState() == MM_STATE_PAUSED; }));
    ASSERT_TRUE(qvtest::Click(volume, wxPoint(0, 8)));
    EXPECT_TRUE(YieldUntil([&] { return renderer->GetProbeState().volume == 0; }));
}

TEST_F(PlayerPanelTest, StopReturnsToTheStart)
{
    ASSERT_TRUE(PlayByClick(m_red));
    // Waiting until the bar is past 10 makes its return to 0 visible.
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetSeekBar()->m_curValue > 10; }, 15000));
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_STOP));
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetPlayerState() == MM_STATE_STOPPED; }));
    EXPECT_EQ(m_panel->GetSeekBar()->m_curValue, 0);
    EXPECT_EQ(m_panel->GetPlayingItem(), nullptr);
    EXPECT_TRUE(SamePicture(m_panel->GetButton(CPreviewWin::ID_PLAY)->GetBitmapLabel(),
                            LoadResBitmap(GetResPrefix(), "play.png")));
    wxWindow* area = m_panel->GetVideoArea();
    // Redrawn first, so the black check reads the stopped area and not a frame left on the screen.
    ASSERT_TRUE(qvtest::RedrawNow(area));
    EXPECT_EQ(qvtest::PixelAt(area, qvtest::Centre(area)), *wxBLACK);
    EXPECT_TRUE(YieldUntil([&] { return !m_panel->GetButton(CPreviewWin::ID_STOP)->IsEnabled(); }));
    qvtest::KeepScreenshot(m_panel, "player-stopped");

    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(WaitForPicture(kRed));
    // Below 10 after a new play: playback starts over, not from where it was stopped.
    EXPECT_LT(Position(), 10) << "a new playback starts from the beginning";
}

TEST_F(PlayerPanelTest, ASnapshotIsAJpegOfTheFrameSize)
{
    qvtest::TempDir dir("qv-snapshots");
    const fs::path target = dir / "frame.jpg";
    // The file dialog recorder will answer the save request with this path.
    m_fileDialogs.answer.Add(qvtest::Wx(target));
    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(WaitForPicture(kRed));
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_SNAPSHOT));
    ASSERT_TRUE(YieldUntil([&] { return !m_messages.Texts().empty(); }));

    ASSERT_EQ(m_fileDialogs.requests.size(), 1u);
    const FileDialogRequest& request = m_fileDialogs.requests[0];
    EXPECT_TRUE(request.style & wxFD_SAVE);
    EXPECT_EQ(request.message, "Please give the output filename");
    EXPECT_EQ(request.wildcard, "Jpeg files (*.jpg)|*.jpg");
    EXPECT_EQ(request.parent, FrameWindow());
    const std::string name = request.defaultFile.utf8_string();
    // 21 characters: Quorvex_00h00m0, then one digit for the seconds at index 15, which allows
    // only a snapshot in the first ten seconds, then s.jpg.
    EXPECT_TRUE(name.size() == 21 && name.starts_with("Quorvex_00h00m0") &&
                std::isdigit(static_cast<unsigned char>(name[15])) && name.ends_with("s.jpg"))
        << name;

    const auto messages = m_messages.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Picture file '" + qvtest::Wx(target) + "' was saved successfully.");
    EXPECT_EQ(messages[0].caption, "Quorvex");
    EXPECT_FALSE(messages[0].style & wxICON_ERROR);
    // The JPEG has the profile's 160x160 frame size, not the size of the area on the screen.
    EXPECT_EQ(JpegSize(qvtest::ReadBytes(target)), wxSize(kProfileSize, kProfileSize));
}

TEST_F(PlayerPanelTest, AFailedSnapshotLeavesTheExistingFileAndReleasesThePicture)
{
    qvtest::TempDir dir("qv-snapshots");
    const fs::path target = dir / "keep.jpg";
    qvtest::WriteBytes(target, "the user's own picture");
    // The transform writes beside the target and renames; a folder in that place makes the
    // write fail whoever runs the test.
    fs::create_directory(dir / "keep.jpg.part");
    m_fileDialogs.answer.Add(qvtest::Wx(target));
    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(WaitForPicture(kRed));
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_SNAPSHOT));
    ASSERT_TRUE(YieldUntil([&] { return !m_messages.Texts().empty(); }));

    const auto messages = m_messages.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Failed to save picture file '" + qvtest::Wx(target) + "'.");
    EXPECT_TRUE(messages[0].style & wxICON_ERROR);
    EXPECT_EQ(qvtest::ReadBytes(target), "the user's own picture");
    EXPECT_LT(m_panel->GetPlayer().SaveSnapshot(qvtest::Wx(dir / "later.jpg").wc_str()), 0)
        << "the held picture was released";
    EXPECT_FALSE(fs::exists(dir / "later.jpg"));
}

TEST_F(PlayerPanelTest, ACancelledSnapshotWritesNothing)
{
    ASSERT_TRUE(PlayByClick(m_red));
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_SNAPSHOT));
    // No answer is added to the file dialog recorder here, unlike in the snapshot tests above;
    // after its one request no message may appear, and playback keeps running.
    ASSERT_TRUE(YieldUntil([&] { return m_fileDialogs.requests.size() == 1; }));
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_RUNNING);
}

TEST_F(PlayerPanelTest, AFileThatFailsToOpenShowsItsMessageAndThePanelStaysUsable)
{
    qvtest::TempDir dir("qv-broken");
    const fs::path broken = dir / "broken.mkv";
    fs::copy_file(PlayerWorld::Get().green, broken);
    MediaFileInfo record{};
    Probe(broken, record);
    // 4096 bytes of one value replace the clip after it was probed, so the record still looks
    // playable while opening fails.
    qvtest::WriteBytes(broken, std::string(4096, '\x5a')); // spoiled after it was probed

    m_panel->SetSelectedItem(&record);
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_PLAY));
    ASSERT_TRUE(YieldUntil([&] { return !m_messages.Texts().empty(); }));
    EXPECT_EQ(m_messages.Texts()[0], "Can not play '" + broken.string() + "', unsupported format.");
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_STOPPED);
    EXPECT_EQ(m_panel->GetPlayingItem(), nullptr) << "a file that did not open is not kept";

    // Nothing is left selected: play offers nothing, and a press opens nothing.
    m_panel->SetSelectedItem(nullptr);
    // PlayPause returning -1 means there was nothing to play.
    EXPECT_EQ(m_panel->PlayPause(), -1);
    ASSERT_TRUE(PlayByClick(m_red));
    EXPECT_TRUE(WaitForPicture(kRed));
}

TEST_F(PlayerPanelTest, PlayWithoutOutputSettingsIsRefusedWithAMessage)
{
    // GetParameters now returns nullptr, so play must stop with an error message instead of
    // opening the file.
    m_profile.refuse = true;
    m_panel->SetSelectedItem(&m_red);
    ASSERT_TRUE(ClickButton(CPreviewWin::ID_PLAY));
    ASSERT_TRUE(YieldUntil([&] { return !m_messages.Texts().empty(); }));
    const auto messages = m_messages.Messages();
    EXPECT_NE(messages[0].text.Find("no output settings"), wxNOT_FOUND) << messages[0].text;
    EXPECT_TRUE(messages[0].style & wxICON_ERROR);
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_STOPPED);
    EXPECT_EQ(m_panel->GetPlayingItem(), nullptr);

    m_profile.refuse = false;
    // With parameters available again the same row plays, so the refusal left nothing behind.
    ASSERT_TRUE(PlayByClick(m_red));
}

TEST_F(PlayerPanelTest, TheEndOfTheFileResetsThePanel)
{
    // The green clip lasts 1.5 s, so its end comes well within the wait of 15000.
    ASSERT_TRUE(PlayByClick(m_green));
    ASSERT_TRUE(WaitForPicture(kGreen));
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetPlayingItem() == nullptr; }, 15000));
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_STOPPED);
    EXPECT_EQ(m_panel->GetSeekBar()->m_curValue, 0);
    EXPECT_TRUE(SamePicture(m_panel->GetButton(CPreviewWin::ID_PLAY)->GetBitmapLabel(),
                            LoadResBitmap(GetResPrefix(), "play.png")));
    EXPECT_TRUE(m_messages.Texts().empty()) << "the end of a file is no failure";
}

TEST_F(PlayerPanelTest, SwitchingFilesWhilePlayingAppliesNoEventOfTheOldFile)
{
    // The GUI thread's queue held back, so the old file's end waits in it.
    CManualGuiDispatcher held;
    // From here, events posted to the GUI thread wait in held until Pump is called.
    SetGuiDispatcher(&held);
    ASSERT_TRUE(PlayByClick(m_green));
    // The player state is read directly and is already stopped while the green clip's end event
    // still sits in the queue.
    ASSERT_TRUE(YieldUntil([&] { return m_panel->GetPlayerState() == MM_STATE_STOPPED; }, 15000))
        << "the green clip ends by itself";
    ASSERT_TRUE(YieldUntil([&] { return held.Pending() >= 1; }));

    ASSERT_TRUE(PlayByClick(m_red));
    EXPECT_EQ(m_panel->GetPlayingItem(), &m_red);
    // Pumping delivers the old clip's end after red started; red must keep running and stay the
    // playing item.
    held.Pump();
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_RUNNING);
    EXPECT_EQ(m_panel->GetPlayingItem(), &m_red);

    // A report of the old file that reaches the panel only after the new one started.
    m_panel->OnPlayerEvent(nullptr);
    held.Pump();
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_RUNNING);
    EXPECT_EQ(m_panel->GetPlayingItem(), &m_red);
    // The real dispatcher comes back before waiting for a picture, since held delivers events only
    // when pumped.
    SetGuiDispatcher(&m_dispatcher);
    EXPECT_TRUE(WaitForPicture(kRed));
}

TEST_F(PlayerPanelTest, ARemovedRowIsLetGoAndStopsItsPlayback)
{
    ASSERT_TRUE(PlayByClick(m_red));
    m_panel->SetSelectedItem(&m_green);
    // The forgotten row is selected but not playing, so only the selection is cleared.
    m_panel->ForgetItem(&m_green);
    EXPECT_EQ(m_panel->GetSelectedItem(), nullptr);
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_RUNNING) << "another row went";

    // Forgetting the playing row drops it and stops playback.
    m_panel->ForgetItem(&m_red);
    EXPECT_EQ(m_panel->GetPlayingItem(), nullptr);
    EXPECT_EQ(m_panel->GetPlayerState(), MM_STATE_STOPPED);
    EXPECT_EQ(m_panel->PlayPause(), -1) << "nothing left to play";
}

TEST_F(PlayerPanelTest, ADisabledPanelDisablesItsControls)
{
    ASSERT_TRUE(PlayByClick(m_red));
    const auto controlsEnabled = [&]
    {
        // IsThisEnabled reads each control's own flag and ignores its parent's state, so this
        // proves the panel disables and enables every control itself, not only by being a disabled
        // parent.
        return m_panel->GetButton(CPreviewWin::ID_STOP)->IsThisEnabled() &&
               m_panel->GetButton(CPreviewWin::ID_PLAY)->IsThisEnabled() &&
               m_panel->GetButton(CPreviewWin::ID_SNAPSHOT)->IsThisEnabled() &&
               m_panel->GetSeekBar()->IsThisEnabled();
    };
    const auto controlsDisabled = [&]
    {
        return !m_panel->GetButton(CPreviewWin::ID_STOP)->IsThisEnabled() &&
               !m_panel->GetButton(CPreviewWin::ID_PLAY)->IsThisEnabled() &&
               !m_panel->GetButton(CPreviewWin::ID_SNAPSHOT)->IsThisEnabled() &&
               !m_panel->GetSeekBar()->IsThisEnabled();
    };
    ASSERT_TRUE(YieldUntil(controlsEnabled));
    m_panel->Enable(false); // as the main window does while converting
    EXPECT_TRUE(YieldUntil(controlsDisabled));
    m_panel->Enable(true);
    EXPECT_TRUE(YieldUntil(controlsEnabled));
}
} // namespace
