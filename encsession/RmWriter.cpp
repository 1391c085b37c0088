#include "encsession/RmWriter.h"

#include "encsession/CallLog.h"
#include "encsession/OutputFile.h"
#include "encsession/SegmentEncoder.h"
#include "encsession/TaskLane.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace encsession
{
namespace
{

// Largest rate-control buffer (bits) that keeps a frame below the muxer's packet limit.
constexpr int kMaxVbvBits = 480000;
// Gaps and overlaps of audio below this are timing jitter, not missing sound.
constexpr int64_t kAudioSlackMs = 40;
// Audio slower than this is no sound a microphone or a synthesiser made.
constexpr uint32_t kLowestAudioRate = 1000;
// The input samples the resampler's default filter spans (its filter_size).
constexpr int kResamplerFilterSamples = 32;
// Video frames repeated at most this many seconds to fill a gap.
constexpr int64_t kMaxFillSeconds = 10;
// What the rm muxer adds to every packet, and to every video frame inside its packet.
constexpr int kPacketHeaderBytes = 12;
constexpr int kVideoFrameHeaderBytes = 7;
// A RealAudio 1.0 frame is 20 bytes for 20 ms; a packet header per frame would add 60 % to the
// stream, so frames travel ten to a packet.
constexpr int kRa144FramesPerPacket = 10;
constexpr int kRa144FrameMs = 20;
// Below this the picture's rate control has nothing left to share out; the coarsest quantiser
// sets the real floor, which depends on the picture.
constexpr int64_t kLowestVideoBitrate = 16000;
// AC-3's bit rates in bits per second (the encoder takes the nearest one).
constexpr std::array<int64_t, 19> kAc3Bitrates = {
    32000,  40000,  48000,  56000,  64000,  80000,  96000,  112000, 128000, 160000,
    192000, 224000, 256000, 320000, 384000, 448000, 512000, 576000, 640000};
// Sound handed over and not yet encoded holds at most this much.
constexpr size_t kAudioPendingBytes = size_t(4) << 20;

// The I/O context belongs to the job's OutputFile, which closes it.
struct FormatCloser
{
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct CodecCloser
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFree
{
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Maps each stream's sample times onto one output time line starting at 0. When a stream's
// times jump back (the next file of a merged run starts again at its beginning) or far ahead,
// the stream continues where the longest stream ended, and the other stream follows it into
// the same segment so both stay in step.
class Timeline
{
public:
    int64_t Map(int stream, int64_t start, int64_t end)
    {
        Clock& clock = clocks_[stream];
        if (!haveOrigin_)
        {
            haveOrigin_ = true;
            offset_ = -start;
        }
        if (!clock.started)
        {
            clock.started = true;
            clock.offset = offset_;
            clock.epoch = epoch_;
        }
        else if (Jumped(clock, start + clock.offset))
        {
            if (clock.epoch != epoch_)
            {
                clock.offset = offset_;
                clock.epoch = epoch_;
            }
            if (Jumped(clock, start + clock.offset))
            {
                int64_t reached = 0;
                for (const Clock& any : clocks_)
                    if (any.started)
                        reached = std::max(reached, any.lastEnd);
                ++epoch_;
                offset_ = reached - start;
                clock.offset = offset_;
                clock.epoch = epoch_;
            }
        }
        int64_t mapped = start + clock.offset;
        clock.lastStart = mapped;
        clock.lastEnd = std::max(clock.lastEnd, std::max(end, start) + clock.offset);
        return mapped;
    }

    int64_t MapEnd(int stream, int64_t end) const
    {
        const Clock& clock = clocks_[stream];
        return end + (clock.started ? clock.offset : offset_);
    }

private:
    struct Clock
    {
        bool started = false;
        int64_t offset = 0;
        unsigned epoch = 0;
        int64_t lastStart = 0;
        int64_t lastEnd = 0;
    };

    static bool Jumped(const Clock& clock, int64_t time)
    {
        constexpr int64_t kBackMs = 20;
        constexpr int64_t kAheadMs = 5000;
        return time < clock.lastStart - kBackMs || time > clock.lastEnd + kAheadMs;
    }

    bool haveOrigin_ = false;
    int64_t offset_ = 0;
    unsigned epoch_ = 0;
    std::array<Clock, 2> clocks_;
};

// The multiple of step at or above value, at least one step.
uint32_t RoundUpToMultiple(uint32_t value, uint32_t step)
{
    const uint32_t rounded = value / step * step + (value % step ? step : 0);
    return std::max(rounded, step);
}

// RealVideo 1.0 takes multiples of 16 below 4000 macroblocks, 2.0 multiples of 4; neither more
// than 4096 a side. A size is rounded up in both dimensions alike, as the transform makes odd
// sizes even; a picture that is then too large is scaled down, keeping its shape, and rounded
// down to fit.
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

// The rm header keeps a whole number of frames per second, and readers time the stream by
// it; a fractional rate (29.97) is written as the next whole one, with frames repeated now and
// then to keep the length.
AVRational FrameRateOf(double fps)
{
    if (!(fps > 0))
        fps = 25;
    fps = std::clamp(fps, 1.0, 120.0);
    return {static_cast<int>(std::ceil(fps - 0.001)), 1};
}

// The AC-3 encoder takes 32, 44.1 and 48 kHz; other rates go to the nearest one above.
int Ac3RateFor(uint32_t rate)
{
    for (int candidate : {32000, 44100, 48000})
        if (rate <= static_cast<uint32_t>(candidate))
            return candidate;
    return 48000;
}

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

// Sound gets a share that suits its codec and channels, at most half of the file beside a
// picture; the picture gets the rest.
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

int AudioChannelsFor(const RmSettings& settings)
{
    return settings.audioCodec == AudioCodec::Ra144
               ? 1
               : std::clamp<int>(static_cast<int>(settings.channels), 1, 2);
}

// The cores this process may run on.
unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// What the writer made of the settings after rounding to what the codecs take.
struct RmLayout
{
    int frameRateNum = 0;
    int frameRateDen = 1;
};

} // namespace

struct RmWriter::Impl
{
    RmSettings settings;
    RmLayout layout;
    OutputFile output;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVPacket, PacketFree> packet;
    bool headerWritten = false;
    bool finished = false;
    HRESULT finishResult = S_OK;
    // The video workers and the audio lane write packets beside the job's thread.
    std::mutex muxLock;
    std::atomic<bool> broken{false};
    std::atomic<HRESULT> failure{S_OK}; // what broke the file
    Timeline timeline;

    // Video.
    AVStream* videoStream = nullptr;
    int64_t videoSubmitted = 0; // output frame slots filled, repeats included
    int64_t videoMuxed = 0;     // under muxLock
    bool videoEnded = false;

    // Audio.
    std::unique_ptr<AVCodecContext, CodecCloser> audioEncoder;
    AVStream* audioStream = nullptr;
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    FramePtr audioFrame;
    int audioFill = 0;
    int64_t audioInputSamples = 0;   // input samples handed to the lane, silence included
    int64_t audioFramesSent = 0;     // frames handed to the encoder
    int64_t audioFramesCoded = 0;    // frames the encoder gave back
    std::vector<uint8_t> audioGroup; // RealAudio 1.0 frames waiting for their packet
    int64_t audioGroupFirst = 0;     // the first of them
    bool audioEnded = false;

    // Packets written per stream (by stream index), under muxLock.
    std::array<int64_t, 2> packetsWritten{};

    // The encoders' threads go before what they use.
    std::unique_ptr<SegmentEncoder> video;
    TaskLane audioLane{kAudioPendingBytes};

    HRESULT OpenVideo();
    HRESULT OpenAudio();
    // pts and duration in the encoder's time base.
    HRESULT WritePacket(AVStream* stream, AVCodecContext* encoder, int64_t pts, int64_t duration);
    HRESULT MuxLocked(AVPacket& out, AVStream* stream, AVRational timeBase, int64_t pts,
                      int64_t duration);
    HRESULT MuxVideo(AVPacket& out);

    FramePtr PictureFromInput(const uint8_t* data, AVBufferRef* owner);

    HRESULT FeedAudio(const uint8_t* data, int64_t samples);
    HRESULT FeedSilence(int64_t samples);
    HRESULT EncodeAudioFrame(AVFrame* frame);
    HRESULT WriteAudioGroup();
    HRESULT DrainAudio();

    // Puts right the lengths the rm muxer writes into the header where it cannot know them,
    // and RealAudio 1.0's packet times; the file is complete and flushed.
    HRESULT PatchTiming();
};

RmWriter::RmWriter() : impl_(std::make_unique<Impl>()) {}

RmWriter::~RmWriter()
{
    Finish();
}

size_t RmWriter::VideoFrameBytes() const
{
    const size_t width = impl_->settings.width;
    const size_t height = impl_->settings.height;
    return width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
}

HRESULT RmWriter::Open(const RmSettings& settings, std::unique_ptr<RmWriter>& writer)
{
    std::unique_ptr<RmWriter> made(new RmWriter);
    Impl& impl = *made->impl_;
    impl.settings = settings;
    if (!settings.video && !settings.audio)
        return E_INVALIDARG;

    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "rm", settings.path.c_str()) < 0 ||
        !format)
        return E_OUTOFMEMORY;
    impl.format.reset(format);
    impl.packet.reset(av_packet_alloc());
    if (!impl.packet)
        return E_OUTOFMEMORY;
    for (const auto& [key, value] : settings.metadata)
        av_dict_set(&format->metadata, key.c_str(), value.c_str(), 0);
    // The picture's packets come later than the sound's, by what its encoders have in hand:
    // the muxer holds the sound back for them instead of writing it seconds ahead.
    format->max_interleave_delta = 0;

    // Video is stream 0, as players expect.
    if (settings.video)
        if (HRESULT hr = impl.OpenVideo(); EncFailed(hr))
            return hr;
    if (settings.audio)
        if (HRESULT hr = impl.OpenAudio(); EncFailed(hr))
            return hr;

    if (HRESULT opened = impl.output.Open(settings.path, CallLog::DiskSpace()); EncFailed(opened))
        return opened;
    format->pb = impl.output.Context();
    if (const int written = avformat_write_header(format, nullptr); written < 0)
        return ResultFromAvError(written);
    impl.headerWritten = true;
    writer = std::move(made);
    return S_OK;
}

HRESULT RmWriter::Impl::OpenVideo()
{
    const bool rv10 = settings.videoCodec == VideoCodec::Rv10;
    const AVCodec* codec = avcodec_find_encoder(rv10 ? AV_CODEC_ID_RV10 : AV_CODEC_ID_RV20);
    if (!codec || settings.width == 0 || settings.height == 0)
        return ENC_E_CODEC_INIT_FAILED;

    auto [width, height] = CodecFrameSize(
        settings.videoCodec, settings.outputWidth ? settings.outputWidth : settings.width,
        settings.outputHeight ? settings.outputHeight : settings.height);
    double fps = settings.frameRate;
    if (settings.maxFrameRate > 0 && settings.maxFrameRate < fps)
        fps = settings.maxFrameRate;
    const AVRational rate = FrameRateOf(fps);
    const double framesPerSecond = av_q2d(rate);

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

    VideoEncoderSettings encoder;
    encoder.codec = codec;
    encoder.width = static_cast<int>(width);
    encoder.height = static_cast<int>(height);
    encoder.frameRate = rate;
    encoder.bitRate = bitrate;
    encoder.maxBitRate = static_cast<int64_t>(buffer * framesPerSecond / 2);
    encoder.peakBitRate = std::max(peak, bitrate);
    encoder.bufferBits = buffer;
    encoder.gopSize = static_cast<int>(std::clamp(
        std::lround(framesPerSecond * std::max(settings.keyFrameInterval, 0.1)), 1L, 600L));
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const size_t inputBytes = av_image_get_buffer_size(
        AV_PIX_FMT_YUV420P, static_cast<int>(settings.width), static_cast<int>(settings.height), 1);
    const size_t outputBytes = size_t(width) * height * 3 / 2;
    SegmentPlan plan = PlanSegments(std::max(inputBytes, outputBytes), encoder.gopSize,
                                    framesPerSecond, UsableCores());
    if (const CallLog::SegmentSwitch asked = CallLog::Segments(); asked.frames > 0)
    {
        plan.segmentFrames = asked.frames;
        plan.workers = asked.workers;
        plan.budgetBytes = size_t(asked.pictures) * inputBytes;
        plan.shortestSplit = 0; // an asked-for cut is kept as it is
    }

    videoStream = avformat_new_stream(format.get(), nullptr);
    if (!videoStream)
        return E_OUTOFMEMORY;
    if (HRESULT hr = SegmentEncoder::Open(
            encoder, plan, [this](AVPacket& out) { return MuxVideo(out); }, videoStream->codecpar,
            video);
        EncFailed(hr))
        return hr;
    // The muxer counts frames at the stream's rate, so its time base is one frame.
    videoStream->time_base = av_inv_q(rate);
    videoStream->avg_frame_rate = rate;
    videoStream->r_frame_rate = rate;

    layout.frameRateNum = rate.num;
    layout.frameRateDen = rate.den;
    return S_OK;
}

HRESULT RmWriter::Impl::OpenAudio()
{
    const bool ra144 = settings.audioCodec == AudioCodec::Ra144;
    const AVCodec* codec =
        ra144 ? avcodec_find_encoder(AV_CODEC_ID_RA_144) : avcodec_find_encoder_by_name("ac3");
    if (!codec || settings.sampleRate == 0 || settings.channels == 0)
        return ENC_E_CODEC_INIT_FAILED;

    std::unique_ptr<AVCodecContext, CodecCloser> encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return E_OUTOFMEMORY;
    const int channels = AudioChannelsFor(settings);
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->sample_rate = ra144 ? 8000 : Ac3RateFor(settings.sampleRate);
    encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    encoder->time_base = {1, encoder->sample_rate};
    encoder->bit_rate = AudioBitrateFor(settings, channels);
    encoder->thread_count = 0;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return ENC_E_CODEC_INIT_FAILED;

    audioStream = avformat_new_stream(format.get(), nullptr);
    if (!audioStream || avcodec_parameters_from_context(audioStream->codecpar, encoder.get()) < 0)
        return E_OUTOFMEMORY;
    audioStream->time_base = encoder->time_base;

    AVChannelLayout input;
    av_channel_layout_default(&input, static_cast<int>(settings.channels));
    SwrContext* made = nullptr;
    int status = swr_alloc_set_opts2(&made, &encoder->ch_layout, encoder->sample_fmt,
                                     encoder->sample_rate, &input, AV_SAMPLE_FMT_S16,
                                     static_cast<int>(settings.sampleRate), 0, nullptr);
    av_channel_layout_uninit(&input);
    resampler.reset(made);
    if (status < 0 || !resampler)
        return ENC_E_CODEC_INIT_FAILED;
    // Below any real audio rate (a few samples a second) the default filter waits for more
    // input than the whole file holds and gives nothing; the shortest one gives every sample.
    if (settings.sampleRate < kLowestAudioRate &&
        av_opt_set_int(resampler.get(), "filter_size", 1, 0) < 0)
        return ENC_E_CODEC_INIT_FAILED;
    if (swr_init(resampler.get()) < 0)
        return ENC_E_CODEC_INIT_FAILED;

    audioFrame.reset(av_frame_alloc());
    if (!audioFrame)
        return E_OUTOFMEMORY;
    audioFrame->format = encoder->sample_fmt;
    audioFrame->nb_samples = encoder->frame_size;
    audioFrame->sample_rate = encoder->sample_rate;
    if (av_channel_layout_copy(&audioFrame->ch_layout, &encoder->ch_layout) < 0 ||
        av_frame_get_buffer(audioFrame.get(), 0) < 0)
        return E_OUTOFMEMORY;

    audioEncoder = std::move(encoder);
    return S_OK;
}

HRESULT RmWriter::Impl::WritePacket(AVStream* stream, AVCodecContext* encoder, int64_t pts,
                                    int64_t duration)
{
    std::lock_guard guard(muxLock);
    return MuxLocked(*packet, stream, encoder->time_base, pts, duration);
}

// The video packets come in stream order, one at a time, from the encoder's threads.
HRESULT RmWriter::Impl::MuxVideo(AVPacket& out)
{
    std::lock_guard guard(muxLock);
    const int64_t pts = videoMuxed++;
    return MuxLocked(out, videoStream, {layout.frameRateDen, layout.frameRateNum}, pts, 1);
}

HRESULT RmWriter::Impl::MuxLocked(AVPacket& out, AVStream* stream, AVRational timeBase, int64_t pts,
                                  int64_t duration)
{
    if (broken)
    {
        av_packet_unref(&out);
        return failure;
    }
    // The muxer times packets by counting them; our own count keeps the order it needs.
    out.stream_index = stream->index;
    out.pts = out.dts = pts;
    out.duration = duration;
    av_packet_rescale_ts(&out, timeBase, stream->time_base);
    if (stream->index >= 0 && size_t(stream->index) < packetsWritten.size())
        ++packetsWritten[size_t(stream->index)];
    if (const int written = av_interleaved_write_frame(format.get(), &out); written < 0)
    {
        // A full disk or a lost device: nothing more can go into this file.
        failure = ResultFromAvError(written);
        broken = true;
        return failure;
    }
    return S_OK;
}

FramePtr RmWriter::Impl::PictureFromInput(const uint8_t* data, AVBufferRef* owner)
{
    const int width = static_cast<int>(settings.width);
    const int height = static_cast<int>(settings.height);
    const int chromaWidth = (width + 1) / 2;
    const size_t lumaBytes = size_t(width) * height;
    const size_t chromaBytes = size_t(chromaWidth) * ((height + 1) / 2);
    // YV12: the V plane comes before the U plane.
    const uint8_t* planes[3] = {data, data + lumaBytes + chromaBytes, data + lumaBytes};
    const int strides[3] = {width, chromaWidth, chromaWidth};

    if (!owner)
    {
        // The data is the caller's only while the call lasts.
        FramePtr picture(av_frame_alloc());
        if (!picture)
            return nullptr;
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            return nullptr;
        av_image_copy(picture->data, picture->linesize, planes, strides, AV_PIX_FMT_YUV420P, width,
                      height);
        return picture;
    }
    // The input buffer is handed to the encoder as it is: its own copy is the only one; the
    // encoder's threads scale it where the sizes differ.
    FramePtr picture(av_frame_alloc());
    if (!picture || !(picture->buf[0] = av_buffer_ref(owner)))
        return nullptr;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    for (int plane = 0; plane < 3; ++plane)
    {
        picture->data[plane] = const_cast<uint8_t*>(planes[plane]);
        picture->linesize[plane] = strides[plane];
    }
    return picture;
}

HRESULT RmWriter::WriteVideo(const uint8_t* data, size_t size, AVBufferRef* owner, int64_t startMs,
                             int64_t endMs, bool timed)
{
    Impl& impl = *impl_;
    if (impl.broken)
        return impl.failure;
    if (!impl.video || impl.videoEnded || impl.finished)
        return E_FAIL;
    if (!data || size < VideoFrameBytes())
        return E_INVALIDARG;

    int64_t copies = 1;
    if (timed)
    {
        // The muxer times frames by counting them, so the stream is made constant-rate here:
        // a frame is repeated over a gap and dropped when it comes early.
        const int64_t at = impl.timeline.Map(0, startMs, endMs);
        const int64_t index =
            av_rescale_rnd(at, impl.layout.frameRateNum, int64_t(impl.layout.frameRateDen) * 1000,
                           AV_ROUND_NEAR_INF);
        if (index < impl.videoSubmitted && impl.videoSubmitted > 0)
            return S_OK;
        const int64_t limit =
            kMaxFillSeconds * impl.layout.frameRateNum / impl.layout.frameRateDen + 1;
        copies = std::min(std::max<int64_t>(index - impl.videoSubmitted + 1, 1), limit);
    }
    FramePtr picture = impl.PictureFromInput(data, owner);
    if (!picture)
        return E_OUTOFMEMORY;
    impl.videoSubmitted += copies;
    return impl.video->Submit(SegmentEncoder::PicturePtr(picture.release()), copies);
}

HRESULT RmWriter::EndVideo(int64_t endMs, bool timed)
{
    Impl& impl = *impl_;
    if (!impl.video || impl.videoEnded)
        return S_OK;
    impl.videoEnded = true;
    HRESULT hr = S_OK;
    const bool broken = impl.broken;
    if (timed && impl.videoSubmitted > 0 && !broken)
    {
        // The last frame lasts until the stream's end.
        const int64_t end =
            av_rescale_rnd(impl.timeline.MapEnd(0, endMs), impl.layout.frameRateNum,
                           int64_t(impl.layout.frameRateDen) * 1000, AV_ROUND_NEAR_INF);
        const int64_t limit = kMaxFillSeconds * impl.layout.frameRateNum / impl.layout.frameRateDen;
        const int64_t fill = std::clamp<int64_t>(end - impl.videoSubmitted, 0, limit);
        if (fill > 0)
        {
            impl.videoSubmitted += fill;
            hr = impl.video->Repeat(fill);
        }
    }
    // The threads end here in any case: nothing may write into the file after its trailer.
    if (broken)
        impl.video->Abandon(impl.failure);
    HRESULT finished = impl.video->Finish();
    if (EncSucceeded(hr) && !broken)
        hr = finished;
    return hr;
}

HRESULT RmWriter::Impl::EncodeAudioFrame(AVFrame* frame)
{
    const int frameSize = audioEncoder->frame_size;
    if (frame)
        frame->pts = audioFramesSent++ * frameSize;
    if (avcodec_send_frame(audioEncoder.get(), frame) < 0)
        return E_FAIL;
    while (avcodec_receive_packet(audioEncoder.get(), packet.get()) == 0)
    {
        const int64_t index = audioFramesCoded++;
        if (settings.audioCodec == AudioCodec::Ra144)
        {
            if (audioGroup.empty())
                audioGroupFirst = index;
            audioGroup.insert(audioGroup.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
            if (audioFramesCoded - audioGroupFirst == kRa144FramesPerPacket)
                if (HRESULT hr = WriteAudioGroup(); EncFailed(hr))
                    return hr;
            continue;
        }
        if (HRESULT hr = WritePacket(audioStream, audioEncoder.get(), index * frameSize, frameSize);
            EncFailed(hr))
            return hr;
    }
    return S_OK;
}

HRESULT RmWriter::Impl::WriteAudioGroup()
{
    if (audioGroup.empty())
        return S_OK;
    const int64_t frames = audioFramesCoded - audioGroupFirst;
    if (av_new_packet(packet.get(), static_cast<int>(audioGroup.size())) < 0)
        return E_OUTOFMEMORY;
    std::memcpy(packet->data, audioGroup.data(), audioGroup.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    audioGroup.clear();
    const int frameSize = audioEncoder->frame_size;
    return WritePacket(audioStream, audioEncoder.get(), audioGroupFirst * frameSize,
                       frames * frameSize);
}

HRESULT RmWriter::Impl::FeedAudio(const uint8_t* data, int64_t samples)
{
    const int frameSize = audioEncoder->frame_size;
    const int bytesPerSample = av_get_bytes_per_sample(audioEncoder->sample_fmt);
    const bool planar = av_sample_fmt_is_planar(audioEncoder->sample_fmt);
    const int channels = audioEncoder->ch_layout.nb_channels;
    const uint8_t* input[1] = {data};
    int pending = static_cast<int>(samples);
    for (;;)
    {
        if (audioFill == 0 && av_frame_make_writable(audioFrame.get()) < 0)
            return E_OUTOFMEMORY;
        uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
        for (int plane = 0; plane < (planar ? channels : 1); ++plane)
            planes[plane] = audioFrame->data[plane] +
                            size_t(audioFill) * bytesPerSample * (planar ? 1 : channels);
        // With input given, swr converts what fits and keeps the rest for the next call.
        const int made =
            data ? swr_convert(resampler.get(), planes, frameSize - audioFill, input, pending)
                 : swr_convert(resampler.get(), planes, frameSize - audioFill, nullptr, 0);
        if (made < 0)
            return E_FAIL;
        pending = 0;
        audioFill += made;
        if (audioFill < frameSize)
            return S_OK;
        audioFill = 0;
        if (HRESULT hr = EncodeAudioFrame(audioFrame.get()); EncFailed(hr))
            return hr;
    }
}

HRESULT RmWriter::Impl::FeedSilence(int64_t samples)
{
    static const std::array<uint8_t, 4096 * 4> zeros{};
    const int64_t chunk = zeros.size() / (2 * settings.channels);
    while (samples > 0)
    {
        const int64_t now = std::min(samples, chunk);
        if (HRESULT hr = FeedAudio(zeros.data(), now); EncFailed(hr))
            return hr;
        samples -= now;
    }
    return S_OK;
}

HRESULT RmWriter::WriteAudio(const uint8_t* data, size_t size, int64_t startMs, int64_t endMs,
                             bool timed)
{
    Impl& impl = *impl_;
    if (impl.broken)
        return impl.failure;
    if (!impl.audioEncoder || impl.audioEnded || impl.finished)
        return E_FAIL;
    if (!data)
        return E_POINTER;
    const size_t frameBytes = 2 * size_t(impl.settings.channels);
    int64_t samples = static_cast<int64_t>(size / frameBytes);
    if (samples == 0)
        return S_OK;
    if (timed)
    {
        // Keep the sound where the time line says it belongs: fill gaps with silence and cut
        // what overlaps sound already written.
        const int64_t rate = impl.settings.sampleRate;
        const int64_t at = impl.timeline.Map(1, startMs, endMs);
        const int64_t expected = impl.audioInputSamples * 1000 / rate;
        if (at > expected + kAudioSlackMs)
        {
            const int64_t gap = std::min(at - expected, kMaxFillSeconds * 1000) * rate / 1000;
            impl.audioInputSamples += gap;
            if (HRESULT hr = impl.audioLane.Post([&impl, gap] { return impl.FeedSilence(gap); }, 0);
                EncFailed(hr))
                return hr;
        }
        else if (at < expected - kAudioSlackMs)
        {
            const int64_t skip = std::min(samples, (expected - at) * rate / 1000);
            data += skip * frameBytes;
            samples -= skip;
        }
    }
    if (samples <= 0)
        return S_OK;
    // The sound is encoded on a thread of its own, beside the picture's.
    impl.audioInputSamples += samples;
    std::vector<uint8_t> sound(data, data + samples * frameBytes);
    const size_t bytes = sound.size();
    return impl.audioLane.Post([&impl, sound = std::move(sound), samples]
                               { return impl.FeedAudio(sound.data(), samples); },
                               bytes);
}

HRESULT RmWriter::Impl::DrainAudio()
{
    // Take what the resampler still holds, pad the last frame with silence, flush.
    if (HRESULT hr = FeedAudio(nullptr, 0); EncFailed(hr))
        return hr;
    if (audioInputSamples > 0 && audioFramesSent == 0 && audioFill == 0)
    {
        // Sound shorter than the resampler's filter (a few milliseconds) stays inside it even
        // at the flush; silence behind it carries it out, so a file with sound has sound.
        const std::vector<uint8_t> zeros(size_t(kResamplerFilterSamples) * 2 * settings.channels);
        if (HRESULT hr = FeedAudio(zeros.data(), kResamplerFilterSamples); EncFailed(hr))
            return hr;
        if (HRESULT hr = FeedAudio(nullptr, 0); EncFailed(hr))
            return hr;
    }
    if (audioFill > 0)
    {
        av_samples_set_silence(audioFrame->data, audioFill, audioEncoder->frame_size - audioFill,
                               audioEncoder->ch_layout.nb_channels, audioEncoder->sample_fmt);
        audioFill = 0;
        if (HRESULT hr = EncodeAudioFrame(audioFrame.get()); EncFailed(hr))
            return hr;
    }
    if (HRESULT hr = EncodeAudioFrame(nullptr); EncFailed(hr))
        return hr;
    return WriteAudioGroup();
}

HRESULT RmWriter::EndAudio()
{
    Impl& impl = *impl_;
    if (!impl.audioEncoder || impl.audioEnded)
        return S_OK;
    impl.audioEnded = true;
    // The lane is idle when this returns: nothing may write into the file after its trailer.
    if (impl.broken)
    {
        impl.audioLane.Wait();
        return impl.failure;
    }
    const HRESULT posted = impl.audioLane.Post([&impl] { return impl.DrainAudio(); }, 0);
    const HRESULT drained = impl.audioLane.Wait();
    return EncFailed(posted) ? posted : drained;
}

HRESULT RmWriter::Finish()
{
    Impl& impl = *impl_;
    if (impl.finished)
        return impl.finishResult;
    HRESULT hr = S_OK;
    if (impl.headerWritten)
    {
        HRESULT video = EndVideo(0, false);
        HRESULT audio = EndAudio();
        hr = EncFailed(video) ? video : audio;
        if (const int written = av_write_trailer(impl.format.get());
            written < 0 && EncSucceeded(hr))
            hr = ResultFromAvError(written);
        impl.format->pb = nullptr;
        if (HRESULT flushed = impl.output.Flush(); EncFailed(flushed) && EncSucceeded(hr))
            hr = flushed;
        if (HRESULT patched = impl.PatchTiming(); EncFailed(patched) && EncSucceeded(hr))
            hr = patched;
        // The file takes its name also when it could not be finished: the caller learns why
        // and decides what becomes of it.
        if (HRESULT published = impl.output.Publish(); EncFailed(published) && EncSucceeded(hr))
            hr = published;
    }
    impl.finished = true;
    impl.finishResult = hr;
    return hr;
}

namespace
{

uint32_t ReadBe(std::FILE* file, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
    {
        int byte = std::fgetc(file);
        if (byte == EOF)
            return 0;
        value = (value << 8) | uint32_t(byte);
    }
    return value;
}

void WriteBe32(std::FILE* file, long at, uint32_t value)
{
    const unsigned char bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                                    uint8_t(value)};
    std::fseek(file, at, SEEK_SET);
    std::fwrite(bytes, 1, 4, file);
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// The rm muxer gives a stream it never got a packet for (a sound track without a single
// sample, say) a length of an hour, and the file the longest of its streams' lengths: such a
// stream's length is 0. It also finds no frame duration for RealAudio 1.0 and stamps every
// audio packet, and the stream's length, with 0, which players read as a stream of no
// duration; every packet but the last holds kRa144FramesPerPacket frames of 20 ms. Both are
// put right in place once the file is complete, before it takes its name.
HRESULT RmWriter::Impl::PatchTiming()
{
    const bool ra144 = audioEncoder && settings.audioCodec == AudioCodec::Ra144;
    const bool emptyStream = (videoStream && packetsWritten[size_t(videoStream->index)] == 0) ||
                             (audioStream && packetsWritten[size_t(audioStream->index)] == 0);
    if (!ra144 && !emptyStream)
        return S_OK;
    std::unique_ptr<std::FILE, FileCloser> file(output.Reopen());
    if (!file)
        return EncResultFromErrno(errno);
    std::FILE* f = file.get();
    const uint32_t audioIndex = audioStream ? static_cast<uint32_t>(audioStream->index) : ~0u;
    const uint32_t audioMs = static_cast<uint32_t>(audioFramesCoded * kRa144FrameMs);
    long propDuration = -1;
    uint32_t longest = 0;
    long at = 0;
    long dataStart = -1;
    for (int chunks = 0; chunks < 64 && dataStart < 0; ++chunks)
    {
        if (std::fseek(f, at, SEEK_SET) != 0)
            return E_FAIL;
        const uint32_t id = ReadBe(f, 4);
        const uint32_t size = ReadBe(f, 4);
        if (size < 10)
            return E_FAIL;
        if (id == MKBETAG('P', 'R', 'O', 'P'))
            propDuration = at + 30;
        else if (id == MKBETAG('M', 'D', 'P', 'R'))
        {
            std::fseek(f, at + 10, SEEK_SET);
            const uint32_t number = ReadBe(f, 2);
            std::fseek(f, at + 36, SEEK_SET);
            uint32_t duration = ReadBe(f, 4);
            if (number < packetsWritten.size() && packetsWritten[number] == 0)
                duration = 0;
            else if (ra144 && number == audioIndex)
                duration = audioMs;
            WriteBe32(f, at + 36, duration);
            longest = std::max(longest, duration);
        }
        else if (id == MKBETAG('D', 'A', 'T', 'A'))
            dataStart = at + 18;
        at += static_cast<long>(size);
    }
    if (propDuration < 0 || dataStart < 0)
        return E_FAIL;
    WriteBe32(f, propDuration, longest);
    if (!ra144)
        return std::fflush(f) == 0 ? S_OK : EncResultFromErrno(errno);

    uint32_t audioPacket = 0;
    for (at = dataStart;;)
    {
        if (std::fseek(f, at, SEEK_SET) != 0)
            break;
        const uint32_t version = ReadBe(f, 2);
        const uint32_t length = ReadBe(f, 2);
        const uint32_t number = ReadBe(f, 2);
        if (version != 0 || length < 12 || std::feof(f))
            break;
        if (number == audioIndex)
            WriteBe32(f, at + 6, audioPacket++ * kRa144FramesPerPacket * kRa144FrameMs);
        at += static_cast<long>(length);
    }
    return std::fflush(f) == 0 ? S_OK : EncResultFromErrno(errno);
}

} // namespace encsession
