// Streaming through decoder -> transform -> recording sink: sizes, counts, times, ranges,
// conversions, recording duration, merge mode, snapshots, failures and the contract's
// answers.
#include "tests/ffplugins/FFTestHarness.h"

#include "engine/PluginManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace fftest;

namespace
{
// Microseconds in one second. Every sample time, range, offset and duration in these tests is in
// microseconds, so one picture at 25 per second lasts 40000.
constexpr int64_t kSecond = 1000000;

// gtest builds a new fixture for each test, so each test gets its own CChain. Sink records,
// parameters and graph calls never carry over from one test to the next.
class StreamingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Asserting here stops the test before any chain is built when the test media cannot be
        // made.
        ASSERT_TRUE(Media::Get().Ready()) << "the ffmpeg program does not run";
    }

    // Builds, runs and waits for the end of one file with the chain's parameters.
    void Convert(const char* file, int64_t rangeStart = 0, int64_t rangeEnd = MM_TIME_NONE)
    {
        // rangeEnd set to MM_TIME_NONE leaves the end open, so the whole file runs.
        // ConvertsOnlyTheRange passes a real start and end instead.
        MediaFileInfo info = MakeInfo(Media::Get() / file);
        info.rangeStart = rangeStart;
        info.rangeEnd = rangeEnd;
        ASSERT_EQ(m_chain.Build(info), 0);
        m_chain.Run();
        ASSERT_TRUE(m_chain.WaitForEnd()) << "the stream did not end";
    }

    // Returns a copy of the recorded samples, taken under the sink's mutex, so the test can
    // inspect them while the stream threads keep appending.
    std::vector<ReceivedSample> Video()
    {
        std::lock_guard lock(m_chain.m_sink.m_mutex);
        return m_chain.m_sink.m_videoSamples;
    }
    std::vector<ReceivedSample> Audio()
    {
        std::lock_guard lock(m_chain.m_sink.m_mutex);
        return m_chain.m_sink.m_audioSamples;
    }
    // Counts audio frames from the bytes received, taking two bytes per sample: stereo gives a
    // 4-byte block, so 352800 bytes are 88200 frames, 2 s at 44100 Hz. A zero channel count, with
    // no audio format set, yields 0 instead of a division by zero.
    int64_t AudioFrames()
    {
        std::lock_guard lock(m_chain.m_sink.m_mutex);
        const int block = m_chain.m_sink.m_audioPin.m_audio.channels * 2;
        return block ? m_chain.m_sink.m_audioBytes / block : 0;
    }
    const MMBitmapInfoHeader& VideoFormat() { return m_chain.m_sink.m_videoPin.m_video; }
    const MMWaveFormat& AudioFormat() { return m_chain.m_sink.m_audioPin.m_audio; }

    // Pictures of the announced size, back to back on the output rate's grid.
    void ExpectRegularPictures(int width, int height, uint32_t rateNum, uint32_t rateDen)
    {
        // The frame rate is checked on the pin's media type, while the size and compression are
        // checked on its bitmap header.
        const MMMediaType& type = m_chain.m_sink.m_videoPin.m_type;
        EXPECT_EQ(type.frameRateNum, rateNum);
        EXPECT_EQ(type.frameRateDen, rateDen);
        EXPECT_EQ(VideoFormat().width, width);
        EXPECT_EQ(VideoFormat().height, height);
        EXPECT_EQ(VideoFormat().compression, MM_FOURCC_I420);
        const std::vector<ReceivedSample> video = Video();
        ASSERT_FALSE(video.empty());
        for (size_t i = 0; i < video.size(); ++i)
        {
            // An I420 picture is a full luma plane plus two quarter-size chroma planes. For
            // 320x240 that is 76800 + 2 * 19200 = 115200 bytes.
            ASSERT_EQ(video[i].size, width * height * 3 / 2) << "picture " << i;
            ASSERT_GT(video[i].duration, 0);
            if (i > 0)
            {
                // Each start must equal the previous start plus its duration, so the pictures
                // leave neither gaps nor overlaps on the output timeline.
                ASSERT_EQ(video[i].start, video[i - 1].start + video[i - 1].duration)
                    << "picture " << i;
            }
        }
    }

    void ExpectAudioInOrder()
    {
        const std::vector<ReceivedSample> audio = Audio();
        ASSERT_FALSE(audio.empty());
        // This uses the same two-bytes-per-sample block as AudioFrames: a buffer holding a partial
        // frame fails here.
        const int block = AudioFormat().channels * 2;
        for (size_t i = 0; i < audio.size(); ++i)
        {
            ASSERT_EQ(audio[i].size % block, 0) << "whole audio frames only";
            if (i > 0)
            {
                // Starts may repeat from one buffer to the next but must never go back.
                ASSERT_GE(audio[i].start, audio[i - 1].start) << "buffer " << i;
            }
        }
    }

    CChain m_chain;
};

// Gives the expected picture count for a duration at a rate, rounded to the nearest whole picture.
// For example, Frames(2.0, 30000.0 / 1001) is llround(59.94) = 60, and Frames(2.0, 12.5) is 25.
int64_t Frames(double seconds, double rate)
{
    return std::llround(seconds * rate);
}
} // namespace

