#pragma once
// Reads and decodes the input on a thread of its own, a few frames ahead of the decoder's
// streaming thread, so that demuxing and decoding overlap with the work downstream (scaling,
// encoding) instead of adding to it. Each stream's frames come out in the order its decoder
// made them; the streaming thread keeps every decision about times, ranges and the receivers,
// and lays the pictures out as samples carry them. The reader's thread sets the conversion's
// pace (it feeds the picture decoder's threads), so it does nothing else.

#include "plugins/media/FFUtil.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CFrameReader
{
public:
    static constexpr int kVideo = 0;
    static constexpr int kAudio = 1;
    // Decoded pictures that may wait for the streaming thread: enough to ride out a slow
    // picture downstream, few enough to keep memory small. Sound frames come several to a
    // picture and are small; they have a limit of their own, so they never hold up a picture.
    static constexpr size_t kPicturesAhead = 8;
    static constexpr size_t kSoundAhead = 64;
    // A stream whose decoder fails this many times in a row, packets refused and frames that
    // did not decode counted apart, cannot go on; a frame that decodes starts both afresh.
    static constexpr int kMaxSendErrors = 200;
    static constexpr int kMaxReceiveErrors = 200;

    enum class End
    {
        None,   // stopped, or no stream wanted any more
        Input,  // the input ended and both decoders were drained
        Failed, // the input or a decoder cannot go on
    };

    struct Stream
    {
        AVCodecContext* codec = nullptr;
        int index = -1; // in the format context; -1 when there is no such stream
        bool wanted = false;
    };

    struct Item
    {
        FramePtr frame; // null for an end
        int stream = kVideo;
        End end = End::None;
    };

    CFrameReader() = default;
    ~CFrameReader() { Stop(); }
    CFrameReader(const CFrameReader&) = delete;
    CFrameReader& operator=(const CFrameReader&) = delete;

    // Reads `format` from where it stands, decoding the wanted streams; false when the thread
    // cannot start. The format and codec contexts are the reader's until Stop returns.
    bool Start(AVFormatContext* format, const Stream& video, const Stream& audio);
    // Ends and joins the thread and drops the frames it decoded; nothing when not started.
    void Stop();
    // The streaming thread takes no more frames of this stream (kVideo or kAudio).
    void Drop(int stream);

    // Waits for the next frame, or for the end once every frame was taken (an item without
    // frame); false when `interrupted()` is true first. The predicate is checked again after
    // every Wake.
    template <typename Interrupted> bool Next(Item& item, Interrupted interrupted)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_items.empty() || m_finished || interrupted(); });
        if (m_items.empty())
        {
            if (!m_finished)
                return false;
            item = Item{};
            item.end = m_end;
            return true;
        }
        item = std::move(m_items.front());
        m_items.pop_front();
        --m_waiting[item.stream];
        lock.unlock();
        m_changed.notify_all();
        return true;
    }
    // Makes a waiting Next look at its interruption again.
    void Wake();

private:
    enum class Flow
    {
        Continue,
        Stop,
        Failed,
    };

    void Main();
    End Read();
    Flow Decode(int stream, const AVPacket* packet);
    // A decoder call that failed with `result`: go on (the packet or frame is skipped) or fail.
    Flow DecoderFailed(int stream, int result, bool sending);
    Flow ReceiveFrames(int stream);
    // Waits for room; false when asked to stop.
    bool Post(Item item);
    bool Stopping();

    std::mutex m_startMutex; // serialises Start and Stop
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
    size_t m_waiting[2] = {0, 0}; // items of each stream in m_items
    bool m_stop = false;
    bool m_finished = false; // the thread has ended with m_end
    End m_end = End::None;

    // Reader thread only, set before it starts.
    AVFormatContext* m_format = nullptr;
    Stream m_streams[2];
    int m_sendErrors[2] = {0, 0};    // in a row, per stream
    int m_receiveErrors[2] = {0, 0}; // in a row, per stream
    PacketPtr m_packet;
    FramePtr m_frame;
    std::atomic<bool> m_wanted[2] = {false, false};
};
