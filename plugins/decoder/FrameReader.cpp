/*
 * Runs demuxing and decoding on a thread of its own. Start resets the per-run state and launches
 * Main, which runs Read until the input ends, a decoder fails, both streams are dropped or Stop is
 * called. Read hands each packet to Decode for its stream, and ReceiveFrames queues every decoded
 * frame through Post. Post blocks while that stream already has its limit waiting. The queue, the
 * waiting counts and the stop and end flags are guarded by m_mutex, and each change is signalled
 * on m_changed, which both Post and Next wait on.
 */
#include "plugins/decoder/FrameReader.h"

#include <chrono>
#include <thread>

namespace
{
// Failed reads in a row, other than EAGAIN and end of input, after which the run fails; a good
// read resets the count.
constexpr int kMaxReadErrors = 64;
} // namespace

bool CFrameReader::Start(AVFormatContext* format, const Stream& video, const Stream& audio)
{
    std::lock_guard start(m_startMutex);
    // A thread not yet joined by Stop still owns the contexts, so a second Start fails instead of
    // replacing it.
    if (m_thread.joinable())
        return false;
    m_format = format;
    m_streams[kVideo] = video;
    m_streams[kAudio] = audio;
    for (int stream : {kVideo, kAudio})
    {
        // A stream is decoded only when it is asked for and has a codec context; with neither,
        // Read returns End::None at once.
        m_wanted[stream] = m_streams[stream].wanted && m_streams[stream].codec;
        m_sendErrors[stream] = 0;
        m_receiveErrors[stream] = 0;
    }
    // The packet is allocated once and kept across runs.
    if (!m_packet)
        m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return false;
    {
        // Reset under m_mutex because Next reads these from the streaming thread.
        std::lock_guard lock(m_mutex);
        m_items.clear();
        m_waiting[kVideo] = m_waiting[kAudio] = 0;
        m_stop = false;
        m_finished = false;
        m_end = End::None;
    }
    try
    {
        // std::thread throws when no thread can be made; Start then returns false with nothing
        // running.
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
        // Set under the lock and then broadcast, so a Post blocked on a full queue wakes and
        // returns false.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Queued items are moved out under the lock and released after it, when dropped goes out of
    // scope.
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
    // Read, Decode and ReceiveFrames check this flag between steps, so the reader soon stops on
    // that stream; frames already queued stay.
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
        // Video and audio are counted apart: the ninth waiting picture blocks until Next takes
        // one, while sound may reach 64.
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
    // Stays Failed when Read throws, so the end still reports a failure.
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
        // With m_finished set, Next returns an end item once the queue is empty.
        m_finished = true;
        m_end = end;
    }
    m_changed.notify_all();
}

CFrameReader::End CFrameReader::Read()
{
    int readErrors = 0;
    for (;;)
    {
        if (Stopping() || (!m_wanted[kVideo] && !m_wanted[kAudio]))
            return End::None;
        const int read = av_read_frame(m_format, m_packet.get());
        // No packet yet is not an error: the reader sleeps briefly and retries, and nothing is
        // counted.
        if (read == AVERROR(EAGAIN))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (read < 0)
        {
            AVIOContext* io = m_format->pb;
            // A null packet drains each wanted decoder, so its last frames are posted before
            // End::Input.
            if (read == AVERROR_EOF || (io && avio_feof(io)))
            {
                for (int stream : {kVideo, kAudio})
                {
                    if (!m_wanted[stream])
                        continue;
                    const Flow flow = Decode(stream, nullptr);
                    if (flow == Flow::Stop)
                        return End::None;
                    if (flow == Flow::Failed)
                        return End::Failed;
                }
                return End::Input;
            }
            // With kMaxReadErrors at 64, the 65th failure in a row ends the run as Failed.
            if (++readErrors > kMaxReadErrors)
                return End::Failed;
            continue;
        }
        readErrors = 0;

        // Packets of other streams, or of a dropped stream, are released without decoding.
        int stream = -1;
        if (m_packet->stream_index == m_streams[kVideo].index)
            stream = kVideo;
        else if (m_packet->stream_index == m_streams[kAudio].index)
            stream = kAudio;
        Flow flow = Flow::Continue;
        if (stream >= 0 && m_wanted[stream])
            flow = Decode(stream, m_packet.get());
        av_packet_unref(m_packet.get());
        if (flow == Flow::Stop)
            return End::None;
        if (flow == Flow::Failed)
            return End::Failed;
    }
}

CFrameReader::Flow CFrameReader::DecoderFailed(int stream, int result, bool sending)
{
    // A broken packet or picture is skipped; a decoder out of memory, or one that keeps
    // failing, cannot go on.
    int& inARow = sending ? m_sendErrors[stream] : m_receiveErrors[stream];
    const int limit = sending ? kMaxSendErrors : kMaxReceiveErrors;
    // ENOMEM fails at once; otherwise, with a limit of 200, the 201st failure in a row fails the
    // stream.
    if (result == AVERROR(ENOMEM) || ++inARow > limit)
        return Flow::Failed;
    return Flow::Continue;
}

CFrameReader::Flow CFrameReader::Decode(int stream, const AVPacket* packet)
{
    AVCodecContext* codec = m_streams[stream].codec;
    int result = avcodec_send_packet(codec, packet);
    // The decoder is full, so its frames are taken out first and the same packet is sent again,
    // unless the stream was dropped in between.
    if (result == AVERROR(EAGAIN))
    {
        const Flow flow = ReceiveFrames(stream);
        if (flow != Flow::Continue || !m_wanted[stream])
            return flow;
        result = avcodec_send_packet(codec, packet);
    }
    // AVERROR_EOF from an already drained decoder is not a failure.
    if (result < 0 && result != AVERROR_EOF)
        return DecoderFailed(stream, result, true);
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
        // EAGAIN wants more input and EOF means fully drained; both let reading go on.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return Flow::Continue;
        if (result < 0)
            return DecoderFailed(stream, result, false);
        m_sendErrors[stream] = 0;
        m_receiveErrors[stream] = 0;
        Item item;
        item.frame = std::move(m_frame);
        item.stream = stream;
        // Post fails only on Stop, which makes Read return End::None.
        if (!Post(std::move(item)))
            return Flow::Stop;
    }
    return Flow::Continue;
}
