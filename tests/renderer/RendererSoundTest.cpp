// The renderer's sound: with a sound device (ALSA's null device, or its file device, which
// keeps what it is given) the renderer opens it on its sound thread, writes every buffer to it
// with the volume applied and keeps time by it; where no device opens it keeps time by its
// clock alone. Either way a clip plays for its own length.
#include "tests/renderer/RendererHarness.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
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

class RendererSoundTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_filter = RendererFilter();
        m_render = dynamic_cast<IMMRenderFilter*>(m_filter);
        m_probe = dynamic_cast<IRendererProbe*>(m_filter);
        ASSERT_TRUE(m_filter && m_render && m_probe);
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
        ::setenv("QV_RENDERER_SOUND_DEVICE", "none", 1);
    }

    // Plays the clip from Run to the renderer's completion; the wall time it took.
    int64_t Play(const std::string& device, int16_t value)
    {
        ::setenv("QV_RENDERER_SOUND_DEVICE", device.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_filter->Run(), 0);
        Feeder feeder(m_audioPin, m_render, ConstantPcm(value), 0, kBuffer, kBuffers, true);
        EXPECT_TRUE(m_graph->WaitForCalls(1, kWaitMs)) << "playback did not end";
        const auto end = std::chrono::steady_clock::now();
        feeder.Join();
        for (int result : feeder.Results())
            EXPECT_EQ(result, 0);
        EXPECT_EQ(feeder.EndOfStreamResult(), 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    }

    IMMFilter* m_filter = nullptr;
    IMMRenderFilter* m_render = nullptr;
    IRendererProbe* m_probe = nullptr;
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

TEST_P(RendererSoundDeviceTest, PlaysTheClipForItsOwnLength)
{
    const DeviceCase& c = GetParam();
    const int64_t took = Play(c.device, 1000);

    const RendererProbeState state = m_probe->GetProbeState();
    EXPECT_EQ(state.soundOpen, c.opens);
    EXPECT_EQ(state.soundFrames, c.opens ? kFramesPerBuffer * kBuffers : 0)
        << "every buffer goes to an open device, none without one";
    const FakeGraph::Call call = m_graph->Calls().front();
    EXPECT_EQ(call.code, MM_NOTIFY_COMPLETE);
    EXPECT_GE(call.position, kClip) << "completion at the end of the sound, not before";
    EXPECT_LE(call.position, kClip * 105 / 100);
    EXPECT_GE(took, kClip * 97 / 100);
    EXPECT_LE(took, kClip * 105 / 100);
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
} // namespace