TEST_F(StreamingTest, KeepsTheInputFormatWhenNothingIsAsked)
{
    // h264_aac.mp4 is two seconds at 25 per second with 44100 Hz stereo sound. So about 50
    // pictures are expected, with 88200 audio frames within 3%.
    Convert("h264_aac.mp4");
    ExpectRegularPictures(320, 240, 25, 1);
    EXPECT_NEAR(double(Video().size()), 50, 1);
    EXPECT_EQ(Video().front().start, 0);
    EXPECT_EQ(AudioFormat().formatTag, MM_WAVE_FORMAT_PCM);
    EXPECT_EQ(AudioFormat().bitsPerSample, 16);
    EXPECT_EQ(AudioFormat().channels, 2);
    EXPECT_EQ(AudioFormat().samplesPerSec, 44100u);
    ExpectAudioInOrder();
    EXPECT_NEAR(double(AudioFrames()), 2 * 44100, 2 * 44100 * 0.03);
    EXPECT_FALSE(m_chain.m_sink.m_audioAllZero);
    // Each stream must get exactly one end of stream.
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_VIDEO), 1);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 1);
    EXPECT_TRUE(m_chain.m_graph.Calls().empty()) << "no failure and no merge notice";
}

// wanted is the rate text handed to the transform, and num/den is the rate the output pin must
// then announce.
struct RateCase
{
    const char* file;
    const wchar_t* wanted;
    uint32_t num, den;
};

class FrameRateTest : public StreamingTest, public testing::WithParamInterface<RateCase>
{
};

TEST_P(FrameRateTest, RepeatsOrDropsPicturesToReachTheRate)
{
    const RateCase& c = GetParam();
    m_chain.m_params.m_V_FrameRate = c.wanted;
    Convert(c.file);
    ExpectRegularPictures(320, 240, c.num, c.den);
    // The count is checked against two seconds at the announced rate, within one picture. Pictures
    // must therefore be repeated or dropped until the count fits the new rate.
    EXPECT_NEAR(double(Video().size()), double(Frames(2.0, double(c.num) / c.den)), 1);
}

// The accepted rate forms are an integer, a decimal ("29.97" is taken as 30000/1001 and "12.5" as
// 25/2) and a fraction. An empty or zero rate keeps the 30000/1001 of ntsc.mp4.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest,
                         testing::Values(RateCase{"h264_aac.mp4", L"30", 30, 1},
                                         RateCase{"h264_aac.mp4", L"29.97", 30000, 1001},
                                         RateCase{"h264_aac.mp4", L"30000/1001", 30000, 1001},
                                         RateCase{"h264_aac.mp4", L"12.5", 25, 2},
                                         RateCase{"ntsc.mp4", L"25", 25, 1},
                                         RateCase{"ntsc.mp4", L"", 30000, 1001},
                                         RateCase{"ntsc.mp4", L"0", 30000, 1001}));

TEST_F(StreamingTest, StretchesToTheFrameSize)
{
    m_chain.m_params.m_V_FrameSize_Width = 160;
    m_chain.m_params.m_V_FrameSize_Height = 90;
    // With KeepAspect 0 the picture is scaled straight to 160x90, although the 320x240 input has
    // another shape. No pad band is expected, and the full 50 pictures still arrive.
    m_chain.m_params.m_V_FrameSize_KeepAspect = 0;
    Convert("mpeg4_mp3.avi");
    ExpectRegularPictures(160, 90, 25, 1);
    EXPECT_NEAR(double(Video().size()), 50, 1);
}

TEST_F(StreamingTest, OddInputSizesBecomeEvenOutputSizes)
{
    // Each odd input dimension comes out rounded up by one, so 321x241 becomes 322x242. The file
    // is one second long, hence 25 pictures.
    Convert("odd_321x241.mkv");
    ExpectRegularPictures(322, 242, 25, 1);
    EXPECT_NEAR(double(Video().size()), 25, 1);
}

// Holds the output size, a pad colour as 0xRRGGBB, and the band on the first side. The test
// derives the opposite band by mirroring it.
struct PadCase
{
    int width, height;
    uint32_t color;
    // The padded band: rows [top, bottom) or columns [left, right) of the luma plane.
    bool rows;
    int from, to;
};

class PaddingTest : public StreamingTest, public testing::WithParamInterface<PadCase>
{
};

