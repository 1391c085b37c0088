// The RealMedia writer's parts that decide without FFmpeg's encoders: the time line the streams'
// samples are mapped onto, the sharing out of the bit rate, and when the header needs patching.
#include "encsession/RmBitratePlan.h"
#include "encsession/RmHeaderPatch.h"
#include "encsession/RmTimeline.h"

#include <gtest/gtest.h>

namespace encsession
{
namespace
{

TEST(RmTimelineTest, TheFirstSampleIsTimeZeroAndAJumpBackContinuesWhereTheLongestStreamEnded)
{
    Timeline timeline;
    EXPECT_EQ(timeline.Map(0, 1000, 1040), 0);
    EXPECT_EQ(timeline.Map(1, 1000, 1100), 0);
    EXPECT_EQ(timeline.Map(0, 2000, 2040), 1000);
    EXPECT_EQ(timeline.Map(1, 1100, 2100), 100);
    // The next file of a merged run starts again at 0: the sound had reached 1100.
    EXPECT_EQ(timeline.Map(0, 0, 40), 1100);
    // The sound follows the picture into the same segment.
    EXPECT_EQ(timeline.Map(1, 0, 100), 1100);
    EXPECT_EQ(timeline.MapEnd(0, 40), 1140);
}

TEST(RmTimelineTest, AStreamNotStartedEndsOnTheFirstStreamsTimeLine)
{
    Timeline timeline;
    EXPECT_EQ(timeline.Map(0, 500, 540), 0);
    EXPECT_EQ(timeline.MapEnd(1, 700), 200);
}

TEST(RmBitratePlanTest, ThePictureGetsWhatTheSoundAndThePacketHeadersLeave)
{
    RmSettings settings;
    settings.video = true;
    settings.avgBitrate = 1000000;
    VideoRatePlan plan = PlanVideoRates(settings, 25);
    // 19 bytes of headers per frame at 25 frames a second take 3800 bits per second.
    EXPECT_EQ(plan.bitRate, 996200);
    EXPECT_EQ(plan.peakBitRate, 996200 * 4);
    EXPECT_EQ(plan.bufferBits, 480000);
    EXPECT_EQ(plan.maxBitRate, 480000 * 25 / 2);

    settings.audio = true;
    settings.sampleRate = 44100;
    settings.channels = 2;
    // Stereo AC-3 takes 128 kbit/s and its packet headers 2756 bit/s.
    EXPECT_EQ(PlanVideoRates(settings, 25).bitRate, 1000000 - 128000 - 2756 - 3800);

    settings.audio = false;
    settings.avgBitrate = 10000;
    EXPECT_EQ(PlanVideoRates(settings, 25).bitRate, 16000);
}

TEST(RmBitratePlanTest, SoundSharesFollowTheCodecAndTheChannels)
{
    RmSettings settings;
    settings.audio = true;
    settings.channels = 2;
    settings.avgBitrate = 1000000;
    // Sound alone takes the whole average, within what AC-3 offers.
    EXPECT_EQ(AudioBitrateFor(settings, 2), 640000);
    settings.video = true;
    EXPECT_EQ(AudioBitrateFor(settings, 2), 128000);
    EXPECT_EQ(AudioBitrateFor(settings, 1), 64000);
    settings.audioCodec = AudioCodec::Ra144;
    EXPECT_EQ(AudioBitrateFor(settings, 1), 8000);
    EXPECT_EQ(AudioChannelsFor(settings), 1);
    settings.audioCodec = AudioCodec::Ac3;
    settings.channels = 6;
    EXPECT_EQ(AudioChannelsFor(settings), 2);
    EXPECT_EQ(Ac3RateFor(22050), 32000);
    EXPECT_EQ(Ac3RateFor(44100), 44100);
    EXPECT_EQ(Ac3RateFor(96000), 48000);
}

TEST(RmBitratePlanTest, SizesAndRatesAreOnesTheCodecsTake)
{
    EXPECT_EQ(CodecFrameSize(VideoCodec::Rv20, 321, 241), std::make_pair(324u, 244u));
    EXPECT_EQ(CodecFrameSize(VideoCodec::Rv10, 321, 241), std::make_pair(336u, 256u));
    EXPECT_EQ(CodecFrameSize(VideoCodec::Rv20, 5000, 100), std::make_pair(4096u, 80u));
    EXPECT_EQ(FrameRateOf(29.97).num, 30);
    EXPECT_EQ(FrameRateOf(0).num, 25);
    EXPECT_EQ(FrameRateOf(200).num, 120);
}

TEST(RmHeaderPatchTest, OnlyRealAudioOrAStreamWithoutPacketsNeedsPatching)
{
    RmStreamTiming timing;
    timing.videoIndex = 0;
    timing.audioIndex = 1;
    timing.packetsWritten = {10, 5};
    EXPECT_FALSE(RmTimingNeedsPatch(timing));
    timing.packetsWritten = {10, 0};
    EXPECT_TRUE(RmTimingNeedsPatch(timing));
    timing.audioIndex = -1;
    EXPECT_FALSE(RmTimingNeedsPatch(timing));
    timing.ra144 = true;
    EXPECT_TRUE(RmTimingNeedsPatch(timing));
}

} // namespace
} // namespace encsession
