#pragma once
// The decoder's streaming thread: takes the frames the reader decoded ahead, has them made
// into samples and pushes those downstream, from the run's start to the end of its range or
// of the input; waits while paused, follows seeks and reports failures through the callback.
// The host's calls come in under the filter's lock; the thread never takes that lock.

#include "plugins/decoder/DecodedStream.h"
#include "plugins/decoder/FrameReader.h"
#include "plugins/decoder/InputSeeker.h"
#include "plugins/decoder/MediaInput.h"
#include "plugins/decoder/SampleShaper.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CDecoderStreamer
{
public:
    // The input and its streams belong to the filter; the streamer reads them on its thread
    // while it runs. failed is called on the streaming thread for a failure while streaming,
    // with its system error number (0 when there is none).
    CDecoderStreamer(CMediaInput& input, CDecodedStream& video, CDecodedStream& audio,
                     std::function<void(int)> failed);
    ~CDecoderStreamer();
    CDecoderStreamer(const CDecoderStreamer&) = delete;
    CDecoderStreamer& operator=(const CDecoderStreamer&) = delete;

    // The input was opened for a run over [rangeStart, rangeEnd) (microseconds from its start;
    // rangeEnd MM_TIME_NONE: to the end) of a file that lasts duration. With emptyStreamFails
    // a run in which a stream decodes only outside the range fails (a conversion).
    void Opened(int64_t rangeStart, int64_t rangeEnd, int64_t duration, bool emptyStreamFails);
    // Stops the thread and forgets the file; also from the streaming thread itself.
    void Close();

    // Starts the thread (after joining an earlier one); throws when it cannot start.
    void Start();
    // Joins the thread; from the streaming thread itself it only asks it to stop.
    void Stop();
    bool HasThread() const { return m_thread.joinable(); }
    // The thread has ended (or never started).
    bool Ended() const { return m_threadDone.load(); }
    void SetPaused(bool paused);
    // Position in microseconds from the range start; taken up by a running thread.
    void Seek(int64_t position);

private:
    enum class Flow
    {
        Continue,
        Stop,   // stop requested or downstream refused: end quietly
        Failed, // reported through the callback
    };

    void Main();
    Flow Body();
    void SeekTo(int64_t position);
    bool StartReader();
    Flow HandleFrame(CFrameReader::Item& item);
    Flow Push(CDecodedStream& stream, MMMediaSample& sample);
    bool WaitWhilePaused();
    void ForEachPin(void (*deliver)(CMMBaseOutPin&));

    CMediaInput& m_input;
    CDecodedStream& m_video;
    CDecodedStream& m_audio;
    const std::function<void(int)> m_failed;
    bool m_emptyStreamFails = false;
    int64_t m_rangeStart = 0;
    int64_t m_rangeEnd = MM_TIME_NONE;
    int64_t m_duration = MM_TIME_NONE;

    std::thread m_thread;
    std::atomic<bool> m_threadDone{true};
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_paused = false; // guarded by m_gateMutex
    CInputSeeker m_seeker;

    // Streaming thread only.
    CFrameReader m_reader;
    CSampleShaper m_shaper;
    int64_t m_startOffset = 0;
    bool m_seeked = false;
};
