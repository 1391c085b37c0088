#include "plugins/decoder/FrameReader.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
// A stream whose packets keep failing this many times in a row cannot go on.
constexpr int kMaxFailedPackets = 200;
constexpr int kMaxReadErrors = 64;

// The cores this process may run on.
unsigned UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(std::thread::hardware_concurrency(), 1u);
}
} // namespace

bool CFrameReader::Start(AVFormatContext* format, const Stream& video, const Stream& audio)
{
    std::lock_guard start(m_startMutex);
    if (m_thread.joinable())
        return false;
    m_format = format;
    m_streams[kVideo] = video;
    m_streams[kAudio] = audio;
    for (int stream : {kVideo, kAudio})
    {
        m_wanted[stream] = m_streams[stream].wanted && m_streams[stream].codec;
        m_failedPackets[stream] = 0;
    }
    if (!m_packet)
        m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
        m_waiting[kVideo] = m_waiting[kAudio] = 0;
        m_stop = false;
        m_finished = false;
        m_end = End::None;
    }
    try
    {
        m_thread = std::thread(&CFrameReader::Main, this);
    }
    catch (...)
    {
        return false;
    }
    return true;
}

void CFrameReader::Stop()
{
    std::lock_guard start(m_startMutex);
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_lanes.Interrupt();
    if (m_thread.joinable())
        m_thread.join();
    m_lanes.Release();
    std::deque<Item> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_items);
        m_waiting[kVideo] = m_waiting[kAudio] = 0;
    }
    if (m_packet)
        av_packet_unref(m_packet.get());
}

void CFrameReader::Drop(int stream)
{
    m_wanted[stream] = false;
}

void CFrameReader::Wake()
{
    {
        // Taking the lock orders the caller's change before the waiter's next look at it.
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

bool CFrameReader::Stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool CFrameReader::Post(Item item)
{
    {
        std::unique_lock lock(m_mutex);
        const size_t limit = item.stream == kVideo ? kPicturesAhead : kSoundAhead;
        m_changed.wait(lock, [&] { return m_stop || m_waiting[item.stream] < limit; });
        if (m_stop)
            return false;
        ++m_waiting[item.stream];
        m_items.push_back(std::move(item));
    }
    m_changed.notify_all();
    return true;
}

void CFrameReader::Main()
{
    End end = End::Failed;
    try
    {
        end = Read();
    }
    catch (...)
    {
        // Nothing may leave the thread; the streaming thread reports the failure.
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_end = end;
    }
    m_changed.notify_all();
}

CFrameReader::End CFrameReader::Read()
{
    m_inLanes = false;
    if (m_wanted[kVideo])
    {
        const AVStream& stream = *m_format->streams[m_streams[kVideo].index];
        const CPictureLanes::Plan plan = CPictureLanes::PlanFor(*stream.codecpar, UsableCores());
        m_inLanes = plan.lanes > 1 &&
                    m_lanes.Start(stream, plan,
                                  [this](FramePtr picture)
                                  {
                                      Item item;
                                      item.frame = std::move(picture);
                                      item.stream = kVideo;
                                      return Post(std::move(item));
                                  });
    }
    struct LanesStop
    {
        CPictureLanes& lanes;
        ~LanesStop() { lanes.Stop(); }
    } lanesStop{m_lanes};
    int readErrors = 0;
    for (;;)
    {
        if (Stopping() || (!m_wanted[kVideo] && !m_wanted[kAudio]))
            return End::None;
        const int read = av_read_frame(m_format, m_packet.get());
        if (read == AVERROR(EAGAIN))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (read < 0)
        {
            AVIOContext* io = m_format->pb;
            if (read == AVERROR_EOF || (io && avio_feof(io)))
            {
                if (m_inLanes && m_wanted[kVideo])
                {
                    const CPictureLanes::Result result = m_lanes.Finish();
                    if (result == CPictureLanes::Result::Failed)
                        return End::Failed;
                    if (result == CPictureLanes::Result::Stop)
                        return End::None;
                }
                for (int stream : {kVideo, kAudio})
                {
                    if (!m_wanted[stream] || (stream == kVideo && m_inLanes))
                        continue;
                    const Flow flow = Decode(stream, nullptr);
                    if (flow == Flow::Stop)
                        return End::None;
                    if (flow == Flow::Failed)
                        return End::Failed;
                }
                return End::Input;
            }
            if (++readErrors > kMaxReadErrors)
                return End::Failed;
            continue;
        }
        readErrors = 0;

        int stream = -1;
        if (m_packet->stream_index == m_streams[kVideo].index)
            stream = kVideo;
        else if (m_packet->stream_index == m_streams[kAudio].index)
            stream = kAudio;
        Flow flow = Flow::Continue;
        if (stream == kVideo && m_inLanes)
        {
            if (m_wanted[kVideo])
                flow = FeedLanes();
        }
        else if (stream >= 0 && m_wanted[stream])
        {
            flow = Decode(stream, m_packet.get());
        }
        av_packet_unref(m_packet.get());
        if (flow == Flow::Stop)
            return End::None;
        if (flow == Flow::Failed)
            return End::Failed;
    }
}

CFrameReader::Flow CFrameReader::FeedLanes()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return Flow::Failed;
    av_packet_move_ref(packet.get(), m_packet.get());
    // The lanes stop only with the reader: Post, their sink, refuses a picture only then.
    switch (m_lanes.Feed(std::move(packet)))
    {
    case CPictureLanes::Result::Continue:
        return Flow::Continue;
    case CPictureLanes::Result::Failed:
        return Flow::Failed;
    case CPictureLanes::Result::Stop:
        break;
    }
    return Flow::Stop;
}

CFrameReader::Flow CFrameReader::Decode(int stream, const AVPacket* packet)
{
    AVCodecContext* codec = m_streams[stream].codec;
    int result = avcodec_send_packet(codec, packet);
    if (result == AVERROR(EAGAIN))
    {
        const Flow flow = ReceiveFrames(stream);
        if (flow != Flow::Continue || !m_wanted[stream])
            return flow;
        result = avcodec_send_packet(codec, packet);
    }
    if (result < 0 && result != AVERROR_EOF)
    {
        // A broken packet is skipped; only a decoder that cannot go on ends the stream.
        if (result == AVERROR(ENOMEM) || ++m_failedPackets[stream] > kMaxFailedPackets)
            return Flow::Failed;
        return Flow::Continue;
    }
    return ReceiveFrames(stream);
}

CFrameReader::Flow CFrameReader::ReceiveFrames(int stream)
{
    while (m_wanted[stream])
    {
        if (!m_frame)
            m_frame.reset(av_frame_alloc());
        if (!m_frame)
            return Flow::Failed;
        const int result = avcodec_receive_frame(m_streams[stream].codec, m_frame.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return Flow::Continue;
        if (result < 0)
        {
            if (result == AVERROR(ENOMEM) || ++m_failedPackets[stream] > kMaxFailedPackets)
                return Flow::Failed;
            return Flow::Continue;
        }
        m_failedPackets[stream] = 0;
        Item item;
        item.frame = std::move(m_frame);
        item.stream = stream;
        if (!Post(std::move(item)))
            return Flow::Stop;
    }
    return Flow::Continue;
}