TEST_P(PaddingTest, KeepsTheAspectAndPaintsThePadColour)
{
    const PadCase& c = GetParam();
    m_chain.m_params.m_V_FrameSize_Width = c.width;
    m_chain.m_params.m_V_FrameSize_Height = c.height;
    // With the aspect kept, the 320x240 picture is fitted inside and the rest is padded. At
    // 320x320 that leaves 80 rows: rows 0..40 above and 280..320 below. At 640x240 it leaves 160
    // columns on each side.
    m_chain.m_params.m_V_FrameSize_KeepAspect = 1;
    m_chain.m_params.m_V_PadColor = c.color;
    Convert("h264_aac.mp4");
    ExpectRegularPictures(c.width, c.height, 25, 1);

    // Splits 0xRRGGBB into its red, green and blue bytes.
    const int r = int(c.color >> 16 & 0xFF), g = int(c.color >> 8 & 0xFF), b = int(c.color & 0xFF);
    // This is the integer BT.601 studio-range RGB to YCbCr conversion. For 0xFF0000: y = 16 +
    // (16958 >> 8) = 82, u = 128 + (-9562 >> 8) = 90, and v = 128 + (28688 >> 8) = 240.
    const int y = 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
    const int u = 128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8);
    const int v = 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8);
    // Only the first picture the sink received is checked.
    const std::vector<uint8_t>& picture = m_chain.m_sink.m_firstPicture;
    ASSERT_EQ(picture.size(), size_t(c.width * c.height * 3 / 2));
    // In I420 the U plane follows the width * height luma bytes, and the V plane follows U's width
    // * height / 4 bytes.
    const uint8_t* planeU = picture.data() + c.width * c.height;
    const uint8_t* planeV = planeU + c.width * c.height / 4;
    // Both bands: the one named and its mirror on the other side.
    const int size = c.rows ? c.height : c.width;
    int mismatches = 0;
    for (int band = 0; band < 2; ++band)
    {
        // The mirror of band [from, to) is [size - to, size - from). For the 320x320 case, rows
        // 0..40 mirror to rows 280..320.
        const int from = band == 0 ? c.from : size - c.to;
        const int to = band == 0 ? c.to : size - c.from;
        for (int a = from; a < to; ++a)
        {
            const int across = c.rows ? c.width : c.height;
            for (int k = 0; k < across; ++k)
            {
                // a walks the band's rows or columns, while k runs across the whole picture in the
                // other direction.
                const int row = c.rows ? a : k, col = c.rows ? k : a;
                // Mismatches are summed rather than asserted one by one, so a single expectation
                // covers every luma and chroma sample of both bands.
                mismatches += picture[size_t(row * c.width + col)] != y;
                // Each chroma sample covers a 2x2 block of luma, hence the halved row and column.
                const size_t chroma = size_t(row / 2 * (c.width / 2) + col / 2);
                mismatches += planeU[chroma] != u;
                mismatches += planeV[chroma] != v;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The picture itself is not pad colour: the test pattern has bright bars at the top.
    int inside = 0;
    // Eight luma bytes are sampled just inside the picture. For row bands this is row to + 4 at
    // the middle column (row 44, column 160 in the first case). For column bands it is row 4 from
    // column to + 4. At least one byte must differ from the pad's luma.
    const int middle = c.rows ? (c.to + 4) * c.width + c.width / 2 : 4 * c.width + c.to + 4;
    for (int k = 0; k < 8; ++k)
        inside += picture[size_t(middle + k)] != y;
    EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, PaddingTest,
                         testing::Values(PadCase{320, 320, 0xFF0000, true, 0, 40},
                                         PadCase{640, 240, 0x0000FF, false, 0, 160},
                                         PadCase{400, 240, 0x00FF00, false, 0, 40}));

TEST_F(StreamingTest, ResamplesAndMixesDownTheSound)
{
    // 44100 Hz stereo must become 22050 Hz mono. blockAlign 2 is then one 16-bit mono sample, and
    // two seconds give about 44100 frames.
    m_chain.m_params.m_A_SampleRate = 22050;
    m_chain.m_params.m_A_Channels = 1;
    Convert("h264_aac.mp4");
    EXPECT_EQ(AudioFormat().channels, 1);
    EXPECT_EQ(AudioFormat().samplesPerSec, 22050u);
    EXPECT_EQ(AudioFormat().blockAlign, 2);
    ExpectAudioInOrder();
    EXPECT_NEAR(double(AudioFrames()), 2 * 22050, 2 * 22050 * 0.03);
    EXPECT_FALSE(m_chain.m_sink.m_audioAllZero);
}

TEST_F(StreamingTest, VolumeZeroGivesSilence)
{
    m_chain.m_params.m_A_Volume = 0;
    // tone.wav has no pictures. Its two seconds at 48000 Hz must arrive within 48 frames, which is
    // one millisecond, and every sample must be zero.
    Convert("tone.wav");
    EXPECT_TRUE(Video().empty());
    EXPECT_NEAR(double(AudioFrames()), 2 * 48000, 48);
    EXPECT_TRUE(m_chain.m_sink.m_audioAllZero);
}

TEST_F(StreamingTest, ASinkWithoutPicturesGetsTheWholeSound)
{
    // The sink offers no picture input, yet the sound must still run to its full length and end
    // once, with no notice sent to the graph.
    m_chain.m_sink.m_offerVideo = false;
    Convert("h264_aac.mp4");
    EXPECT_TRUE(Video().empty());
    EXPECT_NEAR(double(AudioFrames()), 2 * 44100, 2 * 44100 * 0.03);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 1);
    EXPECT_TRUE(m_chain.m_graph.Calls().empty());
}

TEST_F(StreamingTest, AudioOffsetShiftsTheSoundTimes)
{
    // The offset is in microseconds: 300000 moves the first sound start from 0 to 0.3 s.
    m_chain.m_params.m_A_TSOffset = 300000;
    Convert("tone.wav");
    ExpectAudioInOrder();
    EXPECT_EQ(Audio().front().start, 300000);
}

TEST_F(StreamingTest, RecordingDurationCutsBothStreams)
{
    // The recording stops at one second. That means 25 pictures of 40000 us, the last starting
    // before 1 s, and sound ending at most 100 us past 1 s with 44100 frames within 3%.
    m_chain.m_params.m_G_RecDur = kSecond;
    Convert("mpeg4_mp3.avi");
    ExpectRegularPictures(320, 240, 25, 1);
    EXPECT_EQ(Video().size(), 25u);
    EXPECT_LT(Video().back().start, kSecond);
    const std::vector<ReceivedSample> audio = Audio();
    ASSERT_FALSE(audio.empty());
    EXPECT_LE(audio.back().start + audio.back().duration, kSecond + 100);
    EXPECT_NEAR(double(AudioFrames()), 44100, 44100 * 0.03);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_VIDEO), 1);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 1);
}

TEST_F(StreamingTest, ConvertsOnlyTheRange)
{
    // Converts from 0.5 s to 1.5 s of the input. Output times restart at 0, so the first picture
    // and the first sound (within 1 ms) start at 0, and about one second comes out: 25 pictures
    // and 44100 frames.
    Convert("h264_aac.mp4", kSecond / 2, kSecond * 3 / 2);
    ExpectRegularPictures(320, 240, 25, 1);
    EXPECT_NEAR(double(Video().size()), 25, 1);
    EXPECT_EQ(Video().front().start, 0);
    EXPECT_LT(Video().back().start, kSecond);
    ExpectAudioInOrder();
    EXPECT_NEAR(double(Audio().front().start), 0, 1000);
    EXPECT_NEAR(double(AudioFrames()), 44100, 44100 * 0.03);
}

