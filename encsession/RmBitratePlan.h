#pragma once
// How a RealMedia file's bits are shared out: the sizes and rates the codecs take, the sound's
// share of the average (by codec and channels) and the picture's rate control with the rest,
// after the muxer's packet headers have taken theirs.

#include "encsession/RmSettings.h"

extern "C"
{
#include <libavutil/rational.h>
}

#include <cstdint>
#include <utility>

namespace encsession
{

// A RealAudio 1.0 frame is 20 bytes for 20 ms; a packet header per frame would add 60 % to the
// stream, so frames travel ten to a packet.
constexpr int kRa144FramesPerPacket = 10;
constexpr int kRa144FrameMs = 20;

// The picture's rate control, in bits per second and bits.
struct VideoRatePlan
{
    int64_t bitRate = 0;
    int64_t maxBitRate = 0;
    int64_t peakBitRate = 0;
    int bufferBits = 0;
};

// RealVideo 1.0 takes multiples of 16 below 4000 macroblocks, 2.0 multiples of 4; neither more
// than 4096 a side. A size is rounded up in both dimensions alike, as the transform makes odd
// sizes even; a picture that is then too large is scaled down, keeping its shape, and rounded
// down to fit.
std::pair<uint32_t, uint32_t> CodecFrameSize(VideoCodec codec, uint32_t width, uint32_t height);
// The rm header keeps a whole number of frames per second, and readers time the stream by
// it; a fractional rate (29.97) is written as the next whole one, with frames repeated now and
// then to keep the length.
AVRational FrameRateOf(double fps);
// The AC-3 encoder takes 32, 44.1 and 48 kHz; other rates go to the nearest one above.
int Ac3RateFor(uint32_t rate);
// Sound gets a share that suits its codec and channels, at most half of the file beside a
// picture; the picture gets the rest.
int64_t AudioBitrateFor(const RmSettings& settings, int channels);
// The channels the sound is encoded with: RealAudio 1.0 is mono, AC-3 here mono or stereo.
int AudioChannelsFor(const RmSettings& settings);
// The picture's share of the file's average and the bounds of its rate control, at the rate
// the stream is written at.
VideoRatePlan PlanVideoRates(const RmSettings& settings, double framesPerSecond);

} // namespace encsession
