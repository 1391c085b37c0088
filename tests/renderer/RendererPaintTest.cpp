// The renderer drawing into a real X11 window (under Xvfb in the test runs): solid-colour
// pictures read back from the window, a resize filling the new size, and an uncovered
// window getting its picture back while playback is paused.
#include "tests/renderer/RendererHarness.h"
#include "tests/renderer/TestWindow.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

using namespace rendertest;

namespace rendertest
{
// Found by argument-dependent lookup, so failure messages print Rgb values.
std::ostream& operator<<(std::ostream& out, const Rgb& rgb)
{
    return out << "(" << rgb.r << ", " << rgb.g << ", " << rgb.b << ")";
}
} // namespace rendertest

namespace
{
constexpr int kWaitMs = 10000;
// 40000 per frame matches the 25/1 default rate of TestOutputPin::Video.
constexpr int64_t kFrame = 40000;
// The source picture is smaller than most of the windows, so the renderer must scale it to fill
// them.
constexpr int kVideoWidth = 160;
constexpr int kVideoHeight = 120;
// YUV to RGB conversion and scaling round a little.
constexpr int kTolerance = 24;

constexpr Rgb kRedRgb{255, 0, 0};
constexpr Rgb kBlueRgb{0, 0, 255};
constexpr Rgb kGreenRgb{0, 255, 0};
constexpr Rgb kBlackRgb{0, 0, 0};

testing::AssertionResult Near(const Rgb& actual, const Rgb& expected)
{
    // Every channel must be within kTolerance; for example, (240, 10, 5) passes for red, but a red
    // channel of 220, which is 35 off, fails.
    if (std::abs(actual.r - expected.r) <= kTolerance &&
        std::abs(actual.g - expected.g) <= kTolerance &&
        std::abs(actual.b - expected.b) <= kTolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel " << actual << ", expected " << expected;
}

class RendererPaintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skipped test leaves m_filter null, and TearDown then returns at once.
        if (!TestWindow::DisplayAvailable())
            GTEST_SKIP() << "no X display";
        m_filter = RendererFilter();
        m_render = dynamic_cast<IMMRenderFilter*>(m_filter);
        m_probe = dynamic_cast<IRendererProbe*>(m_filter);
        ASSERT_TRUE(m_filter && m_render && m_probe);
        // Pin 0 is the video pin. It is connected before any state change, so each test starts
        // with the type already agreed.
        ASSERT_EQ(m_filter->GetPin(0, &m_videoPin), 0);
        ASSERT_EQ(m_videoOut.Connect(m_videoPin), 0);
    }

    void TearDown() override
    {
        if (!m_filter)
            return;
        EXPECT_EQ(m_filter->Stop(), 0);
        EXPECT_EQ(m_filter->Close(), 0);
        EXPECT_EQ(m_filter->Reset(), 0);
        // The windows go once the renderer has stopped drawing and forgotten them.
        m_render->SetVideoWindow(nullptr);
        m_windows.clear();
    }

    TestWindow& MakeWindow(int width, int height)
    {
        // The windows are held through unique_ptr, so references handed out stay valid as the
        // vector grows.
        m_windows.push_back(std::make_unique<TestWindow>(width, height));
        return *m_windows.back();
    }

    void ShowIn(TestWindow& window, int width, int height)
    {
        // The record is a fixture member, so the pointer given to SetVideoWindow stays valid after
        // ShowIn returns. The size given may differ from the window's real size, which the resize
        // test relies on.
        m_windowRecord = MMVideoWindow{window.Id(), width, height};
        ASSERT_EQ(m_render->SetVideoWindow(&m_windowRecord), 0);
    }

    bool WaitFor(const std::function<bool(const RendererProbeState&)>& condition)
    {
        return m_probe->WaitForProbe(condition, kWaitMs);
    }