TEST_F(StreamingTest, SeekBeforeRunStartsThere)
{
    MediaFileInfo info = MakeInfo(Media::Get() / "video_only.mp4");
    ASSERT_EQ(m_chain.Build(info), 0);
    // The seek is issued on the source after Build and before Run. The first picture must start at
    // the seek position, and only the remaining second, about 25 pictures, arrives.
    ASSERT_EQ(dynamic_cast<IMMSeek*>(m_chain.m_source)->Seek(kSecond), 0);
    m_chain.Run();
    ASSERT_TRUE(m_chain.WaitForEnd());
    ExpectRegularPictures(320, 240, 25, 1);
    EXPECT_EQ(Video().front().start, kSecond);
    EXPECT_NEAR(double(Video().size()), 25, 1);
}

TEST_F(StreamingTest, SeekWhilePausedDropsWhatWasDecodedAhead)
{
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    ASSERT_EQ(m_chain.Build(info), 0);
    // Paused from stopped, the decoder reads ahead but delivers nothing; the seek must throw
    // those frames away and start both streams again at the position.
    ASSERT_EQ(m_chain.m_sink.Pause(), 0);
    // The filters are paused downstream first: sink, then transform, then source.
    ASSERT_EQ(m_chain.m_transform->Pause(), 0);
    ASSERT_EQ(m_chain.m_source->Pause(), 0);
    ASSERT_EQ(dynamic_cast<IMMSeek*>(m_chain.m_source)->Seek(kSecond), 0);
    // Nothing may reach the sink while the chain is paused, even if the decoder already holds
    // frames.
    EXPECT_TRUE(Video().empty());
    m_chain.Run();
    ASSERT_TRUE(m_chain.WaitForEnd());
    ExpectRegularPictures(320, 240, 25, 1);
    EXPECT_EQ(Video().front().start, kSecond);
    EXPECT_NEAR(double(Video().size()), 25, 1);
    ExpectAudioInOrder();
    // Sound must resume within 1 ms of the seek position, and about one second of it, 44100
    // frames, must follow.
    EXPECT_NEAR(double(Audio().front().start), double(kSecond), 1000);
    EXPECT_NEAR(double(AudioFrames()), 44100, 44100 * 0.03);
    EXPECT_TRUE(m_chain.m_graph.Calls().empty());
}

TEST_F(StreamingTest, DamagedPacketsAreSkipped)
{
    Convert("damaged.ts");
    EXPECT_TRUE(m_chain.m_sink.Ended());
    // Neither filter may report a stream error. The damaged packets may cost some output, but more
    // than 30 pictures and more than a second of sound must still arrive.
    EXPECT_FALSE(m_chain.m_graph.Has(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR));
    EXPECT_FALSE(m_chain.m_graph.Has(MM_FILTER_TRANSFORM, MM_NOTIFY_STREAM_ERROR));
    EXPECT_GT(Video().size(), 30u);
    EXPECT_GT(AudioFrames(), 44100);
}

TEST_F(StreamingTest, AMuxerThatThrowsEndsTheJobAsAStreamingFailure)
{
    // The sink throws with the text "refused" after five samples.
    m_chain.m_sink.m_throwText = L"refused";
    m_chain.m_sink.m_throwAfter = 5;
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    ASSERT_EQ(m_chain.Build(info), 0);
    m_chain.Run();
    // The run is not waited to its end. The test waits for the transform's stream-error notice and
    // then tears the chain down.
    ASSERT_TRUE(m_chain.m_signal.WaitUntil(
        [this] { return m_chain.m_graph.Has(MM_FILTER_TRANSFORM, MM_NOTIFY_STREAM_ERROR); }));
    m_chain.Teardown();
    // After the failure, neither stream may deliver an end of stream to the sink.
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_VIDEO), 0);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 0);
    // The transform reported it; the source only stopped.
    EXPECT_FALSE(m_chain.m_graph.Has(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR));
    // Exactly one graph call is expected: the transform's error.
    EXPECT_EQ(m_chain.m_graph.Calls().size(), 1u);
}

TEST_F(StreamingTest, MergedFilesContinueTheOutputTimes)
{
    // Merge is on, and the fake graph answers MM_NOTIFY_ANSWER_MERGE. At the end of the first file
    // the transform must send MM_NOTIFY_COMPLETE instead of ending the sink's streams.
    m_chain.m_params.m_G_Merge = 1;
    m_chain.m_graph.m_mergeAnswer = MM_NOTIFY_ANSWER_MERGE;
    Convert("h264_aac.mp4");
    ASSERT_TRUE(m_chain.m_graph.Has(MM_FILTER_TRANSFORM, MM_NOTIFY_COMPLETE));
    m_chain.Teardown(true);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_VIDEO), 0) << "the muxer stays open";
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 0);
    const std::vector<ReceivedSample> firstVideo = Video();
    const std::vector<ReceivedSample> firstAudio = Audio();
    ASSERT_FALSE(firstVideo.empty());
    ASSERT_FALSE(firstAudio.empty());
    // firstEnd is the later of the last picture's end and the last sound buffer's end. The
    // appended file's output must continue from there.
    const int64_t firstEnd = std::max(firstVideo.back().start + firstVideo.back().duration,
                                      firstAudio.back().start + firstAudio.back().duration);

    // The next file is appended: no transform Reset, the same sink; this time it ends.
    m_chain.m_graph.m_mergeAnswer = 0;
    MediaFileInfo second = MakeInfo(Media::Get() / "mpeg4_mp3.avi");
    ASSERT_EQ(m_chain.Build(second, true), 0);
    m_chain.Run();
    ASSERT_TRUE(m_chain.m_signal.WaitUntil([this] { return m_chain.m_sink.Ended(); }));
    const std::vector<ReceivedSample> video = Video();
    ASSERT_GT(video.size(), firstVideo.size());
    // The second file's first picture must start exactly at firstEnd, and picture starts must keep
    // rising across the join.
    EXPECT_EQ(video[firstVideo.size()].start, firstEnd);
    for (size_t i = 1; i < video.size(); ++i)
        ASSERT_GT(video[i].start, video[i - 1].start) << "picture " << i;
    // Two files of two seconds each at 25 per second give about 100 pictures.
    EXPECT_NEAR(double(video.size()), 100, 2);
    const std::vector<ReceivedSample> audio = Audio();
    ASSERT_GT(audio.size(), firstAudio.size());
    // The second file's sound may start up to 30 ms away from firstEnd.
    EXPECT_NEAR(double(audio[firstAudio.size()].start), double(firstEnd), 30000);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_VIDEO), 1);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 1);
}

