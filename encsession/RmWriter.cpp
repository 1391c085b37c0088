#include "encsession/RmWriter.h"

#include "encsession/CallLog.h"
#include "encsession/OutputFile.h"
#include "encsession/RmBitratePlan.h"
#include "encsession/RmHeaderPatch.h"
#include "encsession/RmTimeline.h"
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

// Gaps and overlaps of audio below this are timing jitter, not missing sound.
constexpr int64_t kAudioSlackMs = 40;
// Audio slower than this is no sound a microphone or a synthesiser made.
constexpr uint32_t kLowestAudioRate = 1000;
// The input samples the resampler's default filter spans (its filter_size).
constexpr int kResamplerFilterSamples = 32;
// Video frames repeated at most this many seconds to fill a gap.
constexpr int64_t kMaxFillSeconds = 10;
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
    // and RealAudio 1.0's packet times (RmHeaderPatch); the file is complete and flushed.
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

    const VideoRatePlan rates = PlanVideoRates(settings, framesPerSecond);
    VideoEncoderSettings encoder;
    encoder.codec = codec;
    encoder.width = static_cast<int>(width);
    encoder.height = static_cast<int>(height);
    encoder.frameRate = rate;
    encoder.bitRate = rates.bitRate;
    encoder.maxBitRate = rates.maxBitRate;
    encoder.peakBitRate = rates.peakBitRate;
    encoder.bufferBits = rates.bufferBits;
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
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
} // namespace

HRESULT RmWriter::Impl::PatchTiming()
{
    RmStreamTiming timing;
    timing.ra144 = audioEncoder && settings.audioCodec == AudioCodec::Ra144;
    timing.videoIndex = videoStream ? videoStream->index : -1;
    timing.audioIndex = audioStream ? audioStream->index : -1;
    timing.packetsWritten = packetsWritten;
    timing.audioFrames = audioFramesCoded;
    if (!RmTimingNeedsPatch(timing))
        return S_OK;
    std::unique_ptr<std::FILE, FileCloser> file(output.Reopen());
    if (!file)
        return EncResultFromErrno(errno);
    return PatchRmTiming(file.get(), timing);
}

} // namespace encsession
