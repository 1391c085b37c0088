#include "plugins/decoder/PictureLanes.h"

extern "C"
{
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <system_error>

namespace
{
// A decoder whose packets keep failing this many times in a row cannot go on.
constexpr int kMaxFailedPackets = 200;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

constexpr uint32_t Bit(int type)
{
    return 1u << type;
}
} // namespace

// The packets of one stretch, as the reader hands them over, and the pictures its lane made
// from them, until they are handed on.
struct CPictureLanes::Stretch
{
    std::deque<PacketPtr> packets;
    int packetCount = 0;  // handed over so far
    bool complete = false; // no more packets come
    std::deque<FramePtr> pictures;
    bool decoded = false; // its lane made every picture
};

CPictureLanes::Plan CPictureLanes::PlanFor(const AVCodecParameters& parameters, unsigned cores)
{
    Plan plan;
    const bool avcc = parameters.extradata_size >= 7 && parameters.extradata &&
                      parameters.extradata[0] == 1;
    if (parameters.codec_id != AV_CODEC_ID_H264 || !avcc || cores < 4)
        return plan;
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(parameters.format),
                                               parameters.width, parameters.height, 1);
    if (bytes <= 0)
        return plan;
    constexpr int kLanes = 2;
    const size_t ahead = kBudgetBytes / (size_t(bytes) * kLanes);
    if (ahead < kFewestPicturesAhead)
        return plan;
    plan.lanes = kLanes;
    // Beside the lanes the encoders want the cores too; three decoding threads a lane were
    // quicker than four on eight cores.
    plan.threadsPerLane = DecoderThreads(static_cast<int>(std::max(cores / 2, 2u)) - 1);
    plan.picturesAhead = std::min<size_t>(ahead, 128);
    return plan;
}

bool CPictureLanes::ForEachNal(const AVPacket& packet, int lengthSize, const NalVisitor& visit)
{
    if (lengthSize < 1 || lengthSize > 4 || !packet.data)
        return false;
    const uint8_t* at = packet.data;
    const uint8_t* const end = packet.data + packet.size;
    while (end - at > lengthSize)
    {
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | at[i];
        if (length == 0 || length > size_t(end - at - lengthSize))
            return false;
        visit(at, size_t(lengthSize) + length);
        at += size_t(lengthSize) + length;
    }
    return true;
}

uint32_t CPictureLanes::NalTypes(const AVPacket& packet, int lengthSize)
{
    uint32_t types = 0;
    const bool whole = ForEachNal(packet, lengthSize, [&](const uint8_t* unit, size_t)
                                  { types |= Bit(unit[lengthSize] & 0x1f); });
    // A packet that is not what it claims to be: no cut is made at it.
    return whole ? types : 0;
}

bool CPictureLanes::Start(const AVStream& stream, const Plan& plan, PictureSink sink)
{
    Release();
    const AVCodecParameters& parameters = *stream.codecpar;
    if (plan.lanes < 2 || parameters.extradata_size < 7)
        return false;
    m_plan = plan;
    m_lengthSize = (parameters.extradata[4] & 3) + 1;
    m_sink = std::move(sink);
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        return false;
    for (int lane = 0; lane < plan.lanes; ++lane)
    {
        CodecContextPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0)
            return false;
        decoder->pkt_timebase = stream.time_base;
        decoder->thread_count = plan.threadsPerLane;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return false;
        m_decoders.push_back(std::move(decoder));
    }
    {
        std::lock_guard lock(m_mutex);
        m_stretches.clear();
        m_nextForLane = 0;
        m_inputEnded = m_stop = m_failed = m_sinkDone = m_handedOnAll = false;
        m_cutting = true;
        m_inBandSets = false;
    }
    try
    {
        for (CodecContextPtr& decoder : m_decoders)
            m_threads.emplace_back(&CPictureLanes::Decode, this, decoder.get());
        m_threads.emplace_back(&CPictureLanes::HandOn, this);
    }
    catch (const std::system_error&)
    {
        Stop();
        return false;
    }
    return true;
}