TEST_F(StreamingTest, PreviewNeverAsksToMerge)
{
    m_chain.m_params.m_G_Merge = 1;
    // With m_converting at 0, the chain must send no notice at all and end the sink normally, even
    // though merge is on and the graph would answer merge.
    m_chain.m_params.m_converting = 0;
    m_chain.m_graph.m_mergeAnswer = MM_NOTIFY_ANSWER_MERGE;
    Convert("video_only.mp4");
    EXPECT_TRUE(m_chain.m_sink.Ended());
    EXPECT_TRUE(m_chain.m_graph.Calls().empty());
}

TEST_F(StreamingTest, ANewChainForgetsTheMergedTimes)
{
    {
        // This chain is destroyed at the end of the inner scope, after its merged run completed.
        // The next chain must start its times at 0 rather than continue from the merged run.
        CChain merged;
        merged.m_params.m_G_Merge = 1;
        merged.m_graph.m_mergeAnswer = MM_NOTIFY_ANSWER_MERGE;
        MediaFileInfo info = MakeInfo(Media::Get() / "video_only.mp4");
        ASSERT_EQ(merged.Build(info), 0);
        merged.Run();
        ASSERT_TRUE(merged.m_signal.WaitUntil(
            [&] { return merged.m_graph.Has(MM_FILTER_TRANSFORM, MM_NOTIFY_COMPLETE); }));
    }
    Convert("video_only.mp4");
    ASSERT_FALSE(Video().empty());
    EXPECT_EQ(Video().front().start, 0);
}

