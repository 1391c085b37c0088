#include "encsession/RmBitratePlan.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace encsession
{
namespace
{

// Largest rate-control buffer (bits) that keeps a frame below the muxer's packet limit.
constexpr int kMaxVbvBits = 480000;
// Below this the picture's rate control has nothing left to share out; the coarsest quantiser
// sets the real floor, which depends on the picture.
constexpr int64_t kLowestVideoBitrate = 16000;
// AC-3's bit rates in bits per second (the encoder takes the nearest one).
constexpr std::array<int64_t, 19> kAc3Bitrates = {
    32000,  40000,  48000,  56000,  64000,  80000,  96000,  112000, 128000, 160000,
    192000, 224000, 256000, 320000, 384000, 448000, 512000, 576000, 640000};

// What the rm muxer adds to every packet, and to every video frame inside its packet.
constexpr int kPacketHeaderBytes = 12;
constexpr int kVideoFrameHeaderBytes = 7;

int64_t TotalBitrateOf(const RmSettings& settings)
{
    return settings.avgBitrate ? settings.avgBitrate : 1000000;
}

// The highest AC-3 rate not above the given one; AC-3's lowest when none is.
int64_t Ac3RateAtMost(int64_t bitrate)
{
    int64_t chosen = kAc3Bitrates.front();
    for (int64_t rate : kAc3Bitrates)
        if (rate <= bitrate)
            chosen = rate;
    return chosen;
}

// The multiple of step at or above value, at least one step.
uint32_t RoundUpToMultiple(uint32_t value, uint32_t step)
{
    const uint32_t rounded = value / step * step + (value % step ? step : 0);
    return std::max(rounded, step);
}

// The bits per second the muxer's packet headers take for the sound.
int64_t AudioContainerBitrate(const RmSettings& settings)
{
    if (!settings.audio)
        return 0;
    if (settings.audioCodec == AudioCodec::Ra144)
        return 8 * kPacketHeaderBytes * 1000 / (kRa144FramesPerPacket * kRa144FrameMs);
    constexpr int kAc3FrameSamples = 1536;
    return 8 * kPacketHeaderBytes * int64_t(Ac3RateFor(settings.sampleRate)) / kAc3FrameSamples;
}

} // namespace

std::pair<uint32_t, uint32_t> CodecFrameSize(VideoCodec codec, uint32_t width, uint32_t height)
{
    const uint32_t step = codec == VideoCodec::Rv10 ? 16 : 4;
    constexpr uint32_t kMaxSide = 4096;
    constexpr double kMaxBlocks = 4000;
    const auto fits = [&](double w, double h)
    {
        return w <= kMaxSide && h <= kMaxSide &&
               (codec != VideoCodec::Rv10 || (w / 16.0) * (h / 16.0) < kMaxBlocks);
    };
    const uint32_t upWidth = RoundUpToMultiple(width, step);
    const uint32_t upHeight = RoundUpToMultiple(height, step);
    if (fits(upWidth, upHeight))
        return {upWidth, upHeight};

    double shrink = 1.0;
    if (width > kMaxSide || height > kMaxSide)
        shrink = std::min(double(kMaxSide) / width, double(kMaxSide) / height);
    if (codec == VideoCodec::Rv10)
    {
        const double blocks = (width / 16.0) * (height / 16.0) * shrink * shrink;
        if (blocks >= kMaxBlocks)
            shrink *= std::sqrt(kMaxBlocks / blocks);
    }
    width = static_cast<uint32_t>(width * shrink) / step * step;
    height = static_cast<uint32_t>(height * shrink) / step * step;
    return {std::max(width, step), std::max(height, step)};
}

AVRational FrameRateOf(double fps)
{
    if (!(fps > 0))
        fps = 25;
    fps = std::clamp(fps, 1.0, 120.0);
    return {static_cast<int>(std::ceil(fps - 0.001)), 1};
}

int Ac3RateFor(uint32_t rate)
{
    for (int candidate : {32000, 44100, 48000})
        if (rate <= static_cast<uint32_t>(candidate))
            return candidate;
    return 48000;
}

int64_t AudioBitrateFor(const RmSettings& settings, int channels)
{
    const int64_t total = TotalBitrateOf(settings);
    if (settings.audioCodec == AudioCodec::Ra144)
        return 8000;
    if (!settings.video) // sound alone takes the whole average, within what AC-3 offers
        return std::clamp<int64_t>(total, 32000 * channels, 320000 * channels);
    const int64_t suited =
        channels == 1 ? (total >= 256000 ? 64000 : 48000) : (total >= 384000 ? 128000 : 96000);
    return std::min(suited, Ac3RateAtMost(total / 2));
}

int AudioChannelsFor(const RmSettings& settings)
{
    return settings.audioCodec == AudioCodec::Ra144
               ? 1
               : std::clamp<int>(static_cast<int>(settings.channels), 1, 2);
}

VideoRatePlan PlanVideoRates(const RmSettings& settings, double framesPerSecond)
{
    // The average is the whole file's: audio takes its share first, the muxer's headers take
    // theirs (a packet per frame), and the rest goes to the picture.
    const int64_t total = TotalBitrateOf(settings);
    const int64_t audioShare = settings.audio
                                   ? AudioBitrateFor(settings, AudioChannelsFor(settings)) +
                                         AudioContainerBitrate(settings)
                                   : 0;
    const int64_t videoContainer =
        std::lround(8 * (kPacketHeaderBytes + kVideoFrameHeaderBytes) * framesPerSecond);
    int64_t bitrate = std::max(total - audioShare - videoContainer, kLowestVideoBitrate);
    int64_t peak =
        settings.maxBitrate > total ? int64_t(settings.maxBitrate) - audioShare : bitrate * 4;
    peak = std::max(peak, bitrate * 3 / 2);
    // The rate-control buffer bounds every frame, so the muxer's packet limit holds; the
    // encoder wants it to hold at least one average frame, two to have room.
    const int buffer = static_cast<int>(std::min<int64_t>(peak, kMaxVbvBits));
    bitrate = std::min<int64_t>(bitrate, static_cast<int64_t>(buffer * framesPerSecond / 2));

    VideoRatePlan plan;
    plan.bitRate = bitrate;
    plan.maxBitRate = static_cast<int64_t>(buffer * framesPerSecond / 2);
    plan.peakBitRate = std::max(peak, bitrate);
    plan.bufferBits = buffer;
    return plan;
}

} // namespace encsession
