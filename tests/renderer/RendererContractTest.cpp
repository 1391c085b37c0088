// The renderer plug-in as the host and an upstream filter see it, without a window: what
// Init offers, its pins and the types they take, the answers of Run, Pause and Stop, the
// volume, the playback position, pacing of the upstream thread, completion, and Stop or
// Seek releasing a Receive that waits. Where a case shows that nothing happens, the clock is
// one the test moves, and the render thread is asked to settle before the check.
#include "engine/PluginManager.h"
#include "tests/plugins/test_renderer/RendererManualClock.h"
#include "tests/renderer/RendererHarness.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace rendertest;

namespace
{
// Upper bound in milliseconds for every wait on the probe or the fake graph; each wait returns as
// soon as its condition holds.
constexpr int kWaitMs = 10000;
// So times here count 1,000,000 per second: 5'000'000 is five seconds and 7'000'000 is seven.
constexpr int64_t kFrame = 40000; // 25 frames per second
constexpr int kVideoWidth = 64;
constexpr int kVideoHeight = 48;
constexpr uint32_t kAudioRate = 8000;

TEST(RendererPluginTest, InitOffersOnlyARenderer)
{
    IMMPlugInInfo* info = PluginInfo();
    ASSERT_NE(info, nullptr);
    // Kinds 0 and 16 lie outside the named filter kinds and must also give null.
    for (int kind : {int(MM_FILTER_SOURCE), int(MM_FILTER_TRANSFORM), int(MM_FILTER_MUXER), 0, 16})
        EXPECT_EQ(info->GetFilter(kind), nullptr) << "kind " << kind;

    IMMFilter* filter = info->GetFilter(MM_FILTER_RENDERER);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(info->GetFilter(MM_FILTER_RENDERER), filter) << "one filter for every job";
    // The renderer must also answer as a seek target, and as none of the other filter roles.
    EXPECT_NE(dynamic_cast<IMMRenderFilter*>(filter), nullptr);
    EXPECT_NE(dynamic_cast<IMMSeek*>(filter), nullptr);
    EXPECT_EQ(dynamic_cast<IMMSourceFilter*>(filter), nullptr);
    EXPECT_EQ(dynamic_cast<IMMTransFilter*>(filter), nullptr);
    EXPECT_EQ(dynamic_cast<IMMMuxerFilter*>(filter), nullptr);
}

TEST(RendererPluginTest, TheHostFindsTheRendererInItsFolder)
{
    // QV_RENDERER_PLUGIN is the path of the built plug-in. The host scans its folder, and the test
    // expects the scan to find exactly this one plug-in there.
    const std::filesystem::path folder = std::filesystem::path(QV_RENDERER_PLUGIN).parent_path();
    CPluginManager manager;
    ASSERT_EQ(manager.LoadPluginConfig(qvtest::Wx(folder)), 0);
    ASSERT_EQ(manager.m_plugins.size(), 1u);
    const CPluginEntry& entry = *manager.m_plugins[0];
    // The host's entry points at the same filter object that the test reaches directly.
    EXPECT_EQ(entry.m_renderFilter, RendererFilter());
    EXPECT_EQ(entry.m_sourceFilter, nullptr);
    EXPECT_EQ(entry.m_transFilter, nullptr);
    manager.UnloadPlugins();
}

class RendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test works on the one shared filter. The probe and manual-clock interfaces let the
        // test read the renderer's state and drive its time.
        m_filter = RendererFilter();
        ASSERT_NE(m_filter, nullptr);
        m_render = dynamic_cast<IMMRenderFilter*>(m_filter);
        m_seek = dynamic_cast<IMMSeek*>(m_filter);
        m_probe = dynamic_cast<IRendererProbe*>(m_filter);
        m_clock = dynamic_cast<IRendererManualClock*>(m_filter);
        ASSERT_TRUE(m_render && m_seek && m_probe && m_clock);
        // Pin 0 is the video input and pin 1 the audio input, as HasAVideoAndAnAudioInputPin
        // checks.
        ASSERT_EQ(m_filter->GetPin(0, &m_videoPin), 0);
        ASSERT_EQ(m_filter->GetPin(1, &m_audioPin), 0);
        // The fake graph receives the renderer's notifications and records each call for the
        // completion tests.
        m_graph = std::make_unique<FakeGraph>(m_render);
    }

    void TearDown() override
    {
        // One filter serves every job, as in the host: leave it closed and reset.
        EXPECT_EQ(m_filter->Stop(), 0);
        EXPECT_EQ(m_filter->Close(), 0);
        EXPECT_EQ(m_filter->Reset(), 0);
        // 256 is the top of the volume range, as VolumeIsKeptWithinItsRange shows. The manual
        // clock is switched off so the next test starts on the real one.
        m_render->SetVolume(256);
        m_clock->UseManualClock(false);
    }

    void Connect(bool video, bool audio)
    {
        if (video)
        {
            // An ASSERT here returns only from Connect, not from the test, so a failed connection
            // also shows up in later checks.
            ASSERT_EQ(m_videoOut.Connect(m_videoPin), 0);
        }
        if (audio)
        {
            ASSERT_EQ(m_audioOut.Connect(m_audioPin), 0);
        }
        m_filter->SetGraph(m_graph.get());
    }

    // Feeders belong to the fixture, so a failed test stops the renderer (in TearDown)
    // before a feeder's thread is joined.
    Feeder& FeedVideo(int64_t first, int count, bool end, Yuv colour = kGreen)
    {
        // Pushes count copies of one solid picture with start times first, first + kFrame and so
        // on. It ends the stream afterwards when end is set.
        m_feeders.push_back(std::make_unique<Feeder>(m_videoPin, m_render,
                                                     SolidI420(kVideoWidth, kVideoHeight, colour),
                                                     first, kFrame, count, end));
        return *m_feeders.back();
    }

    Feeder& FeedAudio(int64_t first, int64_t step, int count, bool end)
    {
        // Each buffer is silence lasting step, mono at kAudioRate, and each buffer starts step
        // after the one before it.
        m_feeders.push_back(std::make_unique<Feeder>(
            m_audioPin, m_render, SilentPcm(kAudioRate, 1, step), first, step, count, end));
        return *m_feeders.back();
    }

    bool WaitForShown(int64_t start)
    {
        // lastShownStart is the start time of the latest frame shown. The lambda captures start by
        // reference, which stays valid for the whole wait.
        return m_probe->WaitForProbe(
            [&](const RendererProbeState& s) { return s.lastShownStart >= start; }, kWaitMs);
    }

    bool WaitForWaitingReceive()
    {
        return m_probe->WaitForProbe(
            [](const RendererProbeState& s) { return s.waitingReceives > 0; }, kWaitMs);
    }

    bool WaitForSamples(int64_t count)
    {
        // samplesTaken counts the samples the renderer has taken from its pins.
        return m_probe->WaitForProbe(
            [&](const RendererProbeState& s) { return s.samplesTaken >= count; }, kWaitMs);
    }

    // Until the render thread has seen everything up to the nudge and waits again.
    bool Settle(uint64_t nudge)
    {
        return m_probe->WaitForProbe(
            [&](const RendererProbeState& s) { return s.settled >= nudge; }, kWaitMs);
    }
    // Takes a fresh nudge from the probe, so it waits for everything done before this call.
    // AdvanceClock also returns a nudge for the same use.
    bool Settle() { return Settle(m_probe->Nudge()); }

    IMMFilter* m_filter = nullptr;
    IMMRenderFilter* m_render = nullptr;
    IMMSeek* m_seek = nullptr;
    IRendererProbe* m_probe = nullptr;
    IRendererManualClock* m_clock = nullptr;
    IMMPin* m_videoPin = nullptr;
    IMMPin* m_audioPin = nullptr;
    std::unique_ptr<FakeGraph> m_graph;
    // Default upstream types: 64 by 48 I420 video and 8 kHz mono audio.
    TestOutputPin m_videoOut = TestOutputPin::Video(kVideoWidth, kVideoHeight);
    TestOutputPin m_audioOut = TestOutputPin::Audio(kAudioRate, 1);
    std::vector<std::unique_ptr<Feeder>> m_feeders;
};