TEST_F(StreamingTest, SnapshotIsAJpegOfTheOutputSize)
{
    m_chain.m_params.m_converting = 0;
    m_chain.m_params.m_V_FrameSize_Width = 176;
    m_chain.m_params.m_V_FrameSize_Height = 144;
    Convert("video_only.mp4");
    IMMTransFilter* transform = TransformRole();
    qvtest::TempDir dir("qv-ffsnap");
    const std::wstring path = qvtest::Wx(dir / "snap.jpg").ToStdWstring();
    // SaveSnapshot fails before BeginSnapshot and again after EndSnapshot. Only between the two
    // does it write the file.
    EXPECT_LT(transform->SaveSnapshot(path.c_str()), 0) << "nothing held yet";
    ASSERT_EQ(transform->BeginSnapshot(), 0);
    ASSERT_EQ(transform->SaveSnapshot(path.c_str()), 0);
    EXPECT_EQ(transform->EndSnapshot(), 0);
    EXPECT_LT(transform->SaveSnapshot(path.c_str()), 0) << "released";

    const std::string jpeg = qvtest::ReadBytes(dir / "snap.jpg");
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG file begins with the SOI marker FF D8 and ends with the EOI marker FF D9.
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
    EXPECT_EQ(uint8_t(jpeg[jpeg.size() - 2]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[jpeg.size() - 1]), 0xD9);
    // The frame header (SOF0..SOF2) carries height and width.
    bool found = false;
    // The loop scans for a frame header marker FF C0, C1 or C2. Within it, bytes 2-3 after the
    // marker are the length, byte 4 the precision, bytes 5-6 the height and bytes 7-8 the width,
    // all big-endian. The bound i + 9 < size keeps at(8) inside the data.
    for (size_t i = 2; i + 9 < jpeg.size() && !found; ++i)
    {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        if (uint8_t(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2)
        {
            found = true;
            const auto at = [&](size_t k) { return int(uint8_t(jpeg[i + k])); };
            // The height and width must match the 176x144 output size, not the 320x240 input.
            EXPECT_EQ(at(5) << 8 | at(6), 144);
            EXPECT_EQ(at(7) << 8 | at(8), 176);
        }
    }
    EXPECT_TRUE(found);
    // No file with a .part suffix may be left beside the snapshot.
    EXPECT_FALSE(fs::exists(dir / "snap.jpg.part"));
}

TEST_F(StreamingTest, SnapshotToAnUnwritablePlaceFails)
{
    m_chain.m_params.m_converting = 0;
    Convert("video_only.mp4");
    IMMTransFilter* transform = TransformRole();
    ASSERT_EQ(transform->BeginSnapshot(), 0);
    // Both a path in a folder that does not exist and an empty path must make SaveSnapshot fail,
    // even while a snapshot is held.
    EXPECT_LT(transform->SaveSnapshot(L"/nonexistent-folder/snap.jpg"), 0);
    EXPECT_LT(transform->SaveSnapshot(L""), 0);
    transform->EndSnapshot();
}

TEST_F(StreamingTest, StopMidStreamThenRunStartsAgain)
{
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    ASSERT_EQ(m_chain.Build(info), 0);
    m_chain.Run();
    // Run on a filter that is already running returns 0.
    EXPECT_EQ(m_chain.m_source->Run(), 0) << "running already";
    EXPECT_EQ(m_chain.m_transform->Run(), 0);
    // Waiting for three pictures puts the stop in the middle of the stream.
    ASSERT_TRUE(m_chain.m_signal.WaitUntil([this] { return Video().size() >= 3; }));

    EXPECT_EQ(m_chain.m_source->Stop(), 0);
    EXPECT_EQ(m_chain.m_source->GetState(), MM_STATE_STOPPED);
    // Stop on a filter that is already stopped returns 0, for both the source and the transform.
    EXPECT_EQ(m_chain.m_source->Stop(), 0) << "stopped already";
    EXPECT_EQ(m_chain.m_transform->Stop(), 0);
    EXPECT_EQ(m_chain.m_transform->Stop(), 0);
    {
        // The sink's records are cleared under its mutex, the same lock the other accessors use.
        // The end counts are reset too, so the checks that follow see only the second run.
        std::lock_guard lock(m_chain.m_sink.m_mutex);
        m_chain.m_sink.m_videoSamples.clear();
        m_chain.m_sink.m_audioSamples.clear();
        m_chain.m_sink.m_audioBytes = 0;
        m_chain.m_sink.m_videoEnds = 0;
        m_chain.m_sink.m_audioEnds = 0;
    }
    m_chain.Run();
    ASSERT_TRUE(m_chain.WaitForEnd());
    ASSERT_FALSE(Video().empty());
    // After a stop, the next run starts over at the beginning of the file: the first picture is at
    // 0 and about 50 pictures arrive.
    EXPECT_EQ(Video().front().start, 0);
    EXPECT_NEAR(double(Video().size()), 50, 1);
}

TEST_F(StreamingTest, StopWhileTheSinkHoldsJoinsTheStream)
{
    // The sink starts holding after ten samples, counted over both streams, as the check on
    // received shows.
    m_chain.m_sink.m_holdAfter = 10;
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    ASSERT_EQ(m_chain.Build(info), 0);
    m_chain.Run();
    ASSERT_TRUE(m_chain.m_signal.WaitUntil(
        [this]
        {
            // The holding flag is read under the sink's mutex, like the sink's other records.
            std::lock_guard lock(m_chain.m_sink.m_mutex);
            return m_chain.m_sink.m_holding;
        }));
    // The graph's order: the sink lets go, then transform and source stop.
    m_chain.m_sink.Stop();
    EXPECT_EQ(m_chain.m_transform->Stop(), 0);
    EXPECT_EQ(m_chain.m_source->Stop(), 0);
    const size_t received = Video().size() + Audio().size();
    // Exactly ten samples got through before the hold, and none arrived after the stop.
    EXPECT_EQ(received, 10u);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_VIDEO), 0);
    EXPECT_EQ(m_chain.m_sink.EndCount(MM_MAJOR_AUDIO), 0);
    EXPECT_TRUE(m_chain.m_graph.Calls().empty()) << "a stop is no failure";
    // Close returns 0 twice in a row on both the source and the transform.
    EXPECT_EQ(m_chain.m_source->Close(), 0);
    EXPECT_EQ(m_chain.m_source->Close(), 0);
    EXPECT_EQ(m_chain.m_transform->Close(), 0);
    EXPECT_EQ(m_chain.m_transform->Close(), 0);
}

TEST_F(StreamingTest, AProbeDuringARunLeavesTheRunAlone)
{
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    ASSERT_EQ(m_chain.Build(info), 0);
    m_chain.Run();
    MediaFileInfo other = MakeInfo(Media::Get() / "tone.wav");
    // This probes another file on the decoder role while the chain runs, and fills that record:
    // tone.wav reports 48000 Hz. The Close and Reset that follow must leave the running stream to
    // finish with its 50 pictures and no notice.
    ASSERT_EQ(DecoderRole()->Open(&other, MM_OPEN_PROBE), 0);
    m_chain.m_source->Close();
    m_chain.m_source->Reset();
    EXPECT_EQ(other.audioSampleRate, 48000);
    ASSERT_TRUE(m_chain.WaitForEnd());
    EXPECT_NEAR(double(Video().size()), 50, 1);
    EXPECT_TRUE(m_chain.m_graph.Calls().empty());
}

// name labels the test instance, and set changes one field of a default parameter set to a value
// the transform must refuse.
struct BadParameterCase
{
    const char* name;
    std::function<void(CParameterManager&)> set;
};

