#pragma once

#include "encsession/EncResult.h"

extern "C"
{
#include <libavutil/rational.h>
}

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace encsession
{

// How a picture stream is cut into segments and spread over threads.
struct SegmentPlan
{
    int64_t segmentFrames = 0;    // the longest segment; 0: the whole stream is one segment
    int64_t keyFrameDistance = 1; // a segment never spans a multiple of it
    int workers = 1;
    size_t budgetBytes = 0; // pictures waiting for a worker hold at most this much (one always may)
    // Once the stream has ended, a worker with no segment to take cuts the frames still
    // waiting in a segment in work into a segment of its own, as long as both parts keep at
    // least this many frames; 0: the cut stays as planned.
    int64_t shortestSplit = 0;
};

// Chooses the segment length and the number of workers from the size of a picture (the larger
// of input and output), the job's key-frame distance in frames, the frame rate and the cores.
// Keeping every worker busy takes about (workers + 1) / 2 segments of waiting pictures, so
// large pictures get shorter segments, and fewer workers where a segment would fall under a
// second.
SegmentPlan PlanSegments(size_t pictureBytes, int64_t keyFrameDistance, double frameRate,
                         unsigned cores);

// What every segment's encoder is opened with; only the bit rate differs between segments.
struct VideoEncoderSettings
{
    const AVCodec* codec = nullptr;
    int width = 0; // pictures of another size are scaled to this one
    int height = 0;
    AVRational frameRate = {25, 1};
    int64_t bitRate = 0;     // the stream's average, bits per second
    int64_t maxBitRate = 0;  // no segment is given more
    int64_t peakBitRate = 0; // the rate control's ceiling once an encoder knows the picture
    int bufferBits = 0;      // rate-control buffer: it bounds every frame's size
    int gopSize = 1;
    int flags = 0; // AV_CODEC_FLAG_*
    // The largest packet the muxer takes: the rm muxer refuses packets above 65535 bytes less
    // its own headers.
    int maxPacketBytes = 65000;
};

// Encodes a picture stream on worker threads. The stream is cut into segments that each begin
// with a key frame; every segment gets an encoder of its own, opened with the job's settings
// and a bit rate planned from what earlier segments spent, and its packets reach the sink in
// stream order, one at a time, from whichever thread made them ready. Pictures handed over and
// not yet encoded count against the plan's budget: Submit waits while it is spent.
//
// Every frame handed over becomes exactly one packet. A frame whose packet does not fit the
// muxer's limit is coded again as a blocky copy; one that does not fit even so fails the
// stream with ENC_E_FRAME_TOO_LARGE, so the muxer, which times pictures by counting them,
// never loses one.
//
// Submit, Repeat, Finish and Abandon are called from one thread at a time (the job's); the
// sink is called from the worker threads only.
class SegmentEncoder
{
public:
    // Called with each packet in stream order; a failure stops the encoding and is what
    // Submit and Finish return from then on.
    using PacketSink = std::function<HRESULT(AVPacket& packet)>;

    struct FrameFree
    {
        void operator()(AVFrame* frame) const;
    };
    using PicturePtr = std::unique_ptr<AVFrame, FrameFree>;

    ~SegmentEncoder();
    SegmentEncoder(const SegmentEncoder&) = delete;
    SegmentEncoder& operator=(const SegmentEncoder&) = delete;

    // Opens the first segment's encoder, so a codec that does not open fails the job at its
    // start (ENC_E_CODEC_INIT_FAILED), and fills in the stream's parameters for the muxer.
    static HRESULT Open(const VideoEncoderSettings& settings, const SegmentPlan& plan,
                        PacketSink sink, AVCodecParameters* parameters,
                        std::unique_ptr<SegmentEncoder>& encoder);

    // Hands over a picture for the next `copies` frames of the stream; its buffers are
    // referenced, not copied. Fails with what stopped the encoding.
    HRESULT Submit(PicturePtr picture, int64_t copies);
    // The last picture handed over, for `copies` more frames; nothing when there is none.
    HRESULT Repeat(int64_t copies);

    // Encodes what is waiting, gives the sink every packet and ends the threads; later calls
    // repeat the result. Fails when the sink did not get one packet for every frame.
    HRESULT Finish();

    // Drops what waits and stops the workers; Finish then returns at once.
    void Abandon(HRESULT why);

private:
    struct CodecCloser
    {
        void operator()(AVCodecContext* context) const;
    };
    using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
    struct Segment;
    struct Waiting;
    class Worker;

    // An encoder for a segment of the given length at the given bit rate; spentRate is what
    // the stream spent a second so far (0: nothing yet).
    static HRESULT OpenCodec(const VideoEncoderSettings& settings, int64_t bitRate, int64_t frames,
                             int64_t spentRate, CodecPtr& encoder);

    SegmentEncoder(const VideoEncoderSettings& settings, const SegmentPlan& plan, PacketSink sink);

    HRESULT QueueLocked(std::unique_lock<std::mutex>& lock, int64_t copies);
    Segment& OpenSegmentLocked();
    HRESULT StartWorkerLocked();
    Segment* UntakenLocked();
    // A new segment after the one in work with the most frames waiting, holding the later
    // half of them; null when no segment has enough.
    Segment* SplitLocked();
    // Workers enough to share the waiting frames that SplitLocked may cut off.
    void StartSplittersLocked();
    int64_t PlannedRateLocked(int64_t frames);
    void Work();
    void EncodeSegment(Worker& worker, Segment& segment, std::unique_lock<std::mutex>& lock);
    void FailLocked(HRESULT why);
    void SegmentDoneLocked(Segment& segment);
    // Gives the sink the packets that are next in stream order.
    void Flush();

    const VideoEncoderSettings settings_;
    const SegmentPlan plan_;
    const PacketSink sink_;
    CodecPtr firstEncoder_; // opened ahead for the first segment

    // Every reference to a picture handed over is let go with the lock held, so that a worker's
    // reading of a picture comes before its buffer goes back to the caller's pool also as a
    // thread checker sees it: FFmpeg's reference counts are atomics it cannot see.
    std::mutex lock_;
    std::condition_variable segmentWaiting_; // a segment to take, or the end
    std::condition_variable roomFreed_;      // budget given back, a segment written, or a failure
    std::deque<std::unique_ptr<Segment>> segments_; // from the oldest not yet written
    PicturePtr last_;
    std::vector<std::thread> threads_;
    int idleWorkers_ = 0;
    int64_t framesHandedOver_ = 0;
    size_t waitingBytes_ = 0;
    bool finishing_ = false;
    bool stopping_ = false;
    HRESULT failure_ = S_OK;
    bool finished_ = false;

    // The bit plan: what finished segments were given and spent, and how far the segments in
    // work were set off the average.
    double finishedShare_ = 0;
    double finishedSpent_ = 0;
    double offsetInWork_ = 0;
    // The quantiser (lambda) the settled frames of the latest segments were coded with.
    double settledLambda_ = 0;

    // One thread at a time gives packets to the sink; the others go on encoding, since the
    // one at it looks for packets again before it lets go.
    bool flushing_ = false; // under lock_
    int64_t delivered_ = 0; // packets given to the sink; by the thread that is flushing
};

} // namespace encsession
