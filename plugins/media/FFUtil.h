#pragma once
// Small pieces both FFmpeg plug-ins share: limits, the types their pins take and owners for the
// FFmpeg objects, so every exit path frees what it opened.

#include "engine/interfaces/MMLimits.h"
#include "engine/interfaces/MMTypes.h"
#include "pluginkit/MediaTypeHolder.h"
#include "plugins/picture/PaddedFrame.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

constexpr int kMaxPictureSide = MM_MAX_PICTURE_SIDE;
constexpr int kMaxAudioChannels = MM_MAX_AUDIO_CHANNELS;
constexpr int kMaxSampleRate = MM_MAX_SAMPLE_RATE;

// Our decoder and transform agree on this Receive answer: the receiving pin wants no more
// samples on this stream (its recording duration is reached), so the sender may stop
// decoding it. Any other answer of 0 or above means "taken".
constexpr int kReceiveEnough = 0x51560001;

// The threads a decoder is opened with: `wanted` (0: as many as the machine has), or one under
// the thread sanitizer, since FFmpeg's own decoding threads synchronise through atomics it
// cannot see in the uninstrumented library and it would report them as races.
constexpr int DecoderThreads(int wanted)
{
#if defined(__SANITIZE_THREAD__)
    static_cast<void>(wanted);
    return 1;
#else
    return wanted;
#endif
}

// What the decoder and transform pins take: I420 video and 16-bit PCM audio with sane numbers.
bool IsI420VideoType(const MMMediaType* type);
bool IsPcm16AudioType(const MMMediaType* type);

// A frame rate as a profile types it: "25", "29.97", "30000/1001". The common NTSC-style
// decimals map to their exact fractions. Empty or "0" gives 0/1 (keep the input's); text
// that is no rate gives false.
bool ParseFrameRate(const wchar_t* text, AVRational& rate);

struct AVFormatContextCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AVCodecContextFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AVPacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsContextFreer
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrContextFreer
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, AVFormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextFreer>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFreer>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFreer>;

// FFmpeg's default log level reports every damaged packet on stderr; only errors are kept,
// unless the host chose a level of its own.
void QuietFFmpegLog();