bool CPictureLanes::EndingLocked() const
{
    return m_stop || m_failed || m_sinkDone;
}

CPictureLanes::Result CPictureLanes::ResultLocked() const
{
    if (m_failed)
        return Result::Failed;
    if (m_stop || m_sinkDone)
        return Result::Stop;
    return Result::Continue;
}

CPictureLanes::Result CPictureLanes::Feed(PacketPtr packet)
{
    std::unique_lock lock(m_mutex);
    const auto room = [&]
    {
        if (EndingLocked() || m_stretches.empty())
            return true;
        // Stretches waiting for a lane are bounded, and so are the packets a stretch holds.
        return m_stretches.size() <= 2 * size_t(m_plan.lanes) &&
               m_stretches.back()->packets.size() < kMostQueuedPackets;
    };
    m_forReader.wait(lock, room);
    if (const Result result = ResultLocked(); result != Result::Continue)
        return result;
    Stretch* open = m_stretches.empty() || m_stretches.back()->complete
                        ? nullptr
                        : m_stretches.back().get();
    // Parameter sets in the stream itself (some encoders repeat them at every refresh, and a
    // stream may change them) reach only the lane that decodes their packet. Once there have
    // been any, a stretch may only start at a refresh that carries both kinds again; and where
    // they come anywhere else, no stretch is cut any more: the rest goes to one decoder.
    const uint32_t types = NalTypes(*packet, m_lengthSize);
    const bool sets = (types & Bit(kNalSps)) && (types & Bit(kNalPps));
    const bool cut = !open || (m_cutting && open->packetCount >= kShortestStretch &&
                               (packet->flags & AV_PKT_FLAG_KEY) && (types & Bit(kNalIdr)) &&
                               (sets || !m_inBandSets));
    if (types & (Bit(kNalSps) | Bit(kNalPps)))
    {
        m_inBandSets = true;
        if (!cut)
            m_cutting = false;
    }
    if (cut)
    {
        if (open)
            open->complete = true;
        m_stretches.push_back(std::make_shared<Stretch>());
        open = m_stretches.back().get();
    }
    open->packets.push_back(std::move(packet));
    ++open->packetCount;
    lock.unlock();
    m_forLanes.notify_all();
    return Result::Continue;
}

CPictureLanes::Result CPictureLanes::Finish()
{
    std::unique_lock lock(m_mutex);
    if (m_threads.empty())
        return Result::Continue;
    m_inputEnded = true;
    if (!m_stretches.empty())
        m_stretches.back()->complete = true;
    m_forLanes.notify_all();
    m_forHandOn.notify_all();
    m_forReader.wait(lock, [&] { return m_handedOnAll || EndingLocked(); });
    const Result result = ResultLocked();
    lock.unlock();
    Stop();
    return result;
}

void CPictureLanes::Interrupt()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    NotifyAll();
}

void CPictureLanes::Stop()
{
    Interrupt();
    Join();
    std::deque<std::shared_ptr<Stretch>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_stretches);
        m_nextForLane = 0;
    }
}

void CPictureLanes::Release()
{
    Stop();
    m_decoders.clear();
}

void CPictureLanes::Join()
{
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
}

void CPictureLanes::NotifyAll()
{
    m_forLanes.notify_all();
    m_forHandOn.notify_all();
    m_forReader.notify_all();
}

void CPictureLanes::FailLocked()
{
    m_failed = true;
    NotifyAll();
}