    // Corners and middle of the area the picture should cover. The paint waited for may be
    // one counted just before the test cleared the window, so the one after it is given its
    // time to land before the points are judged.
    void ExpectColour(TestWindow& window, int width, int height, const Rgb& colour)
    {
        // Points are inset one pixel from the edges of the area, so edge rounding in scaling does
        // not decide the result.
        const int points[][2] = {{1, 1},
                                 {width - 2, 1},
                                 {1, height - 2},
                                 {width - 2, height - 2},
                                 {width / 2, height / 2}};
        const auto shown = [&]
        {
            for (const auto& point : points)
                if (!Near(window.Pixel(point[0], point[1]), colour))
                    return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        // Polls every 2 ms until all points match or the deadline passes, then checks each point
        // separately so that a failure names it.
        while (!shown() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const auto& point : points)
            EXPECT_TRUE(Near(window.Pixel(point[0], point[1]), colour))
                << "at " << point[0] << "," << point[1];
    }

    IMMFilter* m_filter = nullptr;
    IMMRenderFilter* m_render = nullptr;
    IRendererProbe* m_probe = nullptr;
    IMMPin* m_videoPin = nullptr;
    TestOutputPin m_videoOut = TestOutputPin::Video(kVideoWidth, kVideoHeight);
    MMVideoWindow m_windowRecord{};
    std::vector<std::unique_ptr<TestWindow>> m_windows;
};

TEST_F(RendererPaintTest, SolidColoursReachTheWindowInTheirTurn)
{
    TestWindow& window = MakeWindow(320, 240);
    ShowIn(window, 320, 240);
    ASSERT_EQ(m_filter->Run(), 0);

    Feeder red(m_videoPin, m_render, SolidI420(kVideoWidth, kVideoHeight, kRed), 0, kFrame, 25,
               false);
    red.Join();
    // 24 * kFrame = 960000 is the start of the last red frame; the paint size must be the window's
    // 320x240, not the 160x120 picture.
    ASSERT_TRUE(WaitFor([](const RendererProbeState& s)
                        { return s.lastShownStart >= 24 * kFrame && s.paints > 0; }));
    EXPECT_EQ(m_probe->GetProbeState().paintWidth, 320);
    EXPECT_EQ(m_probe->GetProbeState().paintHeight, 240);
    ExpectColour(window, 320, 240, kRedRgb);

    // Blue continues at 25 * kFrame and ends the stream; its last frame starts at 49 * kFrame =
    // 1960000.
    Feeder blue(m_videoPin, m_render, SolidI420(kVideoWidth, kVideoHeight, kBlue), 25 * kFrame,
                kFrame, 25, true);
    blue.Join();
    ASSERT_TRUE(
        WaitFor([](const RendererProbeState& s) { return s.lastShownStart >= 49 * kFrame; }));
    ExpectColour(window, 320, 240, kBlueRgb);
    for (int result : blue.Results())
        EXPECT_EQ(result, 0);
}

TEST_F(RendererPaintTest, AResizeMakesThePictureFillTheNewSize)
{
    TestWindow& window = MakeWindow(160, 120);
    ShowIn(window, 160, 120);
    // Paused, the first frame is drawn and nothing after it, so every draw below is of it.
    ASSERT_EQ(m_filter->Pause(), 0);
    std::vector<uint8_t> picture = SolidI420(kVideoWidth, kVideoHeight, kRed);
    ASSERT_EQ(Push(m_videoPin, picture, 0, kFrame), 0);
    ASSERT_TRUE(WaitFor([](const RendererProbeState& s) { return s.paints > 0; }));
    ExpectColour(window, 160, 120, kRedRgb);

    // The window grows; uncovered, it gets its picture back at the size it had.
    const int64_t beforeGrowth = m_probe->GetProbeState().paints;
    window.Resize(400, 300);
    window.ClearAndExpose();
    // Waiting for a paint counted after the clear shows that the redraw answers the exposure, not
    // an earlier draw.
    ASSERT_TRUE(WaitFor([&](const RendererProbeState& s) { return s.paints > beforeGrowth; }));
    ExpectColour(window, 160, 120, kRedRgb);
    // This point lies outside the 160x120 area the renderer still knows, so it stays black until
    // ShowIn reports 400x300.
    EXPECT_TRUE(Near(window.Pixel(390, 290), kBlackRgb)) << "not drawn before it is told";

    const int64_t before = m_probe->GetProbeState().paints;
    ShowIn(window, 400, 300);
    // Both conditions are needed, since a paint counted before the new record was taken would
    // still be 160 wide.
    ASSERT_TRUE(WaitFor([&](const RendererProbeState& s)
                        { return s.paints > before && s.paintWidth == 400; }));
    EXPECT_EQ(m_probe->GetProbeState().paintHeight, 300);
    ExpectColour(window, 400, 300, kRedRgb);

    // Told a smaller size, it draws only that much from then on.
    ShowIn(window, 100, 80);
    // The new width must be in use before the clear; otherwise the repaint could still cover
    // 400x300.
    ASSERT_TRUE(WaitFor([&](const RendererProbeState& s) { return s.paintWidth == 100; }));
    const int64_t beforeClear = m_probe->GetProbeState().paints;
    window.ClearAndExpose();
    ASSERT_TRUE(WaitFor([&](const RendererProbeState& s) { return s.paints > beforeClear; }));
    ExpectColour(window, 100, 80, kRedRgb);
    // Only the 100x80 area is drawn after the clear, so this point stays black.
    EXPECT_TRUE(Near(window.Pixel(390, 290), kBlackRgb));
}

TEST_F(RendererPaintTest, AnUncoveredWindowGetsItsPictureBackWhilePaused)
{
    TestWindow& window = MakeWindow(200, 150);
    ShowIn(window, 200, 150);
    ASSERT_EQ(m_filter->Pause(), 0);
    std::vector<uint8_t> picture = SolidI420(kVideoWidth, kVideoHeight, kGreen);
    ASSERT_EQ(Push(m_videoPin, picture, 0, kFrame), 0);
    ASSERT_TRUE(WaitFor([](const RendererProbeState& s) { return s.paints > 0; }));
    ExpectColour(window, 200, 150, kGreenRgb);

    const int64_t before = m_probe->GetProbeState().paints;
    // No new frame is pushed: the paused frame alone must come back after the clear.
    window.ClearAndExpose();
    ASSERT_TRUE(WaitFor([&](const RendererProbeState& s) { return s.paints > before; }));
    ExpectColour(window, 200, 150, kGreenRgb);
}

TEST_F(RendererPaintTest, ANewWindowIsDrawnIntoFromThenOn)
{
    TestWindow& first = MakeWindow(120, 90);
    TestWindow& second = MakeWindow(120, 90);
    ShowIn(first, 120, 90);
    ASSERT_EQ(m_filter->Pause(), 0);
    std::vector<uint8_t> picture = SolidI420(kVideoWidth, kVideoHeight, kBlue);
    ASSERT_EQ(Push(m_videoPin, picture, 0, kFrame), 0);
    ASSERT_TRUE(WaitFor([](const RendererProbeState& s) { return s.paints > 0; }));

    const int64_t before = m_probe->GetProbeState().paints;
    // Handing over the second window makes the renderer draw the held paused frame into it, with
    // no new sample pushed.
    ShowIn(second, 120, 90);
    ASSERT_TRUE(WaitFor([&](const RendererProbeState& s) { return s.paints > before; }));
    ExpectColour(second, 120, 90, kBlueRgb);
}
} // namespace