// Lets gtest print a case by its name rather than as raw bytes, since the struct holds a
// std::function.
void PrintTo(const BadParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadParameterTest : public testing::TestWithParam<BadParameterCase>
{
};

TEST_P(BadParameterTest, TransformRefusesTheParameterSet)
{
    // Starts from a default CParameterManager with one field broken. The transform is Reset before
    // SetParameter and closed and reset afterwards, so the next case starts from a reset
    // transform.
    CParameterManager params;
    GetParam().set(params);
    TransformRole()->Reset();
    EXPECT_LT(TransformRole()->SetParameter(&params), 0);
    Transform()->Close();
    Transform()->Reset();
}

// The cases are a negative width, a height of 100000, rate text that is not a number, a fraction
// with a zero denominator, 99 channels, a negative sample rate and a negative volume. Each
// instance takes its name as its test suffix.
INSTANTIATE_TEST_SUITE_P(
    Values, BadParameterTest,
    testing::Values(
        BadParameterCase{"negative_width",
                         [](CParameterManager& p) { p.m_V_FrameSize_Width = -2; }},
        BadParameterCase{"huge_height",
                         [](CParameterManager& p) { p.m_V_FrameSize_Height = 100000; }},
        BadParameterCase{"rate_text", [](CParameterManager& p) { p.m_V_FrameRate = L"fast"; }},
        BadParameterCase{"rate_zero_den", [](CParameterManager& p) { p.m_V_FrameRate = L"25/0"; }},
        BadParameterCase{"channels", [](CParameterManager& p) { p.m_A_Channels = 99; }},
        BadParameterCase{"sample_rate", [](CParameterManager& p) { p.m_A_SampleRate = -1; }},
        BadParameterCase{"volume", [](CParameterManager& p) { p.m_A_Volume = -5; }}),
    [](const testing::TestParamInfo<BadParameterCase>& instance) { return instance.param.name; });

// Decoder straight into the sink: its own output, without the transform.
class DecoderOutputTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Media::Get().Ready()); }
    // Stops the sink first, then stops, closes and resets the decoder, and closes the sink last.
    // This runs even after a failed test, so the next test finds the decoder reset.
    void TearDown() override
    {
        m_sink.Stop();
        Decoder()->Stop();
        Decoder()->Close();
        Decoder()->Reset();
        m_sink.Close();
    }

    // Returns Open's own negative result, -2 when connecting fails, and otherwise the decoder's
    // Run result. The graph is attached after connecting, and the sink runs before the decoder.
    int Start(const char* file, int64_t rangeEnd = MM_TIME_NONE)
    {
        MediaFileInfo info = MakeInfo(Media::Get() / file);
        info.rangeEnd = rangeEnd;
        if (int result = DecoderRole()->Open(&info, MM_OPEN_RUN); result < 0)
            return result;
        if (ConnectFilters(Decoder(), &m_sink) != 0)
            return -2;
        Decoder()->SetGraph(&m_graph);
        m_sink.Run();
        return Decoder()->Run();
    }

    // m_signal is declared before m_graph and m_sink, which take it in their initializers. Members
    // initialize in declaration order, so this order must stay.
    Signal m_signal;
    CFakeGraph m_graph{m_signal};
    CRecordingSink m_sink{m_signal};
};

TEST_F(DecoderOutputTest, OddPicturesArePackedI420)
{
    // Without the transform, the decoder keeps the odd 321x241 size, and each chroma plane rounds
    // up to 161x121. A picture is therefore 77361 + 38962 = 116323 bytes, and the last of 25
    // pictures starts at 24 * 40000 = 960000 us.
    ASSERT_EQ(Start("odd_321x241.mkv"), 0);
    ASSERT_TRUE(m_signal.WaitUntil([this] { return m_sink.Ended(); }));
    std::lock_guard lock(m_sink.m_mutex);
    EXPECT_EQ(m_sink.m_videoPin.m_video.width, 321);
    EXPECT_EQ(m_sink.m_videoPin.m_video.height, 241);
    ASSERT_NEAR(double(m_sink.m_videoSamples.size()), 25, 1);
    for (const ReceivedSample& s : m_sink.m_videoSamples)
        ASSERT_EQ(s.size, 321 * 241 + 2 * 161 * 121);
    EXPECT_EQ(m_sink.m_videoSamples.front().start, 0);
    EXPECT_EQ(m_sink.m_videoSamples.back().start, 24 * 40000);
}

TEST_F(DecoderOutputTest, ReceiverThatThrowsIsReportedByTheSource)
{
    // The sink throws after three samples. With no transform in between, the source must be the
    // filter that reports the stream error.
    m_sink.m_throwText = L"refused";
    m_sink.m_throwAfter = 3;
    ASSERT_EQ(Start("h264_aac.mp4"), 0);
    ASSERT_TRUE(m_signal.WaitUntil(
        [this] { return m_graph.Has(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR); }));
    // Stop still returns 0 after the failure, and no picture end was delivered.
    EXPECT_EQ(Decoder()->Stop(), 0);
    EXPECT_EQ(m_sink.EndCount(MM_MAJOR_VIDEO), 0);
}

// A picture stream whose every packet the decoder refuses ends the run with the source's
// failure once the errors in a row pass their limit; the reader does not go on for ever.
// The run asks for the first half second only: reaching the end of the 12 s input short of
// its recorded length would fail the run too, so only the error limit can fail this one.
TEST_F(DecoderOutputTest, ADecoderThatKeepsFailingFailsTheStream)
{
    ASSERT_EQ(Start("damaged.mp4", kSecond / 2), 0);
    ASSERT_TRUE(m_signal.WaitUntil(
        [this] { return m_graph.Has(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR); }));
    EXPECT_EQ(Decoder()->Stop(), 0);
    std::lock_guard lock(m_sink.m_mutex);
    // Every packet was refused, so not one picture reaches the sink.
    EXPECT_TRUE(m_sink.m_videoSamples.empty());
}

// How far each stream of one run went.
struct StreamEnds
{
    size_t pictures = 0;
    int64_t pictureEnd = 0;
    int64_t soundFrames = 0;
    int64_t soundEnd = 0;
};

