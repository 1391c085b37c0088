// The renderer's sound: with a sound device (ALSA's null device, or its file device, which
// keeps what it is given) the renderer opens it on its sound thread, writes every buffer to it
// with the volume applied and keeps time by it; where no device opens it keeps time by its
// clock alone. Either way a clip plays to its end. With a device of the test's own, which
// plays only as much as the test says, and a clock moved by hand, the position and the sound
// handed over follow what the device has played.
#include "plugins/renderer/SoundOutput.h"
#include "tests/plugins/test_renderer/RendererManualClock.h"
#include "tests/plugins/test_renderer/RendererSoundStandIn.h"
#include "tests/renderer/RendererHarness.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

using namespace rendertest;

namespace
{
constexpr int kWaitMs = 20000;
constexpr uint32_t kRate = 48000;
constexpr uint16_t kChannels = 2;
constexpr int64_t kBuffer = 20000; // microseconds of sound per sample
constexpr int kBuffers = 125;      // 2.5 s
constexpr int64_t kClip = kBuffer * kBuffers;
constexpr int64_t kFramesPerBuffer = kRate * kBuffer / 1000000;

// A buffer of one value on every sample, so that what reaches a device can be checked.
std::vector<uint8_t> ConstantPcm(int16_t value)
{
    std::vector<int16_t> samples(size_t(kFramesPerBuffer) * kChannels, value);
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// A sound device that takes whatever it is given at once and has played only as much as the
// test says (or, once told to keep up, all of it): the renderer learns how far behind it is
// from Delay, as from a real device.
class TestDevice
{
public:
    static constexpr int64_t kBufferTime = 100000;
    static constexpr int64_t kAll = INT64_MAX;

    // What the device has played, in microseconds from the start of the run; kAll for
    // everything it was given.
    void SetPlayed(int64_t microseconds)
    {
        std::lock_guard lock(m_mutex);
        m_played = microseconds;
    }
    int64_t WrittenFrames() const
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    int Opens() const
    {
        std::lock_guard lock(m_mutex);
        return m_opens;
    }

    class Output : public ISoundOutput
    {
    public:
        explicit Output(std::shared_ptr<TestDevice> device) : m_device(std::move(device)) {}

        bool Open(const std::string&, int channels, int rate) override
        {
            std::lock_guard lock(m_device->m_mutex);
            ++m_device->m_opens;
            m_rate = rate;
            m_open = channels > 0 && rate > 0;
            return m_open;
        }
        void Close() override { m_open = false; }
        bool IsOpen() const override { return m_open; }
        int64_t BufferTime() const override { return kBufferTime; }
        bool Write(const int16_t*, int frames) override
        {
            std::lock_guard lock(m_device->m_mutex);
            m_device->m_written += frames;
            return true;
        }
        int64_t Delay() override
        {
            std::lock_guard lock(m_device->m_mutex);
            const int64_t played =
                m_device->m_played == kAll
                    ? m_device->m_written
                    : std::min(m_device->m_written, m_device->m_played * m_rate / 1000000);
            return (m_device->m_written - std::max(played, m_device->m_dropped)) * 1000000 / m_rate;
        }
        void Drop() override
        {
            std::lock_guard lock(m_device->m_mutex);
            m_device->m_dropped = m_device->m_written;
        }

    private:
        std::shared_ptr<TestDevice> m_device;
        int m_rate = 0;
        bool m_open = false;
    };

private:
    mutable std::mutex m_mutex;
    int m_opens = 0;
    int64_t m_written = 0; // frames
    int64_t m_dropped = 0; // frames written before the last Drop
    int64_t m_played = 0;  // microseconds, or kAll
};

class RendererSoundTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_filter = RendererFilter();
        m_render = dynamic_cast<IMMRenderFilter*>(m_filter);
        m_probe = dynamic_cast<IRendererProbe*>(m_filter);
        m_clock = dynamic_cast<IRendererManualClock*>(m_filter);
        m_soundStandIn = dynamic_cast<IRendererSoundStandIn*>(m_filter);
        ASSERT_TRUE(m_filter && m_render && m_probe && m_clock && m_soundStandIn);
        ASSERT_EQ(m_filter->GetPin(1, &m_audioPin), 0);
        ASSERT_EQ(m_audioOut.Connect(m_audioPin), 0);
        m_graph = std::make_unique<FakeGraph>(m_render);
        m_filter->SetGraph(m_graph.get());
    }

