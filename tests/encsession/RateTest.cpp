// How the SDK stand-in spends a job's average bit rate: the sound's share, the picture's rate
// control and the container's own bytes, judged on the file it writes.

#include "tests/encsession/SdkHarness.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

using namespace enctest;

namespace
{

constexpr int64_t kSecond = 1000000;

struct RateCase
{
    const char* name;
    uint32_t avgBitrate; // the whole file's, bits per second
    bool video;
    uint32_t width, height, fps;
    bool audio;
    uint32_t sampleRate, channels;
    const char* audioCodec;
    int audioBitrate; // the sound's share the file's header names
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

class EncSessionRate : public testing::TestWithParam<RateCase>
{
protected:
    qvtest::TempDir dir_{"qv-encsession-rate"};
    SdkLibrary library_;
};

// The bit rate a user sees: the file's size over its playing time. Packet headers and the
// file header are part of what is downloaded or stored, so they count against the average.
double FileBitrate(const std::string& path, double seconds)
{
    return std::filesystem::file_size(path) * 8.0 / seconds;
}

TEST_P(EncSessionRate, TheFileKeepsTheAverage)
{
    const RateCase& c = GetParam();
    // Segments of two seconds encoded one after the other, each waiting for the one before: each
    // segment's rate is then planned from all that the earlier ones spent, the same in every run.
    // With the default cut an eight-second file is two or three segments encoded side by side,
    // and how much of the first ones' spending the last one is planned from depends on which
    // thread got a core first.
    qvtest::ScopedEnv segments("QV_ENCSDK_SEGMENTS", std::to_string(2 * c.fps) + ",1,1");
    JobSettings settings;
    settings.path = (dir_ / (std::string(c.name) + ".rm")).string();
    settings.avgBitrate = c.avgBitrate;
    settings.video = c.video;
    settings.width = c.width;
    settings.height = c.height;
    settings.fpsNum = c.fps;
    settings.grainyPictures = true;
    settings.audio = c.audio;
    settings.sampleRate = c.sampleRate;
    settings.channels = c.channels;
    settings.audioCodec = c.audioCodec;
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 8 * kSecond, true), S_OK);
    job.Release();

    const ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(DecodeErrors(settings.path), "");
    ASSERT_NEAR(probe.Duration(), 8.0, 0.1);
    EXPECT_NEAR(FileBitrate(settings.path, probe.Duration()), c.avgBitrate, c.avgBitrate * 0.15);

    const auto* audio = probe.Stream("audio");
    const auto* video = probe.Stream("video");
    ASSERT_EQ(audio != nullptr, c.audio);
    ASSERT_EQ(video != nullptr, c.video);
    if (audio)
    {
        EXPECT_EQ(std::stoi(audio->at("bit_rate")), c.audioBitrate);
    }
    if (audio && video)
    {
        // The two shares leave room for the muxer's packet headers.
        EXPECT_LT(std::stoi(audio->at("bit_rate")) + std::stoi(video->at("bit_rate")),
                  int(c.avgBitrate));
    }
    if (video)
    {
        // The rate control knows nothing of the picture at first; the first key frame still
        // spends no more than a second's worth of the picture's share.
        const std::vector<PacketInfo> packets = Packets(settings.path);
        const int index = std::stoi(video->at("index"));
        const auto first = std::find_if(packets.begin(), packets.end(),
                                        [&](const PacketInfo& p) { return p.stream == index; });
        ASSERT_NE(first, packets.end());
        EXPECT_LE(first->size * 8, std::stoi(video->at("bit_rate")));
    }
}

// Beside a picture, AC-3 gets its usual share (mono 48 or 64 kbps, stereo 96 or 128) but never
// more than half the file, and never less than its lowest rate, 32 kbps. Grainy pictures cost
// bits at every quantiser, so the picture's rate control is what keeps the average.
INSTANTIATE_TEST_SUITE_P(
    Shares, EncSessionRate,
    testing::Values(
        RateCase{"Picture256K", 256000, true, 320, 240, 25, false, 0, 0, "", 0},
        RateCase{"Qcif64KMonoSound", 64000, true, 176, 144, 15, true, 22050, 1, "cook", 32000},
        RateCase{"Qcif128KStereoSound", 128000, true, 176, 144, 15, true, 44100, 2, "cook", 64000},
        RateCase{"Qvga384KStereoSound", 384000, true, 320, 240, 25, true, 44100, 2, "cook", 128000},
        RateCase{"Qcif64KRealAudio10", 64000, true, 176, 144, 15, true, 22050, 1, "real_144", 8000},
        RateCase{"RealAudio10Alone", 8000, false, 0, 0, 25, true, 22050, 1, "real_144", 8000},
        RateCase{"Ac3Alone64K", 64000, false, 0, 0, 25, true, 44100, 2, "cook", 64000}),
    [](const testing::TestParamInfo<RateCase>& instance)
    { return std::string(instance.param.name); });

// RealAudio 1.0 frames are 20 bytes for 20 ms; a 12-byte packet header for each would add 60 %
// to an 8 kbps stream. Ten frames share a packet, and each packet starts 200 ms after the last.
TEST(EncSessionRealAudio10, FramesShareTheirPackets)
{
    qvtest::TempDir dir("qv-encsession-ra144");
    SdkLibrary library;
    JobSettings settings;
    settings.path = (dir / "voice.rm").string();
    settings.video = false;
    settings.sampleRate = 8000;
    settings.channels = 1;
    settings.audioCodec = "ra_144";
    SdkJob job(library, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 2 * kSecond, true), S_OK);
    job.Release();

    EXPECT_EQ(DecodeErrors(settings.path), "");
    const ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.Duration(), 2.0, 0.1);
    const std::vector<PacketInfo> packets = Packets(settings.path);
    // 2 s are 100 frames, and the encoder's last, partly filled one makes the 11th packet.
    ASSERT_GE(packets.size(), 10u);
    ASSERT_LE(packets.size(), 11u);
    for (size_t i = 0; i < packets.size(); ++i)
    {
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_NEAR(packets[i].time, 0.2 * double(i), 0.001);
        if (i + 1 < packets.size())
        {
            EXPECT_EQ(packets[i].size, 200);
        }
        else
        {
            EXPECT_GT(packets[i].size, 0);
            EXPECT_LE(packets[i].size, 200);
            EXPECT_EQ(packets[i].size % 20, 0);
        }
    }
}

} // namespace
