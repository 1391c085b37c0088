#pragma once
// Decodes an H.264 stream's refresh intervals side by side. An IDR picture starts the stream
// afresh: nothing after it in decoding order refers to anything before it, and every picture
// before it is shown before it. So the stretch from one IDR picture to the next decodes alone
// to the same pictures as in line, and several decoders can each take a stretch while one
// thread hands the pictures on in stream order. One H.264 decoder on many threads does not
// scale much beyond four cores (its frame threads wait for each other's rows); two decoders on
// stretches of their own go further, as long as a decoder may run ahead of the one whose
// pictures are handed on: the pictures it made wait, within a budget.
//
// Only H.264 with its parameter sets in the stream's header (MP4, Matroska: "avcC") is taken;
// everything else is decoded in line by the caller. Parameter sets that come in the stream
// itself are watched (see Feed), so that every lane knows the ones its stretch needs.

#include "plugins/media/FFUtil.h"
#include "plugins/media/PaddedFrame.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CPictureLanes
{
public:
    // How many decoders, each on how many threads, and how many pictures a decoder may have
    // made ahead of those being handed on. Fewer than two lanes: decode in line.
    struct Plan
    {
        int lanes = 1;
        int threadsPerLane = 1;
        size_t picturesAhead = 0;
    };

    enum class Result
    {
        Continue,
        Stop,   // the sink wants no more, or Stop was called
        Failed, // a decoder cannot go on
    };

    // Called with each picture in stream order, from the lanes' own thread; false: no more.
    using PictureSink = std::function<bool(FramePtr picture)>;

    // Stretches shorter than this are not cut off (an intra-only stream would otherwise give
    // every picture a decoder's start and drain).
    static constexpr int kShortestStretch = 24;
    // Packets a stretch may hold before the reader waits for its decoder.
    static constexpr size_t kMostQueuedPackets = 512;
    // What the pictures made ahead may take, all lanes together.
    static constexpr size_t kBudgetBytes = size_t(128) << 20;
    // A lane that may not run this far ahead gains nothing.
    static constexpr size_t kFewestPicturesAhead = 48;

    // The plan for a stream with these parameters on this many cores.
    static Plan PlanFor(const AVCodecParameters& parameters, unsigned cores);
    // Calls `visit` with each NAL unit of an avcC packet, its `lengthSize`-byte length field
    // included (the unit's header byte follows it); false when the lengths do not fit the
    // packet (the units before are visited).
    using NalVisitor = std::function<void(const uint8_t* unit, size_t bytes)>;
    static bool ForEachNal(const AVPacket& packet, int lengthSize, const NalVisitor& visit);
    // The NAL unit types (bit n for type n) of an avcC packet; 0 when the lengths do not fit.
    static uint32_t NalTypes(const AVPacket& packet, int lengthSize);
    static constexpr int kNalIdr = 5;

    CPictureLanes() = default;
    ~CPictureLanes() { Release(); }
    CPictureLanes(const CPictureLanes&) = delete;
    CPictureLanes& operator=(const CPictureLanes&) = delete;

    // Opens a decoder per lane for the stream and starts the lanes; false when a decoder does
    // not open or a thread does not start (nothing is left running then).
    bool Start(const AVStream& stream, const Plan& plan, PictureSink sink);
    // Takes the stream's next packet; waits while the lanes are far enough ahead.
    Result Feed(PacketPtr packet);
    // The input ended: hands on every picture still to come, then ends the lanes.
    Result Finish();
    // Ends the lanes at once and drops what they made; nothing when not started. The
    // decoders stay until Release or the next Start.
    void Stop();
    // Stops and closes the decoders. Pictures handed on may outlive them (FFmpeg counts the
    // references), but a thread checker only sees that order when the thread that took the
    // pictures closes them: the frame reader does so when it is stopped.
    void Release();
    // Makes the lanes and a waiting Feed or Finish give up soon, from any thread; Stop then
    // ends them.
    void Interrupt();

private:
    struct Stretch;

    void Decode(AVCodecContext* decoder);
    void HandOn();
    // Decodes one stretch on a lane's decoder; false when the lanes are to stop.
    bool DecodeStretch(AVCodecContext* decoder, Stretch& stretch);
    bool ReceivePictures(AVCodecContext* decoder, Stretch& stretch);
    void FailLocked();
    void NotifyAll();
    // Stopped, failed, or the sink wants no more.
    bool EndingLocked() const;
    Result ResultLocked() const;
    void Join();

    Plan m_plan;
    int m_lengthSize = 4;
    PictureSink m_sink;
    std::vector<CodecContextPtr> m_decoders;
    std::vector<std::thread> m_threads;

    std::mutex m_mutex;
    // Each waits for what it needs only: a picture made wakes the one handing them on, a
    // packet taken the reader.
    std::condition_variable m_forLanes;   // a stretch or packet to decode, room for a picture
    std::condition_variable m_forHandOn;  // a picture, a stretch decoded, the input's end
    std::condition_variable m_forReader;  // room for a packet, everything handed on
    std::deque<std::shared_ptr<Stretch>> m_stretches; // from the one being handed on
    size_t m_nextForLane = 0; // index in m_stretches of the first stretch no lane took
    bool m_inputEnded = false;
    bool m_stop = false;
    bool m_failed = false;
    bool m_sinkDone = false; // the sink wants no more
    bool m_handedOnAll = false;
    // The reader's alone.
    bool m_cutting = true;     // stretches may still be cut
    bool m_inBandSets = false; // parameter sets came in the stream
};