void CPictureLanes::Decode(AVCodecContext* decoder)
{
    for (;;)
    {
        std::shared_ptr<Stretch> stretch;
        {
            std::unique_lock lock(m_mutex);
            m_forLanes.wait(lock,
                           [&]
                           {
                               return EndingLocked() ||
                                      m_nextForLane < m_stretches.size() || m_inputEnded;
                           });
            if (EndingLocked() || m_nextForLane >= m_stretches.size())
                return;
            stretch = m_stretches[m_nextForLane++];
        }
        const bool goOn = DecodeStretch(decoder, *stretch);
        // Ready for the next stretch, as a decoder is after a seek.
        avcodec_flush_buffers(decoder);
        {
            std::lock_guard lock(m_mutex);
            stretch->decoded = true;
        }
        m_forHandOn.notify_one();
        if (!goOn)
            return;
    }
}

bool CPictureLanes::DecodeStretch(AVCodecContext* decoder, Stretch& stretch)
{
    int failedPackets = 0;
    for (;;)
    {
        PacketPtr packet;
        {
            std::unique_lock lock(m_mutex);
            m_forLanes.wait(lock, [&]
                           { return EndingLocked() || !stretch.packets.empty() ||
                                    stretch.complete; });
            if (EndingLocked())
                return false;
            if (!stretch.packets.empty())
            {
                packet = std::move(stretch.packets.front());
                stretch.packets.pop_front();
            }
        }
        m_forReader.notify_one(); // room for the reader
        // A null packet drains the decoder: the stretch is complete.
        int result = avcodec_send_packet(decoder, packet.get());
        while (result == AVERROR(EAGAIN))
        {
            if (!ReceivePictures(decoder, stretch))
                return false;
            result = avcodec_send_packet(decoder, packet.get());
        }
        if (result < 0 && result != AVERROR_EOF)
        {
            // A broken packet is skipped, as in line; only a decoder that cannot go on stops.
            if (result == AVERROR(ENOMEM) || ++failedPackets > kMaxFailedPackets)
            {
                std::lock_guard lock(m_mutex);
                FailLocked();
                return false;
            }
        }
        else if (packet)
        {
            failedPackets = 0;
        }
        if (!ReceivePictures(decoder, stretch))
            return false;
        if (!packet)
            return true;
    }
}

bool CPictureLanes::ReceivePictures(AVCodecContext* decoder, Stretch& stretch)
{
    for (;;)
    {
        FramePtr picture(av_frame_alloc());
        if (!picture)
        {
            std::lock_guard lock(m_mutex);
            FailLocked();
            return false;
        }
        const int result = avcodec_receive_frame(decoder, picture.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
        {
            if (result != AVERROR(ENOMEM))
                continue; // a picture that did not decode; the next may
            std::lock_guard lock(m_mutex);
            FailLocked();
            return false;
        }
        std::unique_lock lock(m_mutex);
        m_forLanes.wait(lock, [&]
                       { return EndingLocked() ||
                                stretch.pictures.size() < m_plan.picturesAhead; });
        if (EndingLocked())
            return false;
        stretch.pictures.push_back(std::move(picture));
        lock.unlock();
        m_forHandOn.notify_one();
    }
}

void CPictureLanes::HandOn()
{
    for (;;)
    {
        FramePtr picture;
        {
            std::unique_lock lock(m_mutex);
            m_forHandOn.wait(lock,
                           [&]
                           {
                               if (EndingLocked())
                                   return true;
                               if (m_stretches.empty())
                                   return m_inputEnded;
                               const Stretch& head = *m_stretches.front();
                               return !head.pictures.empty() || head.decoded;
                           });
            if (EndingLocked())
                return;
            if (m_stretches.empty())
            {
                m_handedOnAll = true;
                m_forReader.notify_one();
                return;
            }
            Stretch& head = *m_stretches.front();
            if (head.pictures.empty())
            {
                // Decoded and handed on: the next stretch is the head now.
                m_stretches.pop_front();
                --m_nextForLane;
                m_forReader.notify_one();
                continue;
            }
            picture = std::move(head.pictures.front());
            head.pictures.pop_front();
        }
        m_forLanes.notify_all(); // room for pictures
        if (!m_sink(std::move(picture)))
        {
            std::lock_guard lock(m_mutex);
            m_sinkDone = true;
            NotifyAll();
            return;
        }
    }
}
