#include "encsession/SegmentEncoder.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

namespace encsession
{
namespace
{

// A fresh encoder's rate control knows nothing of the picture: it starts at fine quantisers,
// spends its buffer on the first frames and only then finds its level. Every segment began
// with a burst of sharp frames, 7 dB above the rest, visible every few seconds; and where the
// buffer is small for the frames (1920x1080) its buffer check encoded them again and again, a
// step coarser each time, which doubled the work. So the first frames of a segment (a third,
// from 10 to 30) are coded no finer than the quantiser the stream settled on in the segments
// before; the key frame then gets what a single encoder gives one, and the rest follow.
constexpr int64_t kFewestSteadyFrames = 10;
constexpr int64_t kMostSteadyFrames = 30;
// The frames a fresh encoder is held to the tight ceiling ConfigureRate sets; later frames
// count as settled.
constexpr int kTightFrames = 10;
// Pictures waiting for a worker take at most this much memory, however large they are.
constexpr size_t kPictureBudgetBytes = size_t(384) << 20;
// Segments as long as this leave the rate control room to settle; shorter ones than the
// shortest are not worth another worker.
constexpr double kSegmentSeconds = 4.0;
constexpr double kShortestSegmentSeconds = 1.0;
constexpr unsigned kMostWorkers = 16;
// When the stream ends, the last segment's worker may have most of its frames still to encode
// while the others have nothing; pieces of this length and longer are cut off for them. A
// piece costs a key frame; half a second of frames pays for it.
constexpr double kShortestSplitSeconds = 0.5;
// With one worker the caller still runs ahead of the encoder by a few pictures.
constexpr size_t kSingleWorkerPictures = 4;

struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree
{
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct PoolFree
{
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

int64_t CeilDiv(int64_t value, int64_t by)
{
    return (value + by - 1) / by;
}

// The rate control of every segment's encoder. For its first frames a ceiling of one and a
// half times the rate keeps a fresh encoder, which knows nothing of the picture yet, from
// spending the buffer at the finest quantiser: without it every segment began with several
// frames of four times the average, and short segments lost half a decibel. The job's own
// ceiling follows (see Worker::Encode). A picture whose coarsest quantiser already spends more
// than that (spentRate) gets room for what it spends, or its buffer would underflow on every
// frame.
void ConfigureRate(AVCodecContext& encoder, const VideoEncoderSettings& settings, int64_t bitRate,
                   int64_t frames, int64_t spentRate)
{
    encoder.bit_rate = bitRate;
    encoder.rc_max_rate = std::max(bitRate * 3 / 2, spentRate * 5 / 4);
    encoder.rc_buffer_size = settings.bufferBits;
    // The buffer starts nearly full, as a settled encoder's is at a key frame: where it holds
    // few frames (1920x1080) a fuller start saved a third of the work and gave 0.1 dB. At low
    // rates a second's worth bounds what the first key frame may spend.
    encoder.rc_initial_buffer_occupancy =
        static_cast<int>(std::min<int64_t>(int64_t(settings.bufferBits) * 9 / 10, bitRate));
    // How far the output may stray from the average before the rate control steers back. The
    // default (4 Mbit) lets a low-rate picture overshoot by a fifth and more; a second's worth
    // holds it to a few per cent over a long stream. A short segment is steered within a
    // quarter of its length, or it would end before the rate control noticed it strayed.
    const double fps = av_q2d(settings.frameRate);
    const double seconds = std::clamp(double(frames) / fps / 4, 2 / fps, 1.0);
    encoder.bit_rate_tolerance =
        static_cast<int>(std::min<double>(double(bitRate) * seconds, INT_MAX));
}

} // namespace

SegmentPlan PlanSegments(size_t pictureBytes, int64_t keyFrameDistance, double frameRate,
                         unsigned cores)
{
    SegmentPlan plan;
    pictureBytes = std::max<size_t>(pictureBytes, 1);
    plan.keyFrameDistance = std::max<int64_t>(keyFrameDistance, 1);
    int workers = static_cast<int>(std::clamp(cores, 1u, kMostWorkers));
    if (workers == 1)
    {
        plan.budgetBytes = std::min(kPictureBudgetBytes, kSingleWorkerPictures * pictureBytes);
        return plan;
    }
    if (!(frameRate > 0))
        frameRate = 25;
    const int64_t fit = std::max<int64_t>(int64_t(kPictureBudgetBytes / pictureBytes), 1);
    const int64_t wanted = std::max<int64_t>(std::lround(kSegmentSeconds * frameRate), 1);
    const int64_t shortest = std::max<int64_t>(std::lround(kShortestSegmentSeconds * frameRate), 1);
    int64_t length = std::min(wanted, 2 * fit / (workers + 1));
    if (length < shortest)
    {
        workers = static_cast<int>(std::clamp<int64_t>(2 * fit / shortest - 1, 2, workers));
        length = std::clamp<int64_t>(2 * fit / (workers + 1), 1, wanted);
    }
    // Segments of less than half a second cost more in key frames than the workers save.
    if (length < (shortest + 1) / 2 && length < plan.keyFrameDistance)
    {
        plan.budgetBytes = std::min(kPictureBudgetBytes, kSingleWorkerPictures * pictureBytes);
        return plan;
    }
    // Segments share each key-frame distance evenly, so the job's own key frames stay where a
    // single encoder puts them.
    const int64_t pieces = CeilDiv(plan.keyFrameDistance, length);
    plan.segmentFrames = CeilDiv(plan.keyFrameDistance, pieces);
    plan.workers = workers;
    plan.shortestSplit = std::max<int64_t>(std::lround(kShortestSplitSeconds * frameRate), 2);
    plan.budgetBytes = std::min(
        kPictureBudgetBytes, size_t(CeilDiv((workers + 1) * plan.segmentFrames, 2)) * pictureBytes);
    return plan;
}

void SegmentEncoder::CodecCloser::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void SegmentEncoder::FrameFree::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

struct SegmentEncoder::Waiting
{
    FramePtr picture; // an AVFrame of its own: the worker sets its time and type
    int64_t copies = 0;
    size_t bytes = 0;
};

struct SegmentEncoder::Segment
{
    int64_t length = 0;    // frames it is to hold; the stream may end sooner
    int64_t received = 0;  // frames handed over, repeats counted
    bool complete = false; // no more frames come
    bool taken = false;    // a worker encodes it
    bool encoded = false;  // every packet is made; its worker is done with it
    int64_t bitRate = 0;
    double offset = 0; // bits the plan set it above the average
    double bitsSpent = 0;
    std::deque<Waiting> waiting;
    std::condition_variable changed; // a picture came, the segment is complete, or the end
    std::deque<PacketPtr> packets;
    CodecPtr encoder; // opened ahead, or by its worker

    // Frames handed over and not yet taken by its worker, repeats counted.
    int64_t WaitingFrames() const
    {
        int64_t frames = 0;
        for (const Waiting& item : waiting)
            frames += item.copies;
        return frames;
    }
};

// One worker thread's encoder for the segment it has taken, with what it needs beside: a scaler
// and pictures of the encoder's size.
class SegmentEncoder::Worker
{
public:
    explicit Worker(const VideoEncoderSettings& settings) : settings_(settings) {}

    // floor: the finest quantiser (lambda) for the first `steadyFrames` frames; 0 for none.
    void Begin(CodecPtr encoder, double floor, int64_t steadyFrames)
    {
        encoder_ = std::move(encoder);
        pts_ = 0;
        forceKeyFrame_ = true; // every segment begins with a key frame
        steadyFrames_ = 0;
        settledSum_ = 0;
        settledCount_ = 0;
        // The rate control reads its floor, "lmin", again for every frame, and stops when the
        // floor is above its ceiling, "lmax". An intra frame's floor is scaled by the intra
        // quantiser factor, as its quantiser is against the others'.
        int64_t plain = 0;
        int64_t ceiling = 0;
        if (floor > 0 && av_opt_get_int(encoder_->priv_data, "lmin", 0, &plain) >= 0 &&
            av_opt_get_int(encoder_->priv_data, "lmax", 0, &ceiling) >= 0 &&
            av_opt_set_int(
                encoder_->priv_data, "lmin",
                std::clamp<int64_t>(std::llround(floor), plain, std::max(plain, ceiling)), 0) >= 0)
        {
            steadyFrames_ = steadyFrames;
            plainFloor_ = plain;
        }
    }
    CodecPtr End() { return std::move(encoder_); }

    // The mean quantiser (lambda) of the settled frames coded since the last call, and their
    // count.
    std::pair<double, int> TakeSettled()
    {
        const std::pair<double, int> taken{settledCount_ ? settledSum_ / settledCount_ : 0,
                                           settledCount_};
        settledSum_ = 0;
        settledCount_ = 0;
        return taken;
    }

    HRESULT EncodeCopies(AVFrame& picture, int64_t copies)
    {
        FramePtr scaled;
        AVFrame* fitted = &picture;
        if (picture.width != settings_.width || picture.height != settings_.height)
        {
            scaled = Scaled(picture);
            if (!scaled)
                return E_OUTOFMEMORY;
            fitted = scaled.get();
        }
        for (int64_t copy = 0; copy < copies; ++copy)
            if (HRESULT hr = Encode(fitted, false); EncFailed(hr))
                return hr;
        return S_OK;
    }

    HRESULT Drain()
    {
        if (avcodec_send_frame(encoder_.get(), nullptr) < 0)
            return E_FAIL;
        for (;;)
        {
            PacketPtr packet(av_packet_alloc());
            if (!packet)
                return E_OUTOFMEMORY;
            if (avcodec_receive_packet(encoder_.get(), packet.get()) != 0)
                return S_OK;
            // The frame is behind the encoder: it cannot be coded again.
            if (!Fits(*packet))
                return ENC_E_FRAME_TOO_LARGE;
            made_.push_back(std::move(packet));
        }
    }

    std::vector<PacketPtr>& Made() { return made_; }

private:
    HRESULT Encode(AVFrame* picture, bool lastChance)
    {
        const int64_t place = pts_;
        // The rate control reads its ceiling again for every frame too.
        if (place == kTightFrames)
            encoder_->rc_max_rate = std::max(settings_.peakBitRate, encoder_->rc_max_rate);
        if (steadyFrames_ > 0 && place == steadyFrames_)
            av_opt_set_int(encoder_->priv_data, "lmin", plainFloor_, 0);
        picture->pts = pts_++;
        picture->pict_type =
            forceKeyFrame_ || lastChance ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(encoder_.get(), picture) < 0)
            return E_FAIL;
        forceKeyFrame_ = false;
        for (;;)
        {
            PacketPtr packet(av_packet_alloc());
            if (!packet)
                return E_OUTOFMEMORY;
            if (avcodec_receive_packet(encoder_.get(), packet.get()) != 0)
                return S_OK;
            if (Fits(*packet))
            {
                size_t size = 0;
                const uint8_t* stats =
                    av_packet_get_side_data(packet.get(), AV_PKT_DATA_QUALITY_STATS, &size);
                if (place >= kTightFrames && stats && size >= 4 &&
                    !(packet->flags & AV_PKT_FLAG_KEY))
                {
                    uint32_t lambda = 0;
                    std::memcpy(&lambda, stats, 4);
                    settledSum_ += lambda;
                    ++settledCount_;
                }
                made_.push_back(std::move(packet));
                continue;
            }
            // The encoder's reference now holds a frame no one will decode; only an intra
            // frame may follow.
            forceKeyFrame_ = true;
            if (lastChance)
                return ENC_E_FRAME_TOO_LARGE;
            FramePtr plain = LowDetailCopy(*picture);
            if (!plain)
                return E_OUTOFMEMORY;
            return Encode(plain.get(), true);
        }
    }

    // What the muxer takes; a packet above it may not reach the file.
    bool Fits(const AVPacket& packet) const { return packet.size <= settings_.maxPacketBytes; }

    FramePtr NewPicture()
    {
        if (!pool_)
        {
            const int bytes =
                av_image_get_buffer_size(AV_PIX_FMT_YUV420P, settings_.width, settings_.height, 64);
            if (bytes <= 0)
                return nullptr;
            pool_.reset(av_buffer_pool_init(size_t(bytes) + 64, av_buffer_allocz));
            if (!pool_)
                return nullptr;
        }
        FramePtr picture(av_frame_alloc());
        if (!picture || !(picture->buf[0] = av_buffer_pool_get(pool_.get())))
            return nullptr;
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = settings_.width;
        picture->height = settings_.height;
        av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data,
                             AV_PIX_FMT_YUV420P, picture->width, picture->height, 64);
        return picture;
    }