    void TearDown() override
    {
        EXPECT_EQ(m_filter->Stop(), 0);
        EXPECT_EQ(m_filter->Close(), 0);
        EXPECT_EQ(m_filter->Reset(), 0);
        m_render->SetVolume(256);
        m_clock->UseManualClock(false);
        ::setenv("QV_RENDERER_SOUND_DEVICE", "none", 1);
    }

    // Plays the clip from Run to the renderer's completion.
    void Play(const std::string& device, int16_t value)
    {
        ::setenv("QV_RENDERER_SOUND_DEVICE", device.c_str(), 1);
        EXPECT_EQ(m_filter->Run(), 0);
        Feeder feeder(m_audioPin, m_render, ConstantPcm(value), 0, kBuffer, kBuffers, true);
        EXPECT_TRUE(m_graph->WaitForCalls(1, kWaitMs)) << "playback did not end";
        feeder.Join();
        for (int result : feeder.Results())
            EXPECT_EQ(result, 0);
        EXPECT_EQ(feeder.EndOfStreamResult(), 0);
    }

    IMMFilter* m_filter = nullptr;
    IMMRenderFilter* m_render = nullptr;
    IRendererProbe* m_probe = nullptr;
    IRendererManualClock* m_clock = nullptr;
    IRendererSoundStandIn* m_soundStandIn = nullptr;
    IMMPin* m_audioPin = nullptr;
    TestOutputPin m_audioOut = TestOutputPin::Audio(kRate, kChannels);
    std::unique_ptr<FakeGraph> m_graph;
};

struct DeviceCase
{
    const char* name;
    const char* device;
    bool opens;
};

void PrintTo(const DeviceCase& c, std::ostream* out)
{
    *out << c.name;
}

class RendererSoundDeviceTest : public RendererSoundTest,
                                public testing::WithParamInterface<DeviceCase>
{
};

// How long playback takes is the clock's and the device's pacing, which the tests with a
// device of their own and a clock moved by hand check without timing anything.
TEST_P(RendererSoundDeviceTest, PlaysTheWholeClipToItsEnd)
{
    const DeviceCase& c = GetParam();
    Play(c.device, 1000);

    const RendererProbeState state = m_probe->GetProbeState();
    EXPECT_EQ(state.soundOpen, c.opens);
    EXPECT_EQ(state.soundFrames, c.opens ? kFramesPerBuffer * kBuffers : 0)
        << "every buffer goes to an open device, none without one";
    const FakeGraph::Call call = m_graph->Calls().front();
    EXPECT_EQ(call.code, MM_NOTIFY_COMPLETE);
    EXPECT_GE(call.position, kClip) << "completion at the end of the sound, not before";
    EXPECT_LE(call.position, kClip * 105 / 100);
}