TEST_F(RendererTest, HasAVideoAndAnAudioInputPin)
{
    int count = 0;
    ASSERT_EQ(m_filter->GetPinCount(&count), 0);
    EXPECT_EQ(count, 2);
    const int majors[] = {MM_MAJOR_VIDEO, MM_MAJOR_AUDIO};
    for (int index = 0; index < 2; ++index)
    {
        IMMPin* pin = nullptr;
        ASSERT_EQ(m_filter->GetPin(index, &pin), 0);
        int direction = -1;
        ASSERT_EQ(pin->GetDirection(&direction), 0);
        EXPECT_EQ(direction, MM_PIN_INPUT);
        IMMFilter* owner = nullptr;
        ASSERT_EQ(pin->GetOwner(&owner), 0);
        EXPECT_EQ(owner, m_filter);
        MMMediaType* type = nullptr;
        ASSERT_EQ(pin->GetMediaType(&type), 0);
        EXPECT_EQ(type->majorType, majors[index]);
        // Before any Connect, neither pin is connected, and both take samples through the
        // memory-input interface.
        EXPECT_EQ(pin->IsConnected(), 0);
        EXPECT_NE(dynamic_cast<IMMMemInputPin*>(pin), nullptr);
    }
    // Starting from a non-null pointer shows that a failing GetPin clears its output.
    IMMPin* none = m_videoPin;
    EXPECT_NE(m_filter->GetPin(2, &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(RendererTest, PinsTakeOnlyI420AndSixteenBitPcm)
{
    struct Case
    {
        const char* name;
        bool videoPin;
        bool videoType;
        std::function<void(TestOutputPin&)> change;
        int expected;
    };
    // Each case connects a fresh upstream pin, so a refused type must leave the pin unconnected.
    // 321 by 241 shows that odd sizes are taken. Zero or negative sizes, a width of 100000, a
    // missing format block, tag 3, 8-bit samples and the wrong major type are refused.
    const std::vector<Case> cases = {
        {"I420", true, true, [](TestOutputPin&) {}, 0},
        {"odd-sized I420", true, true,
         [](TestOutputPin& p)
         {
             p.VideoFormat().width = 321;
             p.VideoFormat().height = 241;
         },
         0},
        {"YV12", true, true,
         [](TestOutputPin& p) { p.VideoFormat().compression = MMFourCC('Y', 'V', '1', '2'); }, -1},
        {"no width", true, true, [](TestOutputPin& p) { p.VideoFormat().width = 0; }, -1},
        {"upside-down height", true, true, [](TestOutputPin& p) { p.VideoFormat().height = -48; },
         -1},
        {"absurd width", true, true, [](TestOutputPin& p) { p.VideoFormat().width = 100000; }, -1},
        {"no format block", true, true, [](TestOutputPin& p) { p.Type().format = nullptr; }, -1},
        {"audio on the video pin", true, false, [](TestOutputPin&) {}, -1},
        {"mono 8 kHz", false, false, [](TestOutputPin&) {}, 0},
        {"stereo 48 kHz", false, false,
         [](TestOutputPin& p)
         {
             p.AudioFormat().channels = 2;
             p.AudioFormat().samplesPerSec = 48000;
         },
         0},
        {"8-bit", false, false, [](TestOutputPin& p) { p.AudioFormat().bitsPerSample = 8; }, -1},
        {"float tag", false, false, [](TestOutputPin& p) { p.AudioFormat().formatTag = 3; }, -1},
        {"no channels", false, false, [](TestOutputPin& p) { p.AudioFormat().channels = 0; }, -1},
        {"no rate", false, false, [](TestOutputPin& p) { p.AudioFormat().samplesPerSec = 0; }, -1},
        {"video on the audio pin", false, true, [](TestOutputPin&) {}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestOutputPin out = c.videoType ? TestOutputPin::Video(kVideoWidth, kVideoHeight)
                                        : TestOutputPin::Audio(kAudioRate, 1);
        c.change(out);
        IMMPin* pin = c.videoPin ? m_videoPin : m_audioPin;
        // CheckMediaType and a real connection must agree in every case.
        EXPECT_EQ(pin->CheckMediaType(&out.Type()), c.expected);
        EXPECT_EQ(out.Connect(pin), c.expected);
        EXPECT_EQ(pin->IsConnected(), c.expected == 0 ? 1 : 0);
        // Disconnects so that the next case finds the pin free.
        pin->Disconnect();
    }
    // Null types are refused at both entry points.
    EXPECT_NE(m_videoPin->CheckMediaType(nullptr), 0);
    EXPECT_NE(m_audioPin->ReceiveConnection(nullptr, nullptr), 0);
}

TEST_F(RendererTest, AConnectedPinKeepsItsOwnCopyOfTheType)
{
    // A non-default frame rate is set before connecting, and the upstream type and its format
    // block are changed afterwards. The pin must still report the values it was connected with.
    m_videoOut.Type().frameRateNum = 30000;
    m_videoOut.Type().frameRateDen = 1001;
    ASSERT_EQ(m_videoOut.Connect(m_videoPin), 0);
    m_videoOut.VideoFormat().width = 1;
    m_videoOut.Type().frameRateNum = 1;

    MMMediaType* kept = nullptr;
    ASSERT_EQ(m_videoPin->GetMediaType(&kept), 0);
    EXPECT_NE(kept, &m_videoOut.Type());
    EXPECT_NE(kept->format, m_videoOut.Type().format);
    EXPECT_EQ(kept->frameRateNum, 30000u);
    EXPECT_EQ(kept->frameRateDen, 1001u);
    EXPECT_EQ(static_cast<MMBitmapInfoHeader*>(kept->format)->width, kVideoWidth);

    TestOutputPin second = TestOutputPin::Video(kVideoWidth, kVideoHeight);
    EXPECT_EQ(second.Connect(m_videoPin), -1) << "a connected pin takes no second upstream";

    // Disconnect frees the pin, and the same second upstream is then accepted.
    EXPECT_EQ(m_videoPin->Disconnect(), 0);
    EXPECT_EQ(m_videoPin->IsConnected(), 0);
    EXPECT_EQ(second.Connect(m_videoPin), 0);
}

TEST_F(RendererTest, CloseDisconnectsThePinsForTheNextJob)
{
    Connect(true, true);
    ASSERT_EQ(m_filter->Run(), 0);
    ASSERT_EQ(m_filter->Stop(), 0);
    ASSERT_EQ(m_filter->Close(), 0);
    ASSERT_EQ(m_filter->Reset(), 0);
    EXPECT_EQ(m_videoPin->IsConnected(), 0);
    EXPECT_EQ(m_audioPin->IsConnected(), 0);
    // Preset to the fixture's graph so that a null result shows Reset cleared it.
    IMMGraphManager* graph = m_graph.get();
    ASSERT_EQ(m_filter->GetGraph(&graph), 0);
    EXPECT_EQ(graph, nullptr) << "Reset forgets the graph of the job";

    TestOutputPin video = TestOutputPin::Video(kVideoWidth, kVideoHeight);
    TestOutputPin audio = TestOutputPin::Audio(kAudioRate, 1);
    EXPECT_EQ(video.Connect(m_videoPin), 0);
    EXPECT_EQ(audio.Connect(m_audioPin), 0);
}

// The transitions' answers are the kit's; the renderer's own work is its render thread,
// started when it leaves stopped and gone when Stop (or Close, or Reset) returns.
TEST_F(RendererTest, RunPauseAndStopStartAndEndTheRenderThread)
{
    Connect(true, false);
    struct Step
    {
        const char* name;
        std::function<int()> call;
        int expectedState;
        bool rendering;
    };
    // Pause from stopped also starts the render thread, and Close and Reset end it as Stop does.
    // Each transition answers 0, even when repeated.
    const std::vector<Step> steps = {
        {"Run", [&] { return m_filter->Run(); }, MM_STATE_RUNNING, true},
        {"Run while running", [&] { return m_filter->Run(); }, MM_STATE_RUNNING, true},
        {"Pause", [&] { return m_filter->Pause(); }, MM_STATE_PAUSED, true},
        {"Pause while paused", [&] { return m_filter->Pause(); }, MM_STATE_PAUSED, true},
        {"Run from paused", [&] { return m_filter->Run(); }, MM_STATE_RUNNING, true},
        {"Stop", [&] { return m_filter->Stop(); }, MM_STATE_STOPPED, false},
        {"Stop while stopped", [&] { return m_filter->Stop(); }, MM_STATE_STOPPED, false},
        {"Pause from stopped", [&] { return m_filter->Pause(); }, MM_STATE_PAUSED, true},
        {"Stop from paused", [&] { return m_filter->Stop(); }, MM_STATE_STOPPED, false},
        {"Run before Close", [&] { return m_filter->Run(); }, MM_STATE_RUNNING, true},
        {"Close", [&] { return m_filter->Close(); }, MM_STATE_STOPPED, false},
        {"Close while closed", [&] { return m_filter->Close(); }, MM_STATE_STOPPED, false},
        {"Pause before Reset", [&] { return m_filter->Pause(); }, MM_STATE_PAUSED, true},
        {"Reset", [&] { return m_filter->Reset(); }, MM_STATE_STOPPED, false},
        {"Reset again", [&] { return m_filter->Reset(); }, MM_STATE_STOPPED, false},
    };
    EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.call(), 0);
        EXPECT_EQ(m_filter->GetState(), step.expectedState);
        // rendering tells whether the render thread is alive once the call has returned.
        EXPECT_EQ(m_probe->GetProbeState().rendering, step.rendering);
    }
}

TEST_F(RendererTest, VolumeIsKeptWithinItsRange)
{
    // Pairs of given and kept volume: values are clamped into 0 to 256, and SetVolume answers 0
    // even when it clamps.
    const std::vector<std::pair<int, int>> cases = {
        {192, 192}, {0, 0}, {256, 256}, {-5, 0}, {257, 256}, {100000, 256}, {1, 1},
    };
    for (const auto& [given, kept] : cases)
    {
        SCOPED_TRACE(given);
        EXPECT_EQ(m_render->SetVolume(given), 0);
        EXPECT_EQ(m_probe->GetProbeState().volume, kept);
    }
}

TEST_F(RendererTest, PositionIsUnknownUntilTheFirstSampleWhichSetsTheClock)
{
    Connect(true, false);
    ASSERT_EQ(m_filter->Run(), 0);
    // -1 means no position yet, because no sample has set the clock.
    EXPECT_EQ(m_render->GetCurrentTime(), -1);

    // A source whose range starts later is neither waited for nor skipped.
    std::vector<uint8_t> picture = SolidI420(kVideoWidth, kVideoHeight, kGreen);
    ASSERT_EQ(Push(m_videoPin, picture, 7'000'000, kFrame), 0);
    ASSERT_TRUE(WaitForShown(7'000'000));
    const int64_t position = m_render->GetCurrentTime();
    // The real clock runs here, so the position is bounded from above by a generous five seconds
    // past the sample's start rather than matched exactly.
    EXPECT_GE(position, 7'000'000);
    EXPECT_LT(position, 7'000'000 + 5'000'000);
    EXPECT_EQ(m_probe->GetProbeState().paints, 0) << "nothing is drawn without a window";
}

TEST_F(RendererTest, PositionAdvancesWithTheClockAndStandsStillWhilePaused)
{
    // With the manual clock, time moves only through AdvanceClock, so positions can be matched
    // exactly.
    m_clock->UseManualClock(true);
    Connect(true, false);
    ASSERT_EQ(m_filter->Run(), 0);
    // Thirty frames, from 0 to 29 × kFrame, with no end of stream.
    Feeder& feeder = FeedVideo(0, 30, false);
    ASSERT_TRUE(WaitForSamples(1)) << "the first frame sets the clock";

    // Eight frame durations from 0 reach the frame at 8 × kFrame, which is 320000.
    m_clock->AdvanceClock(8 * kFrame);
    ASSERT_TRUE(WaitForShown(8 * kFrame));
    EXPECT_EQ(m_render->GetCurrentTime(), 8 * kFrame);
    m_clock->AdvanceClock(8 * kFrame);
    ASSERT_TRUE(WaitForShown(16 * kFrame));
    EXPECT_EQ(m_render->GetCurrentTime(), 16 * kFrame);

    ASSERT_EQ(m_filter->Pause(), 0);
    const int64_t paused = m_render->GetCurrentTime();
    // 300000 is seven and a half frames. Settle waits until the render thread has seen that
    // advance, so the unchanged position and shown frame are not the result of a race.
    ASSERT_TRUE(Settle(m_clock->AdvanceClock(300000)));
    EXPECT_EQ(m_render->GetCurrentTime(), paused);
    EXPECT_EQ(m_probe->GetProbeState().lastShownStart, 16 * kFrame)
        << "no frame beyond the paused clock is shown";

    ASSERT_EQ(m_filter->Run(), 0);
    // 16 + 13 reaches the last frame, at 29 × kFrame.
    m_clock->AdvanceClock(13 * kFrame);
    ASSERT_TRUE(WaitForShown(29 * kFrame));
    EXPECT_EQ(m_render->GetCurrentTime(), 29 * kFrame);
    // Every Receive of the feeder must have been accepted.
    feeder.Join();
    for (int result : feeder.Results())
        EXPECT_EQ(result, 0);
}

TEST_F(RendererTest, SeekSetsTheClock)
{
    m_clock->UseManualClock(true);
    Connect(true, false);
    ASSERT_EQ(m_filter->Pause(), 0);
    // Seek takes effect at once while paused; no sample is needed to set the position.
    ASSERT_EQ(m_seek->Seek(5'000'000), 0);
    EXPECT_EQ(m_render->GetCurrentTime(), 5'000'000);

    ASSERT_EQ(m_filter->Run(), 0);
    m_clock->AdvanceClock(250'000);
    EXPECT_EQ(m_render->GetCurrentTime(), 5'250'000) << "running, the clock goes on from there";

    // A seek while running moves the position there directly. A negative target is refused and
    // leaves the position unchanged.
    ASSERT_EQ(m_seek->Seek(1'000'000), 0);
    EXPECT_EQ(m_render->GetCurrentTime(), 1'000'000);
    EXPECT_NE(m_seek->Seek(-1), 0);
    EXPECT_EQ(m_render->GetCurrentTime(), 1'000'000);

    // A seek made while stopped is where the next run starts.
    ASSERT_EQ(m_filter->Stop(), 0);
    ASSERT_EQ(m_seek->Seek(3'000'000), 0);
    ASSERT_EQ(m_filter->Pause(), 0);
    EXPECT_EQ(m_render->GetCurrentTime(), 3'000'000);
}

TEST_F(RendererTest, RefusesSamplesItCannotTake)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::function<int()> push;
    };
    std::vector<uint8_t> picture = SolidI420(kVideoWidth, kVideoHeight, kGreen);
    // One byte shorter than a whole 64 by 48 I420 picture.
    std::vector<uint8_t> shortPicture(picture.size() - 1);
    std::vector<uint8_t> empty;
    std::vector<uint8_t> pcm = SilentPcm(kAudioRate, 1, kFrame);
    // Each case prepares its own state and expects the push itself to be refused with -1.
    const std::vector<Case> cases = {
        {"stopped", [&] { Connect(true, false); },
         [&] { return Push(m_videoPin, picture, 0, kFrame); }},
        {"unconnected pin",
         [&]
         {
             Connect(true, false);
             m_filter->Run();
         },
         [&] { return Push(m_audioPin, pcm, 0, kFrame); }},
        {"short picture",
         [&]
         {
             Connect(true, false);
             m_filter->Run();
         },
         [&] { return Push(m_videoPin, shortPicture, 0, kFrame); }},
        {"no data",
         [&]
         {
             Connect(false, true);
             m_filter->Run();
         },
         [&] { return Push(m_audioPin, empty, 0, kFrame); }},
        {"after the end",
         [&]
         {
             Connect(false, true);
             m_filter->Run();
             // The test ends the audio stream itself, so the push that follows meets an input that
             // has ended.
             ASSERT_EQ(m_audioPin->EndOfStream(), 0);
             EXPECT_EQ(m_audioPin->EndOfStream(), -1) << "a stream ends once";
         },
         [&] { return Push(m_audioPin, pcm, 0, kFrame); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_EQ(c.push(), -1);
        // A full stop, close and reset, with the test's own output pins disconnected, so the next
        // case can connect again.
        m_filter->Stop();
        m_filter->Close();
        m_filter->Reset();
        m_videoOut.Disconnect();
        m_audioOut.Disconnect();
    }
}

TEST_F(RendererTest, ReceiveHoldsTheUpstreamThreadToTheClock)
{
    // The real clock runs here, so the checks are lower bounds on how far it had moved when each
    // Receive returned.
    Connect(true, true);
    ASSERT_EQ(m_filter->Run(), 0);
    const int frames = 30;
    const int buffers = 100;
    // 100 buffers of 20000 cover two seconds of audio.
    const int64_t buffer = 20000;
    Feeder& video = FeedVideo(0, frames, true);
    Feeder& audio = FeedAudio(0, buffer, buffers, true);
    video.Join();
    audio.Join();

    // A video Receive returns once its frame is queued, and the queue holds a few frames:
    // the clock has reached the frame that many places earlier.
    const int64_t videoLead = int64_t(kRendererMaxQueuedFrames) * kFrame;
    for (int i = 0; i < frames; ++i)
    {
        EXPECT_EQ(video.Results()[size_t(i)], 0);
        EXPECT_GE(video.PositionsAfter()[size_t(i)], i * kFrame - videoLead) << "frame " << i;
    }
    // Audio is let through a fixed lead ahead of its time and no earlier.
    for (int i = 0; i < buffers; ++i)
    {
        EXPECT_EQ(audio.Results()[size_t(i)], 0);
        EXPECT_GE(audio.PositionsAfter()[size_t(i)], i * buffer - kRendererAudioLead)
            << "buffer " << i;
    }
}

struct CompletionCase
{
    const char* name;
    bool video;
    bool audio;
};

// Lets gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const CompletionCase& c, std::ostream* out)
{
    *out << c.name;
}

class RendererCompletionTest : public RendererTest,
                               public testing::WithParamInterface<CompletionCase>
{
};

TEST_P(RendererCompletionTest, NotifiesOnceAfterEveryConnectedInputEnded)
{
    const CompletionCase& c = GetParam();
    m_clock->UseManualClock(true);
    Connect(c.video, c.audio);
    ASSERT_EQ(m_filter->Run(), 0);
    Feeder* video = c.video ? &FeedVideo(0, 10, true) : nullptr;       // ends at 400 ms
    Feeder* audio = c.audio ? &FeedAudio(0, 50000, 6, true) : nullptr; // ends at 300 ms
    // Completion comes at the end of whichever stream ends last: 10 × kFrame for video when it is
    // connected, otherwise 6 × 50000 for audio.
    const int64_t lastEnd = c.video ? 10 * kFrame : 300000;
    ASSERT_TRUE(WaitForSamples(1)) << "the first sample sets the clock";

    // One unit short of the end, with the render thread settled, the renderer must not complete;
    // the single extra unit must make it complete.
    ASSERT_TRUE(Settle(m_clock->AdvanceClock(lastEnd - 1)));
    EXPECT_TRUE(m_graph->Calls().empty()) << "not before the last sample's end";
    m_clock->AdvanceClock(1);
    ASSERT_TRUE(m_graph->WaitForCalls(1, kWaitMs));
    for (Feeder* feeder : {video, audio})
    {
        if (!feeder)
            continue;
        feeder->Join();
        EXPECT_EQ(feeder->EndOfStreamResult(), 0);
    }
    // The one call comes from a thread that is neither the test's nor a feeder's, and it carries
    // the end position.
    const FakeGraph::Call call = m_graph->Calls().front();
    EXPECT_EQ(call.kind, MM_FILTER_RENDERER);
    EXPECT_EQ(call.code, MM_NOTIFY_COMPLETE);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    for (Feeder* feeder : {video, audio})
    {
        if (feeder)
        {
            EXPECT_NE(call.thread, feeder->ThreadId()) << "the renderer's own thread notifies";
        }
    }
    EXPECT_EQ(call.position, lastEnd);

    // Playback has ended: the position stays where it ended and nothing more is said.
    ASSERT_TRUE(Settle(m_clock->AdvanceClock(200000)));
    EXPECT_EQ(m_render->GetCurrentTime(), lastEnd);
    EXPECT_EQ(m_graph->Calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RendererCompletionTest,
                         testing::Values(CompletionCase{"video", true, false},
                                         CompletionCase{"audio", false, true},
                                         CompletionCase{"both", true, true}));

TEST_F(RendererTest, DoesNotCompleteWhileAnInputIsStillOpen)
{
    m_clock->UseManualClock(true);
    Connect(true, true);
    ASSERT_EQ(m_filter->Run(), 0);
    // Video ends after five frames, at 200000. The audio feeder sends four buffers, up to 200000,
    // and never ends its stream.
    Feeder& video = FeedVideo(0, 5, true);
    FeedAudio(0, 50000, 4, false).Join();
    m_clock->AdvanceClock(600000); // well past the end of both streams
    video.Join();
    ASSERT_TRUE(WaitForShown(4 * kFrame));
    // Once the last frame is shown and the render thread has settled, the open audio input still
    // holds completion back.
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m_graph->Calls().empty());

    // Ending audio now, with the clock past both ends, is enough for completion.
    ASSERT_EQ(m_audioPin->EndOfStream(), 0);
    ASSERT_TRUE(m_graph->WaitForCalls(1, kWaitMs));
    EXPECT_EQ(m_graph->Calls().front().code, MM_NOTIFY_COMPLETE);
}

TEST_F(RendererTest, NoCompletionAfterStop)
{
    m_clock->UseManualClock(true);
    Connect(false, true);
    ASSERT_EQ(m_filter->Run(), 0);
    // The two buffers end at 100000, but the manual clock is never moved, so the end is not
    // reached before Stop.
    FeedAudio(0, 50000, 2, true).Join();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m_graph->Calls().empty()) << "the clock has not reached the end";
    ASSERT_EQ(m_filter->Stop(), 0);
    EXPECT_FALSE(m_probe->GetProbeState().rendering) << "Stop returns once its thread has gone";
    // With the render thread gone, moving the clock past the end sets off nothing.
    m_clock->AdvanceClock(1'000'000);
    EXPECT_TRUE(m_graph->Calls().empty()) << "a stopped renderer says nothing more";
}

// A graph may stop its chain inside the renderer's Notify, on the render thread, which
// cannot wait for itself there; the next Run waits for it and starts a new one.
TEST_F(RendererTest, RunsAgainAfterAStopMadeOnTheRenderThread)
{
    m_clock->UseManualClock(true);
    Connect(true, false);
    // Starts at 1 so that a 0 shows the Stop made inside Notify ran and succeeded.
    std::atomic<int> stopResult{1};
    m_graph->OnNotify([&] { stopResult = m_filter->Stop(); });
    ASSERT_EQ(m_filter->Run(), 0);
    // One frame with end of stream: the picture at 0 is shown, and moving the clock one frame
    // reaches its end and completes.
    FeedVideo(0, 1, true).Join();
    ASSERT_TRUE(WaitForShown(0));
    m_clock->AdvanceClock(kFrame);
    ASSERT_TRUE(m_graph->WaitForCalls(1, kWaitMs));
    EXPECT_EQ(stopResult.load(), 0);
    EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);

    ASSERT_EQ(m_filter->Run(), 0);
    EXPECT_EQ(m_filter->GetState(), MM_STATE_RUNNING);
    // No end of stream this time, so only the showing of the picture is checked.
    FeedVideo(0, 1, false).Join();
    EXPECT_TRUE(WaitForShown(0)) << "a render thread of the new run shows the picture";
}

struct BlockedCase
{
    const char* name;
    bool video;
    bool paused;
};

void PrintTo(const BlockedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RendererBlockedReceiveTest : public RendererTest,
                                   public testing::WithParamInterface<BlockedCase>
{
protected:
    // Leaves one Receive waiting on another thread; its result comes through m_blocked,
    // which outlives TearDown's Stop.
    void BlockAReceive()
    {
        const BlockedCase& c = GetParam();
        if (c.video)
        {
            // The data lives in the fixture because the asynchronous push reads it through this
            // from another thread.
            m_data = SolidI420(kVideoWidth, kVideoHeight, kGreen);
            // The first frame sets the clock; three far-off frames fill the queue.
            EXPECT_EQ(Push(m_videoPin, m_data, 0, kFrame), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Push(m_videoPin, m_data, 60'000'000 + i * kFrame, kFrame), 0);
        }
        else
        {
            m_data = SilentPcm(kAudioRate, 1, kFrame);
            EXPECT_EQ(Push(m_audioPin, m_data, 0, kFrame), 0);
        }
        // Pushed from another thread at 61 seconds, beyond everything queued, so this Receive must
        // wait; the test then waits until the probe counts it.
        IMMPin* pin = c.video ? m_videoPin : m_audioPin;
        m_blocked = std::async(std::launch::async,
                               [this, pin] { return Push(pin, m_data, 61'000'000, kFrame); });
        EXPECT_TRUE(WaitForWaitingReceive());
    }

    std::vector<uint8_t> m_data;
    // A future from std::async waits for its task when destroyed. That happens after TearDown's
    // Stop has released the waiting Receive.
    std::future<int> m_blocked;
};

TEST_P(RendererBlockedReceiveTest, StopReleasesIt)
{
    Connect(true, true);
    // Paused or running, depending on the case; in both, Stop must release the waiting Receive.
    ASSERT_EQ(GetParam().paused ? m_filter->Pause() : m_filter->Run(), 0);
    BlockAReceive();

    ASSERT_EQ(m_filter->Stop(), 0);
    ASSERT_EQ(m_blocked.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    EXPECT_EQ(m_blocked.get(), -1) << "the sample was not taken";
    EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);
    // No Receive is left waiting once Stop has returned.
    EXPECT_EQ(m_probe->GetProbeState().waitingReceives, 0);
}

TEST_P(RendererBlockedReceiveTest, SeekReleasesItAndTheNewPositionPlays)
{
    Connect(true, true);
    ASSERT_EQ(GetParam().paused ? m_filter->Pause() : m_filter->Run(), 0);
    BlockAReceive();

    ASSERT_EQ(m_seek->Seek(30'000'000), 0);
    ASSERT_EQ(m_blocked.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    EXPECT_EQ(m_blocked.get(), 0) << "dropped as the seek asked, not refused";

    if (GetParam().video)
    {
        // A leftover from before the seek, far beyond it, is dropped rather than waited for.
        EXPECT_EQ(Push(m_videoPin, m_data, 61'000'000 + 4 * kFrame, kFrame), 0);
        // After the dropped leftover, a frame at the seek target becomes the latest one shown.
        EXPECT_EQ(Push(m_videoPin, m_data, 30'000'000, kFrame), 0);
        ASSERT_TRUE(WaitForShown(30'000'000));
        EXPECT_EQ(m_probe->GetProbeState().lastShownStart, 30'000'000);
    }
    else
    {
        // For audio, the only checks are that a buffer at the target is accepted and that the
        // position is at or past it.
        EXPECT_EQ(Push(m_audioPin, m_data, 30'000'000, kFrame), 0);
    }
    EXPECT_GE(m_render->GetCurrentTime(), 30'000'000);
}

// Each stream is tried with the filter running and with it paused.
INSTANTIATE_TEST_SUITE_P(Streams, RendererBlockedReceiveTest,
                         testing::Values(BlockedCase{"video", true, false},
                                         BlockedCase{"audio", false, false},
                                         BlockedCase{"video_paused", true, true},
                                         BlockedCase{"audio_paused", false, true}));
} // namespace