    // The picture scaled to the encoder's size.
    FramePtr Scaled(const AVFrame& input)
    {
        scaler_.reset(sws_getCachedContext(
            scaler_.release(), input.width, input.height, AV_PIX_FMT_YUV420P, settings_.width,
            settings_.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        FramePtr picture = scaler_ ? NewPicture() : nullptr;
        if (!picture)
            return nullptr;
        sws_scale(scaler_.get(), input.data, input.linesize, 0, input.height, picture->data,
                  picture->linesize);
        return picture;
    }

    // A blocky copy whose intra frame fits any packet: used when a frame of pure detail would
    // not fit even at the coarsest quantiser.
    FramePtr LowDetailCopy(const AVFrame& source)
    {
        FramePtr copy = NewPicture();
        if (!copy)
            return nullptr;
        for (int plane = 0; plane < 3; ++plane)
        {
            const int width = plane ? (source.width + 1) / 2 : source.width;
            const int height = plane ? (source.height + 1) / 2 : source.height;
            const int block = plane ? 8 : 16;
            for (int top = 0; top < height; top += block)
                for (int left = 0; left < width; left += block)
                {
                    const int bottom = std::min(top + block, height);
                    const int right = std::min(left + block, width);
                    unsigned sum = 0;
                    for (int y = top; y < bottom; ++y)
                        for (int x = left; x < right; ++x)
                            sum += source.data[plane][y * source.linesize[plane] + x];
                    const uint8_t mean =
                        static_cast<uint8_t>(sum / unsigned((bottom - top) * (right - left)));
                    for (int y = top; y < bottom; ++y)
                        std::memset(copy->data[plane] + y * copy->linesize[plane] + left, mean,
                                    size_t(right - left));
                }
        }
        return copy;
    }

    const VideoEncoderSettings& settings_;
    CodecPtr encoder_;
    int64_t pts_ = 0; // strictly rising, also across re-encoded frames
    bool forceKeyFrame_ = true;
    std::vector<PacketPtr> made_;
    int64_t steadyFrames_ = 0; // frames coded at the floor Begin set
    int64_t plainFloor_ = 0;   // the encoder's own floor, set back after them
    double settledSum_ = 0;
    int settledCount_ = 0;
    std::unique_ptr<SwsContext, ScalerFree> scaler_;
    std::unique_ptr<AVBufferPool, PoolFree> pool_;
};

SegmentEncoder::SegmentEncoder(const VideoEncoderSettings& settings, const SegmentPlan& plan,
                               PacketSink sink)
    : settings_(settings), plan_(plan), sink_(std::move(sink))
{
}

SegmentEncoder::~SegmentEncoder()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        FailLocked(E_FAIL);
        threads = std::move(threads_);
    }
    for (std::thread& thread : threads)
        thread.join();
}

HRESULT SegmentEncoder::OpenCodec(const VideoEncoderSettings& settings, int64_t bitRate,
                                  int64_t frames, int64_t spentRate, CodecPtr& encoder)
{
    CodecPtr made(avcodec_alloc_context3(settings.codec));
    if (!made)
        return E_OUTOFMEMORY;
    made->width = settings.width;
    made->height = settings.height;
    made->pix_fmt = AV_PIX_FMT_YUV420P;
    made->time_base = av_inv_q(settings.frameRate);
    made->framerate = settings.frameRate;
    made->sample_aspect_ratio = {1, 1};
    ConfigureRate(*made, settings, bitRate, frames, spentRate);
    made->gop_size = settings.gopSize;
    made->max_b_frames = 0; // the muxer writes frames in decoding order only
    made->thread_count = 1; // the segments are what runs in parallel
    made->flags |= settings.flags;
    if (avcodec_open2(made.get(), settings.codec, nullptr) < 0)
        return ENC_E_CODEC_INIT_FAILED;
    encoder = std::move(made);
    return S_OK;
}

HRESULT SegmentEncoder::Open(const VideoEncoderSettings& settings, const SegmentPlan& plan,
                             PacketSink sink, AVCodecParameters* parameters,
                             std::unique_ptr<SegmentEncoder>& encoder)
{
    std::unique_ptr<SegmentEncoder> made(new (std::nothrow)
                                             SegmentEncoder(settings, plan, std::move(sink)));
    if (!made)
        return E_OUTOFMEMORY;
    // The first segment's length, where the stream is cut.
    const int64_t first =
        plan.segmentFrames > 0
            ? std::min(plan.segmentFrames, std::max<int64_t>(plan.keyFrameDistance, 1))
            : INT64_MAX;
    if (HRESULT hr = OpenCodec(settings, settings.bitRate, first, 0, made->firstEncoder_);
        EncFailed(hr))
        return hr;
    if (avcodec_parameters_from_context(parameters, made->firstEncoder_.get()) < 0)
        return E_OUTOFMEMORY;
    encoder = std::move(made);
    return S_OK;
}

HRESULT SegmentEncoder::Submit(PicturePtr picture, int64_t copies)
{
    std::unique_lock lock(lock_);
    last_ = std::move(picture);
    return QueueLocked(lock, copies);
}

HRESULT SegmentEncoder::Repeat(int64_t copies)
{
    std::unique_lock lock(lock_);
    return last_ ? QueueLocked(lock, copies) : S_OK;
}

HRESULT SegmentEncoder::QueueLocked(std::unique_lock<std::mutex>& lock, int64_t copies)
{
    const int pictureBytes =
        av_image_get_buffer_size(AV_PIX_FMT_YUV420P, last_->width, last_->height, 1);
    const size_t bytes = size_t(std::max(pictureBytes, 1));
    while (copies > 0)
    {
        roomFreed_.wait(lock,
                        [&]
                        {
                            return EncFailed(failure_) || waitingBytes_ == 0 ||
                                   waitingBytes_ + bytes <= plan_.budgetBytes;
                        });
        if (EncFailed(failure_))
            return failure_;
        if (finished_)
            return E_FAIL;
        FramePtr reference(av_frame_clone(last_.get()));
        if (!reference)
            return E_OUTOFMEMORY;
        Segment* segment = nullptr;
        try
        {
            segment = &OpenSegmentLocked();
            const int64_t count = std::min(copies, segment->length - segment->received);
            segment->waiting.push_back(Waiting{std::move(reference), count, bytes});
            segment->received += count;
            segment->complete = segment->received == segment->length;
            framesHandedOver_ += count;
            waitingBytes_ += bytes;
            copies -= count;
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        // Only the worker that has the segment, or one that may take it, is woken.
        if (segment->taken)
            segment->changed.notify_one();
        else
            segmentWaiting_.notify_one();
        if (HRESULT hr = StartWorkerLocked(); EncFailed(hr))
            return hr;
    }
    return S_OK;
}

SegmentEncoder::Segment& SegmentEncoder::OpenSegmentLocked()
{
    if (!segments_.empty() && !segments_.back()->complete)
        return *segments_.back();
    auto segment = std::make_unique<Segment>();
    segment->length = INT64_MAX;
    segment->bitRate = settings_.bitRate;
    if (plan_.segmentFrames > 0)
    {
        // A segment never spans a multiple of the key-frame distance.
        const int64_t first = framesHandedOver_;
        const int64_t nextKey = (first / plan_.keyFrameDistance + 1) * plan_.keyFrameDistance;
        segment->length = std::min(plan_.segmentFrames, nextKey - first);
        segment->bitRate = PlannedRateLocked(segment->length);
        segment->offset = double(segment->bitRate - settings_.bitRate) * double(segment->length) /
                          av_q2d(settings_.frameRate);
    }
    // The encoder opened ahead was made for the first segment's length and the average.
    if (firstEncoder_ && segments_.empty() && framesHandedOver_ == 0 &&
        segment->bitRate == settings_.bitRate)
        segment->encoder = std::move(firstEncoder_);
    segments_.push_back(std::move(segment));
    offsetInWork_ += segments_.back()->offset;
    return *segments_.back();
}

// A worker more while segments wait for one and there are fewer than the plan's.
HRESULT SegmentEncoder::StartWorkerLocked()
{
    int untaken = 0;
    for (const auto& segment : segments_)
        untaken += segment->taken ? 0 : 1;
    if (untaken <= idleWorkers_ || int(threads_.size()) >= plan_.workers)
        return S_OK;
    try
    {
        threads_.emplace_back([this] { Work(); });
    }
    catch (const std::system_error&)
    {
        // The workers there are take the segments in turn; with none, nothing would.
        if (threads_.empty())
        {
            FailLocked(E_OUTOFMEMORY);
            return failure_;
        }
    }
    return S_OK;
}

// Each segment gets the average and half of what the finished segments spent below their share,
// less what the segments still in work were already given beyond theirs; so the file keeps the
// average however each segment's rate control fares, without swinging.
int64_t SegmentEncoder::PlannedRateLocked(int64_t frames)
{
    const int64_t average = settings_.bitRate;
    if (plan_.segmentFrames == 0)
        return average;
    const double seconds = double(frames) / av_q2d(settings_.frameRate);
    const double behind = finishedShare_ - finishedSpent_ - offsetInWork_;
    const double rate = double(average) + behind / (2 * seconds);
    const double highest =
        double(std::max(std::min(average * 3 / 2, settings_.maxBitRate), average));
    return std::llround(std::clamp(rate, double(average) / 2, highest));
}

SegmentEncoder::Segment* SegmentEncoder::UntakenLocked()
{
    for (const auto& segment : segments_)
        if (!segment->taken)
            return segment.get();
    return nullptr;
}

SegmentEncoder::Segment* SegmentEncoder::SplitLocked()
{
    if (!finished_ || stopping_ || plan_.shortestSplit <= 0)
        return nullptr;
    auto most = segments_.end();
    int64_t mostWaiting = 0;
    for (auto at = segments_.begin(); at != segments_.end(); ++at)
    {
        const Segment& segment = **at;
        if (!segment.taken || segment.encoded || segment.waiting.size() < 2)
            continue;
        const int64_t waiting = segment.WaitingFrames();
        if (waiting > mostWaiting)
        {
            most = at;
            mostWaiting = waiting;
        }
    }
    if (mostWaiting < 2 * plan_.shortestSplit)
        return nullptr;
    Segment& from = **most;
    auto piece = std::make_unique<Segment>();
    // The later pictures, whole, up to half of the frames waiting.
    while (from.waiting.size() > 1 &&
           piece->received + from.waiting.back().copies <= mostWaiting / 2)
    {
        piece->received += from.waiting.back().copies;
        piece->waiting.push_front(std::move(from.waiting.back()));
        from.waiting.pop_back();
    }
    if (piece->received < plan_.shortestSplit)
    {
        for (Waiting& item : piece->waiting)
            from.waiting.push_back(std::move(item));
        return nullptr;
    }
    // What the segment was planned above the average it keeps for its shorter length; the
    // piece is planned from what the stream spent, as any new segment is.
    const double seconds = 1 / av_q2d(settings_.frameRate);
    from.received -= piece->received;
    from.length = from.received;
    offsetInWork_ -= from.offset;
    from.offset = double(from.bitRate - settings_.bitRate) * double(from.length) * seconds;
    offsetInWork_ += from.offset;
    piece->length = piece->received;
    piece->complete = true;
    piece->bitRate = PlannedRateLocked(piece->length);
    piece->offset = double(piece->bitRate - settings_.bitRate) * double(piece->length) * seconds;
    offsetInWork_ += piece->offset;
    return segments_.insert(std::next(most), std::move(piece))->get();
}

void SegmentEncoder::StartSplittersLocked()
{
    if (plan_.shortestSplit <= 0 || stopping_)
        return;
    int64_t pieces = 0;
    for (const auto& segment : segments_)
    {
        if (!segment->taken || segment->encoded)
            continue;
        const int64_t waiting = segment->WaitingFrames();
        pieces += waiting / plan_.shortestSplit - (waiting >= plan_.shortestSplit ? 1 : 0);
    }
    for (int64_t wanted = pieces - idleWorkers_;
         wanted > 0 && int(threads_.size()) < plan_.workers; --wanted)
    {
        try
        {
            threads_.emplace_back([this] { Work(); });
        }
        catch (const std::system_error&)
        {
            break; // the workers there are encode the rest as it is cut
        }
    }
    segmentWaiting_.notify_all();
}

void SegmentEncoder::Work()
{
    Worker worker(settings_);
    std::unique_lock lock(lock_);
    for (;;)
    {
        Segment* next = nullptr;
        ++idleWorkers_;
        segmentWaiting_.wait(lock,
                             [&]
                             {
                                 return stopping_ || (next = UntakenLocked()) != nullptr ||
                                        (next = SplitLocked()) != nullptr;
                             });
        --idleWorkers_;
        if (stopping_)
            return;
        next->taken = true;
        EncodeSegment(worker, *next, lock);
    }
}

void SegmentEncoder::EncodeSegment(Worker& worker, Segment& segment,
                                   std::unique_lock<std::mutex>& lock)
{
    CodecPtr encoder = std::move(segment.encoder);
    const int64_t bitRate = segment.bitRate;
    const int64_t length = segment.length;
    // What the finished segments spent a second.
    const int64_t spentRate =
        finishedShare_ > 0
            ? std::llround(double(settings_.bitRate) * finishedSpent_ / finishedShare_)
            : 0;
    const double floor = settledLambda_;
    const int64_t steadyFrames =
        std::clamp(length / 3, std::min(kFewestSteadyFrames, length), kMostSteadyFrames);
    lock.unlock();
    HRESULT hr = encoder ? S_OK : OpenCodec(settings_, bitRate, length, spentRate, encoder);
    if (encoder)
        worker.Begin(std::move(encoder), floor, steadyFrames);
    // Moves what the worker made into the segment; the lock is held.
    const auto deliver = [&]
    {
        if (const auto [lambda, count] = worker.TakeSettled(); count > 0)
        {
            const double weight = std::min(1.0, count / 10.0);
            settledLambda_ =
                settledLambda_ > 0 ? (1 - weight) * settledLambda_ + weight * lambda : lambda;
        }
        for (PacketPtr& packet : worker.Made())
        {
            segment.bitsSpent += 8.0 * packet->size;
            segment.packets.push_back(std::move(packet));
        }
        worker.Made().clear();
    };
    lock.lock();
    while (EncSucceeded(hr))
    {
        segment.changed.wait(lock, [&]
                             { return stopping_ || !segment.waiting.empty() || segment.complete; });
        if (stopping_ || segment.waiting.empty())
            break;
        Waiting item = std::move(segment.waiting.front());
        segment.waiting.pop_front();
        lock.unlock();
        try
        {
            hr = worker.EncodeCopies(*item.picture, item.copies);
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        lock.lock();
        item.picture.reset();
        waitingBytes_ -= item.bytes;
        roomFreed_.notify_all();
        try
        {
            deliver();
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        lock.unlock();
        Flush();
        lock.lock();
    }
    if (EncSucceeded(hr) && !stopping_)
    {
        lock.unlock();
        try
        {
            hr = worker.Drain();
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        lock.lock();
        try
        {
            deliver();
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
    }
    worker.Made().clear();
    if (EncFailed(hr))
        FailLocked(hr);
    lock.unlock();
    worker.End().reset();
    lock.lock();
    SegmentDoneLocked(segment);
    lock.unlock();
    Flush();
    lock.lock();
}

void SegmentEncoder::SegmentDoneLocked(Segment& segment)
{
    offsetInWork_ -= segment.offset;
    finishedShare_ +=
        double(segment.received) * double(settings_.bitRate) / av_q2d(settings_.frameRate);
    finishedSpent_ += segment.bitsSpent;
    segment.encoded = true;
    roomFreed_.notify_all();
}

void SegmentEncoder::FailLocked(HRESULT why)
{
    if (EncSucceeded(failure_))
        failure_ = why;
    stopping_ = true;
    for (const auto& segment : segments_)
    {
        for (const Waiting& item : segment->waiting)
            waitingBytes_ -= item.bytes;
        segment->waiting.clear();
        segment->packets.clear();
        segment->changed.notify_all();
    }
    segmentWaiting_.notify_all();
    roomFreed_.notify_all();
}

void SegmentEncoder::Flush()
{
    {
        std::lock_guard guard(lock_);
        if (flushing_)
            return;
        flushing_ = true;
    }
    for (;;)
    {
        PacketPtr next;
        {
            std::lock_guard guard(lock_);
            while (!next && !segments_.empty() && EncSucceeded(failure_))
            {
                Segment& head = *segments_.front();
                if (!head.packets.empty())
                {
                    next = std::move(head.packets.front());
                    head.packets.pop_front();
                }
                else if (head.encoded)
                {
                    segments_.pop_front();
                    roomFreed_.notify_all();
                }
                else
                {
                    break;
                }
            }
            if (!next)
            {
                // Whatever becomes ready from now on, its maker finds no one flushing.
                flushing_ = false;
                return;
            }
        }
        // An RV20 picture header carries the picture's number in its second byte. Each
        // segment's encoder counts from 0; the file must count on from one segment to the next
        // as a single encoder would.
        HRESULT hr = S_OK;
        if (settings_.codec->id == AV_CODEC_ID_RV20 && next->size > 1)
        {
            if (av_packet_make_writable(next.get()) < 0)
                hr = E_OUTOFMEMORY;
            else
                next->data[1] = static_cast<uint8_t>(delivered_);
        }
        if (EncSucceeded(hr))
            hr = sink_(*next);
        if (EncFailed(hr))
        {
            std::lock_guard guard(lock_);
            FailLocked(hr);
            flushing_ = false;
            return;
        }
        ++delivered_;
    }
}

HRESULT SegmentEncoder::Finish()
{
    std::unique_lock lock(lock_);
    if (finished_)
        return failure_;
    finished_ = true;
    if (!segments_.empty())
    {
        segments_.back()->complete = true;
        segments_.back()->changed.notify_all();
    }
    StartSplittersLocked();
    roomFreed_.wait(lock, [&] { return segments_.empty() || EncFailed(failure_); });
    stopping_ = true;
    segmentWaiting_.notify_all();
    std::vector<std::thread> threads = std::move(threads_);
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
    lock.lock();
    last_.reset();
    // The muxer times pictures by counting packets: one missing moves every later picture.
    if (EncSucceeded(failure_) && delivered_ != framesHandedOver_)
        failure_ = E_FAIL;
    return failure_;
}

void SegmentEncoder::Abandon(HRESULT why)
{
    std::lock_guard guard(lock_);
    FailLocked(why);
}

} // namespace encsession