// With the clock moved by hand a buffer at a time, the position follows the clock exactly
// whether or not a device plays, and the clip ends when the clock reaches its end, not before.
TEST_P(RendererSoundDeviceTest, KeepsToTheClock)
{
    const DeviceCase& c = GetParam();
    ::setenv("QV_RENDERER_SOUND_DEVICE", c.device, 1);
    m_clock->UseManualClock(true);
    // 800 ms, all within the renderer's audio lead of the start: every Receive returns at once.
    constexpr int kClipBuffers = 40;
    ASSERT_EQ(m_filter->Run(), 0);
    std::vector<uint8_t> pcm = ConstantPcm(1000);
    for (int i = 0; i < kClipBuffers; ++i)
        ASSERT_EQ(Push(m_audioPin, pcm, i * kBuffer, kBuffer), 0);
    ASSERT_EQ(m_audioPin->EndOfStream(), 0);
    if (c.opens)
    {
        ASSERT_TRUE(m_probe->WaitForProbe([](const RendererProbeState& s) { return s.soundOpen; },
                                          kWaitMs));
    }
    const auto settle = [&](uint64_t nudge)
    {
        return m_probe->WaitForProbe(
            [&](const RendererProbeState& s)
            { return s.settled >= nudge && (!c.opens || s.soundSettled >= nudge); },
            kWaitMs);
    };

    for (int step = 1; step < kClipBuffers; ++step)
    {
        ASSERT_TRUE(settle(m_clock->AdvanceClock(kBuffer)));
        ASSERT_EQ(m_render->GetCurrentTime(), step * kBuffer);
        ASSERT_TRUE(m_graph->Calls().empty()) << "ended at " << step * kBuffer;
    }
    m_clock->AdvanceClock(kBuffer);
    ASSERT_TRUE(m_graph->WaitForCalls(1, kWaitMs));
    EXPECT_EQ(m_graph->Calls().front().position, kClipBuffers * kBuffer);
    const RendererProbeState state = m_probe->GetProbeState();
    EXPECT_EQ(state.soundOpen, c.opens);
    EXPECT_EQ(state.soundFrames, c.opens ? kFramesPerBuffer * kClipBuffers : 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, RendererSoundDeviceTest,
                         testing::Values(DeviceCase{"null_device", "null", true},
                                         DeviceCase{"no_device", "qv-no-such-device", false},
                                         DeviceCase{"none", "none", false}));

TEST_F(RendererSoundTest, TheDeviceGetsTheSoundWithTheVolumeApplied)
{
    qvtest::TempDir dir("qv-renderer-sound");
    const std::filesystem::path file = dir.Path() / "played.raw";
    m_render->SetVolume(64);
    Play("file:'" + file.string() + "',raw", 10000);
    ASSERT_TRUE(m_probe->GetProbeState().soundOpen);
    ASSERT_EQ(m_filter->Stop(), 0) << "the device is closed with the run";

    const std::string bytes = qvtest::ReadBytes(file);
    ASSERT_EQ(int64_t(bytes.size()), kFramesPerBuffer * kBuffers * kChannels * 2);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    size_t wrong = 0;
    for (int16_t sample : samples)
        wrong += sample != 2500 ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << "10000 at volume 64 of 256 is 2500, first sample " << samples[0];
}
// The source hears of a seek after the renderer and still delivers a little sound from the
// old position; none of it reaches the device, and the clock, which keeps time by the sound
// played, stays at the new position.
TEST_F(RendererSoundTest, SoundFromBeforeASeekIsNeitherPlayedNorMovesTheClock)
{
    auto* seek = dynamic_cast<IMMSeek*>(m_filter);
    ASSERT_NE(seek, nullptr);
    ::setenv("QV_RENDERER_SOUND_DEVICE", "null", 1);
    ASSERT_EQ(m_filter->Run(), 0);
    std::vector<uint8_t> pcm = ConstantPcm(1000);
    constexpr int kPlayed = 10;
    constexpr int kLeftovers = 5;
    for (int i = 0; i < kPlayed; ++i)
        ASSERT_EQ(Push(m_audioPin, pcm, i * kBuffer, kBuffer), 0);
    ASSERT_TRUE(m_probe->WaitForProbe([](const RendererProbeState& state)
                                      { return state.soundFrames >= kPlayed * kFramesPerBuffer; },
                                      kWaitMs));
    ASSERT_TRUE(m_probe->GetProbeState().soundOpen);

    constexpr int64_t kTarget = 30'000'000;
    ASSERT_EQ(seek->Seek(kTarget), 0);
    for (int i = kPlayed; i < kPlayed + kLeftovers; ++i)
        EXPECT_EQ(Push(m_audioPin, pcm, i * kBuffer, kBuffer), 0) << "dropped, not refused";
    EXPECT_EQ(m_probe->GetProbeState().samplesTaken, int64_t(kPlayed));
    for (int i = 0; i < kLeftovers; ++i)
        ASSERT_EQ(Push(m_audioPin, pcm, kTarget + i * kBuffer, kBuffer), 0);
    ASSERT_TRUE(m_probe->WaitForProbe(
        [](const RendererProbeState& state)
        { return state.soundFrames >= (kPlayed + kLeftovers) * kFramesPerBuffer; },
        kWaitMs));

    const RendererProbeState state = m_probe->GetProbeState();
    EXPECT_EQ(state.samplesTaken, int64_t(kPlayed + kLeftovers));
    EXPECT_EQ(state.soundFrames, (kPlayed + kLeftovers) * kFramesPerBuffer)
        << "only the sound from the new position was played after the seek";
    // The clock shows what has been heard: the new position, less at most what the device
    // holds (100 ms) and a buffer.
    EXPECT_GE(m_render->GetCurrentTime(), kTarget - 100'000 - kBuffer);
}

class RendererSoundPacingTest : public RendererSoundTest
{
protected:
    void SetUp() override
    {
        RendererSoundTest::SetUp();
        m_clock->UseManualClock(true);
        m_soundStandIn->UseSoundOutput(
            [device = m_device] { return std::make_unique<TestDevice::Output>(device); });
    }

    void TearDown() override
    {
        RendererSoundTest::TearDown();
        m_soundStandIn->UseSoundOutput({});
    }

    // Until both of the renderer's threads have seen everything up to the nudge and found
    // nothing more to do.
    bool Settle(uint64_t nudge)
    {
        return m_probe->WaitForProbe([&](const RendererProbeState& s)
                                     { return s.settled >= nudge && s.soundSettled >= nudge; },
                                     kWaitMs);
    }

    std::shared_ptr<TestDevice> m_device = std::make_shared<TestDevice>();
};

struct PacingStep
{
    const char* what;
    int64_t played;   // what the device has played when the clock moves
    int64_t advance;  // how far the clock moves
    int64_t position; // where playback stands then
    int buffers;      // buffers handed to the device by then
};

// The renderer hands the device a buffer once the clock is within the device's buffer time of
// it, and never shows more than the device has played: a device that lags holds the position
// (and so the sound handed over) back, and one that keeps up lets it follow the clock.
TEST_F(RendererSoundPacingTest, PlaybackFollowsWhatTheDeviceHasPlayed)
{
    // 800 ms: every buffer is within the renderer's audio lead of the start, so each Receive
    // returns at once and the whole clip waits in the renderer before the clock moves.
    constexpr int kClipBuffers = 40;
    constexpr int64_t kClipEnd = kClipBuffers * kBuffer;
    static_assert(kClipEnd <= kRendererAudioLead);
    constexpr int64_t kAll = TestDevice::kAll;
    const std::vector<PacingStep> steps = {
        {"at the start, a buffer time ahead", 0, 0, 0, 6},
        {"the device has played nothing", 0, 500000, 0, 7},
        {"it plays at half the clock's speed", 100000, 200000, 100000, 11},
        {"still at half speed", 200000, 200000, 200000, 16},
        {"it has caught up and keeps up", kAll, 100000, 300000, 21},
        {"keeping up", kAll, 100000, 400000, 26},
        {"keeping up", kAll, 100000, 500000, 31},
        {"keeping up", kAll, 100000, 600000, 36},
        {"keeping up, the last buffer handed over", kAll, 100000, 700000, kClipBuffers},
    };

    ASSERT_EQ(m_filter->Run(), 0);
    std::vector<uint8_t> pcm = ConstantPcm(1000);
    for (int i = 0; i < kClipBuffers; ++i)
        ASSERT_EQ(Push(m_audioPin, pcm, i * kBuffer, kBuffer), 0);
    ASSERT_EQ(m_audioPin->EndOfStream(), 0);

    for (const PacingStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        m_device->SetPlayed(step.played);
        ASSERT_TRUE(Settle(m_clock->AdvanceClock(step.advance)));
        const RendererProbeState state = m_probe->GetProbeState();
        ASSERT_TRUE(state.soundOpen);
        EXPECT_EQ(m_render->GetCurrentTime(), step.position);
        EXPECT_EQ(state.soundFrames, step.buffers * kFramesPerBuffer);
        EXPECT_EQ(m_device->WrittenFrames(), step.buffers * kFramesPerBuffer);
        EXPECT_TRUE(m_graph->Calls().empty()) << "not complete before the clip's end";
    }

    // Once the device has played it all and the clock reaches the end, the clip is complete.
    m_clock->AdvanceClock(kClipEnd - steps.back().position);
    ASSERT_TRUE(m_graph->WaitForCalls(1, kWaitMs));
    EXPECT_EQ(m_graph->Calls().front().code, MM_NOTIFY_COMPLETE);
    EXPECT_EQ(m_graph->Calls().front().position, kClipEnd);
    EXPECT_EQ(m_device->Opens(), 1);
}
} // namespace
