// The picture stream cut into segments that several threads encode at once: whatever the cut,
// the file is one stream to a reader. Each case sets the cut with QV_ENCSDK_SEGMENTS and reads
// the result back with ffprobe and with the decoder's view of every picture header.

#include "tests/encsession/SdkHarness.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>

using namespace enctest;
using qvtest::ScopedEnv;
namespace fs = std::filesystem;

namespace
{

constexpr int64_t kFrameUs = 40000; // 25 frames a second

enum class Ending
{
    End,     // both streams end after the last file
    Stop,    // both streams end where the hand-over stopped, as a cancel ends them
    Release, // the job is released without an end
};

struct SegmentCase
{
    const char* name;
    const char* segments; // QV_ENCSDK_SEGMENTS: frames, workers, waiting pictures
    double keyFrameSeconds;
    std::vector<int> files; // frames of each file; a file's times start again at 0
    Ending ending;
    // What the file holds.
    int frames;
    std::vector<int> keyFrames;
    // 0: the key frames are exactly these. Otherwise idle workers may have taken over pieces of
    // a segment at the end: more key frames may follow, each beginning a piece of at least
    // this many frames.
    int shortestPiece = 0;
};

void PrintTo(const SegmentCase& c, std::ostream* out)
{
    *out << c.name;
}

class EncSessionSegments : public testing::TestWithParam<SegmentCase>
{
protected:
    qvtest::TempDir dir_{"qv-encsession-segments"};
    SdkLibrary library_;
};

TEST_P(EncSessionSegments, TheFileIsOneStream)
{
    const SegmentCase& c = GetParam();
    ScopedEnv segments("QV_ENCSDK_SEGMENTS", c.segments);
    JobSettings settings;
    settings.path = (dir_ / (std::string(c.name) + ".rm")).string();
    settings.maxKeyFrameInterval = c.keyFrameSeconds;
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    int64_t fromUs = 0;
    for (size_t file = 0; file < c.files.size(); ++file)
    {
        const int64_t toUs = fromUs + c.files[file] * kFrameUs;
        const bool last = file + 1 == c.files.size();
        ASSERT_EQ(job.Encode(fromUs, toUs, last && c.ending == Ending::End, -fromUs), S_OK);
        fromUs = toUs;
    }
    if (c.ending == Ending::Stop)
    {
        // The last file's own time at the stop.
        const int64_t stopUs = c.files.back() * kFrameUs;
        ASSERT_EQ(job.EndVideo(stopUs), S_OK);
        ASSERT_EQ(job.EndAudio(stopUs), S_OK);
    }
    job.Release();
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{ENC_EVENT_STARTED, ENC_EVENT_DONE}));
    EXPECT_EQ(job.Sink().Statuses().back(), S_OK);

    EXPECT_EQ(DecodeErrors(settings.path), "");
    const ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.Duration(), c.frames * 0.04, 0.05);

    std::vector<int> keys;
    double lastVideo = -1;
    double lastAudio = -1;
    int frames = 0;
    for (const PacketInfo& packet : Packets(settings.path))
    {
        double& last = packet.stream == 0 ? lastVideo : lastAudio;
        EXPECT_GT(packet.time, last) << "stream " << packet.stream << " packet at " << packet.time;
        last = packet.time;
        if (packet.stream != 0)
            continue;
        EXPECT_NEAR(packet.time, frames * 0.04, 0.0015) << "frame " << frames;
        if (packet.key)
            keys.push_back(frames);
        ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    if (c.shortestPiece == 0)
    {
        EXPECT_EQ(keys, c.keyFrames);
    }
    else
    {
        EXPECT_TRUE(std::includes(keys.begin(), keys.end(), c.keyFrames.begin(), c.keyFrames.end()))
            << testing::PrintToString(keys);
        ASSERT_FALSE(keys.empty());
        ASSERT_EQ(keys.front(), 0);
        for (size_t k = 1; k < keys.size(); ++k)
        {
            if (std::binary_search(c.keyFrames.begin(), c.keyFrames.end(), keys[k]))
                continue;
            const int next = k + 1 < keys.size() ? keys[k + 1] : c.frames;
            EXPECT_GE(keys[k] - keys[k - 1], c.shortestPiece) << "key frame " << keys[k];
            EXPECT_GE(next - keys[k], c.shortestPiece) << "key frame " << keys[k];
        }
    }
    EXPECT_GT(lastAudio, c.frames * 0.04 - 0.1) << "the sound lasts as long as the picture";

    // Every picture is there, in its place: each looks like the one handed over for it more
    // than like its neighbours (the test picture moves by 4 a frame).
    const std::vector<std::vector<uint8_t>> decoded =
        DecodedLuma(settings.path, settings.width, settings.height);
    ASSERT_EQ(decoded.size(), size_t(c.frames));
    const auto distance = [&](const std::vector<uint8_t>& picture, int64_t index)
    {
        const std::vector<uint8_t> source = MakeYv12(settings.width, settings.height, index);
        double sum = 0;
        for (size_t i = 0; i < picture.size(); ++i)
            sum += std::abs(int(picture[i]) - int(source[i]));
        return sum / double(picture.size());
    };
    for (int i = 0; i < c.frames; ++i)
    {
        const double own = distance(decoded[size_t(i)], i);
        EXPECT_LT(own, distance(decoded[size_t(i)], i + 1)) << "picture " << i;
        if (i > 0)
        {
            EXPECT_LT(own, distance(decoded[size_t(i)], i - 1)) << "picture " << i;
        }
    }

    // The decoder counts the pictures on from one segment to the next, as in a single
    // encoder's stream, and finds intra pictures where the container says key frames are.
    const std::vector<PictureHeader> headers = PictureHeaders(settings.path);
    ASSERT_EQ(headers.size(), size_t(c.frames));
    std::vector<int> intra;
    for (size_t i = 0; i < headers.size(); ++i)
    {
        EXPECT_EQ(headers[i].number, int(i)) << "picture " << i;
        if (headers[i].intra)
            intra.push_back(int(i));
    }
    EXPECT_EQ(intra, keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, EncSessionSegments,
    testing::Values(
        SegmentCase{"OddFrameCount", "5,3", 10, {23}, Ending::End, 23, {0, 5, 10, 15, 20}},
        SegmentCase{"SingleFrame", "5,3", 10, {1}, Ending::End, 1, {0}},
        SegmentCase{"BoundaryOnTheLastFrame", "5,3", 10, {21}, Ending::End, 21, {0, 5, 10, 15, 20}},
        // Key frames every 0.2 s, segments of 8 frames: a segment never spans a key frame.
        SegmentCase{
            "KeyFramesInsideSegments", "8,3", 0.2, {22}, Ending::End, 22, {0, 5, 10, 15, 20}},
        SegmentCase{"OneWorkerOneWaitingPicture", "4,1,1", 10, {11}, Ending::End, 11, {0, 4, 8}},
        SegmentCase{
            "MergeOfThreeFiles", "5,3", 10, {7, 9, 11}, Ending::End, 27, {0, 5, 10, 15, 20, 25}},
        SegmentCase{"StopMidSegment", "5,3", 10, {13}, Ending::Stop, 13, {0, 5, 10}},
        SegmentCase{"ReleasedMidSegment", "5,3", 10, {12}, Ending::Release, 12, {0, 5, 10}},
        // Past 256 pictures the header's number wraps, and the decoder counts on over it; a
        // segment ends at the key frame the job asks for at 10 s.
        SegmentCase{"LongerThanThePictureNumbers",
                    "40,4",
                    10,
                    {300},
                    Ending::End,
                    300,
                    {0, 40, 80, 120, 160, 200, 240, 250, 290}},
        // No switch: the cut is chosen from the picture size and the cores, and key frames
        // stay where the job asks for them (every 2 s here). Segments still in work at the end
        // may be shared out in pieces of half a second and more.
        SegmentCase{"ChosenCut", "", 2, {130}, Ending::End, 130, {0, 50, 100}, 13}),
    [](const testing::TestParamInfo<SegmentCase>& instance)
    { return std::string(instance.param.name); });

// A disk that fills up in the middle of the file while several segments are in work: the job
// fails with the cause, every thread stops, and the file is no complete one.
TEST(EncSessionSegmentsFailure, AFullDiskMidFileFailsTheJob)
{
    qvtest::TempDir dir("qv-encsession-segments-full");
    SdkLibrary library;
    ScopedEnv segments("QV_ENCSDK_SEGMENTS", "5,4");
    JobSettings settings;
    settings.path = (dir / "full.rm").string();
    settings.grainyPictures = true;
    const auto encode = [&](SdkJob& job)
    {
        EXPECT_EQ(job.Setup(), S_OK);
        EXPECT_EQ(job.ConfigurePins(), S_OK);
        EXPECT_EQ(job.Start(), S_OK);
        return job.Encode(0, 2000000, true);
    };
    uintmax_t whole = 0;
    {
        SdkJob job(library, settings);
        ASSERT_EQ(encode(job), S_OK);
        job.Release();
        whole = fs::file_size(settings.path);
    }

    ScopedEnv space("QV_ENCSDK_DISK_SPACE", std::to_string(whole / 2));
    SdkJob job(library, settings);
    EXPECT_EQ(encode(job), ENC_E_DISK_FULL);
    job.Release();
    const std::vector<uint32_t> events = job.Sink().Events();
    const std::vector<HRESULT> statuses = job.Sink().Statuses();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], ENC_EVENT_ERROR);
    EXPECT_EQ(statuses[1], ENC_E_DISK_FULL);
    EXPECT_EQ(events[2], ENC_EVENT_DONE);
    EXPECT_EQ(statuses[2], ENC_E_DISK_FULL);
    EXPECT_LE(fs::file_size(settings.path), whole / 2);
}

} // namespace