// Runs the decoder alone over the record into a sink of its own, to the end.
StreamEnds RunDecoder(MediaFileInfo info)
{
    // Takes the record by value, so the caller can run the same record twice with different
    // ranges. Failures are only EXPECTs, so it always tears down and returns its counts.
    Signal signal;
    CFakeGraph graph{signal};
    CRecordingSink sink{signal};
    StreamEnds ends;
    EXPECT_EQ(DecoderRole()->Open(&info, MM_OPEN_RUN), 0);
    EXPECT_EQ(ConnectFilters(Decoder(), &sink), 0);
    Decoder()->SetGraph(&graph);
    sink.Run();
    EXPECT_EQ(Decoder()->Run(), 0);
    EXPECT_TRUE(signal.WaitUntil([&] { return sink.Ended(); })) << "the stream did not end";
    EXPECT_TRUE(graph.Calls().empty()) << "no failure";
    sink.Stop();
    Decoder()->Stop();
    Decoder()->Close();
    Decoder()->Reset();
    sink.Close();

    // The sink's records are read under its mutex after the sink has been closed.
    std::lock_guard lock(sink.m_mutex);
    ends.pictures = sink.m_videoSamples.size();
    for (const ReceivedSample& s : sink.m_videoSamples)
        ends.pictureEnd = std::max(ends.pictureEnd, s.start + s.duration);
    for (const ReceivedSample& s : sink.m_audioSamples)
        ends.soundEnd = std::max(ends.soundEnd, s.start + s.duration);
    const int block = sink.m_audioPin.m_audio.channels * 2;
    ends.soundFrames = block ? sink.m_audioBytes / block : 0;
    return ends;
}

class WholeFileTest : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(Media::Get().Ready()); }
};

// A probed record ends at the container's length, which some containers round or stop short
// of the longer stream's last frames; a run over that range must still get every frame.
TEST_P(WholeFileTest, AnEndAtTheProbedLengthStreamsToTheRealEnd)
{
    // The probe must fill the duration and set rangeEnd to it. The decoder is closed and reset
    // before either run.
    MediaFileInfo info = MakeInfo(Media::Get() / GetParam());
    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_PROBE), 0);
    Decoder()->Close();
    Decoder()->Reset();
    ASSERT_NE(info.duration, MM_TIME_NONE);
    ASSERT_EQ(info.rangeEnd, info.duration);

    // The same record runs twice: once ending at the probed length and once with an open end. The
    // two runs must agree on every count and end.
    const StreamEnds probed = RunDecoder(info);
    info.rangeEnd = MM_TIME_NONE;
    const StreamEnds open = RunDecoder(info);

    EXPECT_EQ(probed.pictures, open.pictures);
    EXPECT_EQ(probed.pictureEnd, open.pictureEnd);
    EXPECT_EQ(probed.soundFrames, open.soundFrames);
    EXPECT_EQ(probed.soundEnd, open.soundEnd)
        << "the container's length is " << info.duration << " us";
    // The sound (2.07 s) outlasts the pictures (2 s) to the end.
    EXPECT_NEAR(double(probed.pictures), 50, 1);
    // The sound must reach at least 2.05 s, past the two seconds of pictures.
    EXPECT_GE(probed.soundEnd, 2050000);
    EXPECT_GT(probed.soundEnd, probed.pictureEnd);
}

INSTANTIATE_TEST_SUITE_P(Containers, WholeFileTest,
                         testing::Values("uneven.mp4", "uneven.mkv", "uneven.ts", "uneven.flv"),
                         [](const testing::TestParamInfo<const char*>& instance)
                         {
                             // Names each instance after the text following the first dot, so
                             // "uneven.mp4" becomes "mp4".
                             std::string name = instance.param;
                             return name.substr(name.find('.') + 1);
                         });

TEST(PluginConfigTest, TheManagerLoadsBothPluginsFromTheirFolders)
{
    // Each plugin folder is the parent folder of that plugin's built library.
    const fs::path decoderDir = fs::path(QV_FF_DECODER).parent_path();
    const fs::path transformDir = fs::path(QV_FF_TRANSFORM).parent_path();
    // The working directory is saved before the loads and restored after them, so later tests
    // resolve relative paths against it as before.
    const fs::path startDir = fs::current_path();
    CPluginManager manager;
    ASSERT_EQ(manager.LoadPluginConfig(qvtest::Wx(decoderDir)), 0);
    ASSERT_EQ(manager.LoadPluginConfig(qvtest::Wx(transformDir)), 0);
    fs::current_path(startDir);
    // Entries follow load order: the decoder first, then the transform.
    ASSERT_EQ(manager.m_plugins.size(), 2u);

    const CPluginEntry& decoder = *manager.m_plugins[0];
    ASSERT_NE(decoder.m_extensions, nullptr);
    // Each listed extension must have a positive priority in the decoder's table, and there must
    // be no "*" catch-all entry.
    for (const char* extension : {"mp4", "mkv", "avi", "mov", "wav", "mp3", "mpg", "ts"})
        EXPECT_GT(GetExtensionPriority(*decoder.m_extensions, extension), 0) << extension;
    EXPECT_EQ(decoder.m_extensions->count("*"), 0u) << "only real extensions";
    EXPECT_EQ(decoder.m_sourceFilter, Decoder());
    EXPECT_NE(dynamic_cast<IMMSourceFilter*>(decoder.m_sourceFilter), nullptr);
    EXPECT_NE(dynamic_cast<IMMSeek*>(decoder.m_sourceFilter), nullptr);
    // A path with an upper-case extension must still find the decoder entry.
    EXPECT_EQ(manager.FindDecoder("/x/clip.MKV", {}), &decoder);

    const CPluginEntry& transform = *manager.m_plugins[1];
    EXPECT_EQ(transform.m_transFilter, Transform());
    EXPECT_NE(dynamic_cast<IMMTransFilter*>(transform.m_transFilter), nullptr);
    // The transform entry carries no extension table.
    EXPECT_EQ(transform.m_extensions, nullptr);
    manager.UnloadPlugins();
}
