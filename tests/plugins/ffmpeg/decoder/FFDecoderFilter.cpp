/*
 * Host calls, serialised by m_control, open a file for a run (or probe it through a separate
 * input), open its decoders and give each decoded stream an output pin with a fixed I420 or 16-bit
 * PCM type. Run or Pause starts a streaming thread, and StreamBody on that thread seeks, starts
 * the frame reader and loops over its decoded frames. In that loop, frames are retimed to
 * microseconds from the range start, trimmed to the seek point and range end, converted and pushed
 * through the pins. Pause, stop and seek requests reach that thread through m_gateMutex, m_gate
 * and the atomics m_paused, m_stopRequested and m_pendingSeek. Stop raises the stop flag and joins
 * the thread.
 */
#include "tests/plugins/ffmpeg/decoder/FFDecoderFilter.h"

#include "engine/MutexLock.h"

#include <algorithm>
#include <cstring>

extern "C"
{
#include <libavutil/imgutils.h>
}

namespace
{
// Rescaling target that turns stream timestamps into microsecond sample times.
constexpr AVRational kMicroseconds{1, 1000000};
// Audio timestamps this close to the end of the previous buffer are rounding, not a gap.
constexpr int64_t kAudioJitter = 2000;

// A picture laid out as a sample carries it: the three planes back to back in one buffer.
bool IsPackedI420(const AVFrame& frame, int width, int height)
{
    // A frame with no backing buffer is refused because the span check below is bounded by buf[0].
    if (frame.format != AV_PIX_FMT_YUV420P || frame.width != width || frame.height != height ||
        !frame.buf[0] || !frame.data[0])
        return false;
    uint8_t* planes[4] = {};
    int lines[4] = {};
    // With alignment 1 this gives where each plane would sit if packed from data[0]; for 4x2 that
    // is Y at 0 (8 bytes), U at 8 and V at 10, 12 bytes in all.
    const int bytes =
        av_image_fill_arrays(planes, lines, frame.data[0], AV_PIX_FMT_YUV420P, width, height, 1);
    // The whole packed span must lie inside the frame's first buffer, so handing data[0]
    // downstream reads only memory that buffer holds.
    if (bytes <= 0 || frame.data[0] < frame.buf[0]->data ||
        frame.data[0] + bytes > frame.buf[0]->data + frame.buf[0]->size)
        return false;
    // Each plane must start where packing puts it and use the packed stride; any row padding fails
    // the test.
    for (int plane = 0; plane < 3; ++plane)
    {
        if (frame.data[plane] != planes[plane] || frame.linesize[plane] != lines[plane])
            return false;
    }
    return true;
}
} // namespace

CFFDecoderFilter::CFFDecoderFilter()
{
    std::memset(&m_info, 0, sizeof(m_info));
}

CFFDecoderFilter::~CFFDecoderFilter()
{
    // The thread is stopped before the file is closed, because the thread uses the input, decoders
    // and pins.
    CMutexLock lock(m_control);
    StopLocked();
    CloseFile();
    // m_swrLayout holds its own copy made by av_channel_layout_copy, released here.
    av_channel_layout_uninit(&m_swrLayout);
}

int CFFDecoderFilter::SetGraph(IMMGraphManager* graph)
{
    m_graph = graph;
    return 0;
}

int CFFDecoderFilter::GetState()
{
    return m_state.load();
}

int CFFDecoderFilter::Reset()
{
    CMutexLock lock(m_control);
    // A probe during a run sets m_probeCloses to 2. The Close and Reset that follow that probe
    // each use up one count and leave the run alone. Once the filter is stopped, both take effect
    // again.
    if (m_probeCloses > 0 && m_state.load() != MM_STATE_STOPPED)
    {
        --m_probeCloses;
        return 0;
    }
    CloseLocked();
    // Unlike Close, Reset also forgets the parameters and the graph.
    m_params = nullptr;
    m_graph = nullptr;
    return 0;
}

int CFFDecoderFilter::Close()
{
    CMutexLock lock(m_control);
    if (m_probeCloses > 0 && m_state.load() != MM_STATE_STOPPED)
    {
        --m_probeCloses;
        return 0;
    }
    CloseLocked();
    return 0;
}

void CFFDecoderFilter::CloseLocked()
{
    StopLocked();
    CloseFile();
}

int CFFDecoderFilter::Run()
{
    CMutexLock lock(m_control);
    if (!m_open)
        return MM_E_FAIL;
    const int state = m_state.load();
    if (state == MM_STATE_RUNNING)
        return 0;
    {
        // m_paused is written under the gate mutex because WaitWhilePaused tests it under that
        // mutex; otherwise a wakeup could be lost.
        std::lock_guard gate(m_gateMutex);
        m_paused = false;
    }
    m_gate.notify_all();
    if (state == MM_STATE_STOPPED)
    {
        try
        {
            StartThread();
        }
        catch (...)
        {
            // If the thread cannot start, the state is left as it was; StartThread has already
            // marked the thread done.
            return MM_E_STREAMING;
        }
    }
    m_state = MM_STATE_RUNNING;
    return 0;
}

int CFFDecoderFilter::Pause()
{
    CMutexLock lock(m_control);
    if (!m_open)
        return MM_E_FAIL;
    const int state = m_state.load();
    if (state == MM_STATE_PAUSED)
        return 0;
    {
        std::lock_guard gate(m_gateMutex);
        // Setting m_paused before a thread starts from stopped means the new thread seeks and
        // starts its reader, then waits before delivering anything.
        m_paused = true;
    }
    if (state == MM_STATE_STOPPED)
    {
        try
        {
            StartThread();
        }
        catch (...)
        {
            return MM_E_STREAMING;
        }
    }
    m_state = MM_STATE_PAUSED;
    return 0;
}

int CFFDecoderFilter::Stop()
{
    CMutexLock lock(m_control);
    return StopLocked();
}

int CFFDecoderFilter::StopLocked()
{
    // Any Stop clears pending probe counts, so later Close and Reset calls act.
    m_probeCloses = 0;
    // A thread that ended on its own while the state stayed running or paused is still joined
    // here.
    if (m_state.load() == MM_STATE_STOPPED && !m_thread.joinable())
        return 0;
    JoinThread();
    m_state = MM_STATE_STOPPED;
    return 0;
}

int CFFDecoderFilter::GetPinCount(int* count)
{
    if (!count)
        return -1;
    // m_pins is rebuilt by OpenForRun and CloseFile, so it is read under the same lock.
    CMutexLock lock(m_control);
    *count = int(m_pins.size());
    return 0;
}

int CFFDecoderFilter::GetPin(int index, IMMPin** pin)
{
    if (!pin)
        return -1;
    CMutexLock lock(m_control);
    if (index < 0 || size_t(index) >= m_pins.size())
    {
        *pin = nullptr;
        return -1;
    }
    *pin = m_pins[size_t(index)];
    return 0;
}

int CFFDecoderFilter::GetGraph(IMMGraphManager** graph)
{
    if (!graph)
        return -1;
    *graph = m_graph.load();
    return 0;
}

int CFFDecoderFilter::SetParameter(IMMAVParameter* params)
{
    CMutexLock lock(m_control);
    m_params = params;
    return 0;
}

int CFFDecoderFilter::Open(MediaFileInfo* file, int mode)
{
    if (!file)
        return MM_E_FAIL;
    CMutexLock lock(m_control);
    if (mode != MM_OPEN_PROBE)
        return OpenForRun(file);

    // A probe never touches the file open for a run.
    if (m_open && m_state.load() != MM_STATE_STOPPED)
        m_probeCloses = 2;
    // The probe reads through its own CMediaInput, so m_input and a running stream are untouched.
    CMediaInput probe;
    const int result = probe.Open(file->srcPath);
    if (result != 0)
    {
        file->infoValid = 0;
        LeaveCause(file, probe);
        // A negative code from the input passes through; any other nonzero result becomes
        // MM_E_FAIL.
        return result < 0 ? result : MM_E_FAIL;
    }
    probe.Describe(*file);
    return 0;
}

int CFFDecoderFilter::OpenForRun(MediaFileInfo* file)
{
    // Opening for a run first stops any earlier run and disconnects its pins.
    CloseLocked();
    const int result = m_input.Open(file->srcPath);
    if (result != 0)
    {
        LeaveCause(file, m_input);
        return result < 0 ? result : MM_E_FAIL;
    }

    // The host's record is copied, then Describe fills in the file's properties. The range is
    // taken again from the request with a negative start clamped, so a rangeStart of -5 becomes 0.
    std::memcpy(&m_info, file, sizeof(m_info));
    m_input.Describe(m_info);
    m_info.rangeStart = std::max<int64_t>(file->rangeStart, 0);
    m_info.rangeEnd = file->rangeEnd;

    // Audio is opened only after video succeeded. A failure in either closes everything, so no
    // half-opened file remains.
    int code = OpenDecoder(m_video, m_input.videoIndex, MM_E_VIDEO_CODEC_OPEN1);
    if (code == 0)
        code = OpenDecoder(m_audio, m_input.audioIndex, MM_E_AUDIO_CODEC_OPEN1);
    if (code != 0)
    {
        CloseFile();
        return code;
    }

    if (m_video.stream)
    {
        const AVCodecParameters* par = m_video.stream->codecpar;
        const AVRational rate = m_input.VideoFrameRate();
        const AVRational aspect =
            av_guess_sample_aspect_ratio(m_input.format.get(), m_video.stream, nullptr);
        m_outWidth = par->width;
        m_outHeight = par->height;
        // The period in microseconds is 1e6 * den / num, so a 25/1 rate gives 40000. An unknown
        // rate gives 0, and HandleVideoFrame then falls back to packet durations.
        m_videoPeriod = rate.num > 0 ? av_rescale(1000000, rate.den, rate.num) : 0;
        m_videoPin.MediaType().SetVideo(m_outWidth, m_outHeight, rate.num > 0 ? rate.num : 0,
                                        rate.num > 0 ? rate.den : 0, aspect.num, aspect.den);
        // Sized once per open for one packed output picture; converted and copied frames are
        // written here.
        m_videoBuffer.assign(size_t(I420FrameSize(m_outWidth, m_outHeight)), 0);
        m_video.pin = &m_videoPin;
        // Pins are appended video first, so index 0 is video whenever the file has it.
        m_pins.push_back(&m_videoPin);
    }
    if (m_audio.stream)
    {
        const AVCodecParameters* par = m_audio.stream->codecpar;
        // Capped at kMaxAudioChannels; a frame with more channels then differs from m_outChannels
        // and goes through the resampler.
        m_outChannels = std::min(par->ch_layout.nb_channels, kMaxAudioChannels);
        m_outRate = par->sample_rate;
        m_audioPin.MediaType().SetAudio(m_outChannels, m_outRate);
        m_audio.pin = &m_audioPin;
        m_pins.push_back(&m_audioPin);
    }

    m_open = true;
    // A range starting after 0 needs a seek before the first frame.
    m_needsSeek = m_info.rangeStart > 0;
    m_pendingSeek = MM_TIME_NONE;
    return 0;
}

void CFFDecoderFilter::LeaveCause(MediaFileInfo* file, const CMediaInput& input)
{
    // The host shows the file's error text; where the system knows why the file cannot be
    // read, that says more than any "unknown format" the host would put there.
    if (!input.FailureCause().empty())
        file->SetErrorText(input.FailureCause().c_str());
}

int CFFDecoderFilter::OpenDecoder(Stream& stream, int index, int failureCode)
{
    if (index < 0)
        return 0;
    // The index is used as is; a negative one returned early above, leaving the stream unset.
    AVStream* avStream = m_input.format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(avStream->codecpar->codec_id);
    if (!codec)
        return MM_E_CODEC_NOT_FOUND;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return MM_E_STREAMING;
    if (avcodec_parameters_to_context(context.get(), avStream->codecpar) < 0)
        return failureCode;
    // Tells the decoder the unit of the packet timestamps it is given.
    context->pkt_timebase = avStream->time_base;
#if defined(__SANITIZE_THREAD__)
    // FFmpeg's own decoding threads synchronise through atomics that the thread sanitizer
    // cannot see in the uninstrumented library; it would report them as races.
    context->thread_count = 1;
#else
    context->thread_count = 0; // as many as the machine has
#endif
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // A failed open reports failureCode - 1, distinct from the parameter-copy failure that reports
    // failureCode itself.
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return failureCode - 1;
    stream.index = index;
    stream.stream = avStream;
    // The context moves into the stream only on full success; on earlier returns the
    // CodecContextPtr frees it.
    stream.codec = std::move(context);
    return 0;
}

void CFFDecoderFilter::CloseFile()
{
    // The reader is stopped with the streaming thread; this covers a Close made on that thread.
    m_reader.Stop();
    // Pins are disconnected and their types cleared, so the next open connects afresh with new
    // types.
    for (COutputPin* pin : {&m_videoPin, &m_audioPin})
    {
        pin->Disconnect();
        pin->MediaType().Clear();
    }
    m_pins.clear();
    // Resetting the Stream records frees their codec contexts.
    m_video = Stream{};
    m_audio = Stream{};
    m_input.Close();
    m_sws.reset();
    m_scaler.Release();
    m_swr.reset();
    m_open = false;
    m_needsSeek = false;
}

int CFFDecoderFilter::GetMediaFileInfo(MediaFileInfo** file)
{
    if (!file)
        return MM_E_FAIL;
    CMutexLock lock(m_control);
    *file = m_open ? &m_info : nullptr;
    return m_open ? 0 : MM_E_FAIL;
}

int CFFDecoderFilter::Seek(int64_t position)
{
    CMutexLock lock(m_control);
    if (!m_open)
        return MM_E_FAIL;
    // Negative positions clamp to the range start.
    position = std::max<int64_t>(position, 0);
    {
        std::lock_guard gate(m_gateMutex);
        // The seek is handed to the streaming thread, which takes it at its next check, even while
        // paused, because the wait predicate tests m_pendingSeek.
        m_pendingSeek = position;
    }
    m_gate.notify_all();
    // Wakes the reader if it is blocked, so the streaming thread can reach the seek.
    m_reader.Wake();
    // A stream that already ended is started again from the new position.
    if (m_state.load() != MM_STATE_STOPPED && m_threadDone.load())
    {
        try
        {
            // A stream that ran to its end while not stopped has no thread left, so a new one
            // starts at the new position; StartThread joins the old one first.
            StartThread();
        }
        catch (...)
        {
            return MM_E_STREAMING;
        }
    }
    return 0;
}

void CFFDecoderFilter::StartThread()
{
    // Joining first keeps at most one streaming thread.
    JoinThread();
    m_stopRequested = false;
    m_threadDone = false;
    // The new thread inherits whether this run must seek. After that, every later start rewinds,
    // because a file that was read once is no longer at its beginning.
    m_seekAtStart = m_needsSeek;
    m_needsSeek = true;
    try
    {
        m_thread = std::thread(&CFFDecoderFilter::StreamMain, this);
    }
    catch (...)
    {
        m_threadDone = true;
        throw;
    }
}

void CFFDecoderFilter::JoinThread()
{
    {
        std::lock_guard gate(m_gateMutex);
        m_stopRequested = true;
    }
    m_gate.notify_all();
    m_reader.Wake();
    // A join of the calling thread itself would throw, so on the streaming thread only the stop
    // flag is raised.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // The flag is cleared so the next thread does not stop at once.
    m_stopRequested = false;
}

void CFFDecoderFilter::NotifyFailure()
{
    if (IMMGraphManager* graph = m_graph.load())
        graph->Notify(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR, 0, 0);
}

void CFFDecoderFilter::StreamMain()
{
    try
    {
        // StreamBody reports its own failures; this catch covers exceptions it did not handle, and
        // its Flow result is not needed.
        StreamBody();
    }
    catch (...)
    {
        NotifyFailure();
    }
    // The reader is stopped before m_threadDone is published, so a Seek that restarts the thread
    // finds it idle.
    m_reader.Stop();
    m_threadDone = true;
}

bool CFFDecoderFilter::WaitWhilePaused()
{
    std::unique_lock gate(m_gateMutex);
    m_gate.wait(
        gate, [this]
        { return !m_paused || m_stopRequested.load() || m_pendingSeek.load() != MM_TIME_NONE; });
    return !m_stopRequested.load();
}

CFFDecoderFilter::Flow CFFDecoderFilter::StreamBody()
{
    // The input's start offset is subtracted from all timestamps.
    m_startOffset = m_input.StartOffset();
    // For example, rangeStart 2 s and rangeEnd 5 s give 3,000,000; an end before the start gives
    // 0.
    m_rangeLength = m_info.rangeEnd == MM_TIME_NONE
                        ? MM_TIME_NONE
                        : std::max<int64_t>(m_info.rangeEnd - m_info.rangeStart, 0);
    for (Stream* stream : {&m_video, &m_audio})
    {
        // A stream nobody listens to is not decoded at all.
        stream->done = !stream->pin || !stream->pin->IsConnected();
    }

    // A seek posted before start takes priority. Otherwise a restarted run seeks to 0. With
    // neither, reading starts where the input is and nothing is skipped.
    int64_t seek = m_pendingSeek.exchange(MM_TIME_NONE);
    if (seek == MM_TIME_NONE && m_seekAtStart)
        seek = 0;
    if (seek != MM_TIME_NONE)
        SeekTo(seek);
    else
        m_skipUntil = 0;
    m_lastVideoTime = MM_TIME_NONE;
    m_lastAudioEnd = MM_TIME_NONE;
    if (!StartReader())
    {
        NotifyFailure();
        return Flow::Failed;
    }

    const auto interrupted = [this]
    { return m_stopRequested.load() || m_pendingSeek.load() != MM_TIME_NONE; };
    for (;;)
    {
        if (!WaitWhilePaused())
            return Flow::Stop;
        const int64_t pending = m_pendingSeek.exchange(MM_TIME_NONE);
        if (pending != MM_TIME_NONE)
        {
            // The reader is stopped before the demuxer is repositioned. The flush brackets let
            // downstream discard samples from the old position.
            m_reader.Stop();
            for (COutputPin* pin : m_pins)
                pin->DeliverBeginFlush();
            SeekTo(pending);
            for (COutputPin* pin : m_pins)
                pin->DeliverEndFlush();
            if (!StartReader())
            {
                NotifyFailure();
                return Flow::Failed;
            }
            continue;
        }
        if (m_video.done && m_audio.done)
            break;

        CFrameReader::Item item;
        // A false result goes back to the loop head, where a stop or seek is dealt with.
        if (!m_reader.Next(item, interrupted))
            continue;
        if (item.end == CFrameReader::End::Failed)
        {
            NotifyFailure();
            return Flow::Failed;
        }
        if (item.end == CFrameReader::End::Input)
        {
            // A clean end of input still fails if it comes well short of the recorded length.
            if (EndedEarly())
            {
                NotifyFailure();
                return Flow::Failed;
            }
            break;
        }
        if (!item.frame)
            break; // the reader stopped with nothing wanted any more
        const Flow flow = HandleFrame(item);
        if (flow != Flow::Continue)
            return flow;
    }

    // End of stream is not sent when the run is being stopped.
    if (m_stopRequested.load())
        return Flow::Stop;
    try
    {
        for (COutputPin* pin : m_pins)
            pin->DeliverEndOfStream();
    }
    catch (...)
    {
        NotifyFailure();
        return Flow::Failed;
    }
    return Flow::Continue;
}

bool CFFDecoderFilter::StartReader()
{
    // Streams already done are not decoded by the reader.
    CFrameReader::Stream video;
    video.codec = m_video.codec.get();
    video.index = m_video.index;
    video.wanted = !m_video.done;
    CFrameReader::Stream audio;
    audio.codec = m_audio.codec.get();
    audio.index = m_audio.index;
    audio.wanted = !m_audio.done;
    return m_reader.Start(m_input.format.get(), video, audio);
}

CFFDecoderFilter::Flow CFFDecoderFilter::HandleFrame(CFrameReader::Item& item)
{
    const bool video = item.stream == CFrameReader::kVideo;
    Stream& stream = video ? m_video : m_audio;
    // Frames the reader decoded before the stream ended are not wanted any more.
    if (stream.done)
        return Flow::Continue;
    const Flow flow =
        video ? HandleVideoFrame(item.frame.get()) : HandleAudioFrame(item.frame.get());
    // Once a handler marks its stream done, the reader stops decoding that stream.
    if (stream.done)
        m_reader.Drop(item.stream);
    return flow;
}

CFFDecoderFilter::Flow CFFDecoderFilter::SeekTo(int64_t position)
{
    AVFormatContext* format = m_input.format.get();
    // Seeking with stream index -1 uses AV_TIME_BASE units, which are microseconds. For example,
    // rangeStart 1 s, position 2 s and offset 0 give 3,000,000. If both seeks fail and the target
    // is not past the start, a byte seek to 0 rewinds.
    const int64_t target = m_info.rangeStart + position + m_startOffset;
    if (avformat_seek_file(format, -1, INT64_MIN, target, target, 0) < 0 &&
        av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0 && target <= m_startOffset)
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    // Whatever the demuxer managed, decoding drops everything before the position.
    for (Stream* stream : {&m_video, &m_audio})
    {
        if (stream->codec)
            avcodec_flush_buffers(stream->codec.get());
        // Streams that ended at the range end or on a receiver's request are live again after a
        // seek.
        stream->done = !stream->pin || !stream->pin->IsConnected();
    }
    // Samples the resampler still holds from before the seek are dropped with it.
    m_swr.reset();
    // Frames before the position are dropped or trimmed by the handlers.
    m_skipUntil = position;
    m_lastVideoTime = MM_TIME_NONE;
    m_lastAudioEnd = MM_TIME_NONE;
    return Flow::Continue;
}

int64_t CFFDecoderFilter::RelativeTime(const Stream& stream, int64_t timestamp) const
{
    // With time base 1/90000, timestamp 180000 becomes 2,000,000 µs; with offset 0 and rangeStart
    // 500000 the result is 1,500,000.
    return av_rescale_q(timestamp, stream.stream->time_base, kMicroseconds) - m_startOffset -
           m_info.rangeStart;
}

bool CFFDecoderFilter::EndedEarly() const
{
    AVFormatContext* format = m_input.format.get();
    // Only a length the container records is trusted; one estimated from the bit rate or
    // from the last timestamps describes what is there, truncated or not.
    if (!format ||
        av_fmt_ctx_get_duration_estimation_method(format) != AVFMT_DURATION_FROM_STREAM ||
        m_info.duration == MM_TIME_NONE || m_info.duration <= 0)
        return false;
    // For example, a recorded length of 60 s, rangeStart 0 and audio ending at 40 s give tolerance
    // max(1 s, 6 s) = 6 s; 40 s < 54 s, so the file counts as truncated.
    int64_t expected = m_info.duration - m_info.rangeStart;
    if (m_rangeLength != MM_TIME_NONE)
        expected = std::min(expected, m_rangeLength);
    int64_t reached = m_skipUntil;
    if (m_lastVideoTime != MM_TIME_NONE)
        reached = std::max(reached, m_lastVideoTime + m_videoPeriod);
    if (m_lastAudioEnd != MM_TIME_NONE)
        reached = std::max(reached, m_lastAudioEnd);
    // Streams that end a little apart, encoder delay and rounding are no truncation.
    const int64_t tolerance = std::max<int64_t>(1000000, expected / 10);
    return reached < expected - tolerance;
}

CFFDecoderFilter::Flow CFFDecoderFilter::HandleVideoFrame(AVFrame* frame)
{
    // The period from the frame rate is used first, then the packet duration, then 40000 µs.
    int64_t duration = m_videoPeriod;
    if (duration <= 0)
        duration = frame->pkt_duration > 0
                       ? av_rescale_q(frame->pkt_duration, m_video.stream->time_base, kMicroseconds)
                       : 40000;
    int64_t time;
    // Without a timestamp, the frame follows the previous one, or starts at the skip point if it
    // is the first.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        time = RelativeTime(m_video, frame->best_effort_timestamp);
    else
        time = m_lastVideoTime == MM_TIME_NONE ? m_skipUntil : m_lastVideoTime + duration;
    // Sample times only go forward, whatever the file's timestamps say.
    if (m_lastVideoTime != MM_TIME_NONE && time <= m_lastVideoTime)
        time = m_lastVideoTime + duration;

    // A frame starting at or after the range end ends video for this run.
    if (m_rangeLength != MM_TIME_NONE && time >= m_rangeLength)
    {
        m_video.done = true;
        return Flow::Continue;
    }
    // With a skip point of 1,000,000, a frame at 980,000 lasting 40000 is kept but trimmed to
    // start at 1,000,000 and last 20000.
    if (time + duration <= m_skipUntil)
        return Flow::Continue;
    if (time < m_skipUntil)
    {
        // The picture showing at the start position starts the stream.
        duration -= m_skipUntil - time;
        time = m_skipUntil;
    }
    if (m_rangeLength != MM_TIME_NONE && time + duration > m_rangeLength)
        duration = m_rangeLength - time;

    uint8_t* picture = m_videoBuffer.data();
    uint8_t* planes[4] = {};
    int lines[4] = {};
    // planes and lines describe the packed layout of m_videoBuffer, the target for a copy or a
    // scale.
    av_image_fill_arrays(planes, lines, m_videoBuffer.data(), AV_PIX_FMT_YUV420P, m_outWidth,
                         m_outHeight, 1);
    // Zero copy: the frame's own buffer is delivered.
    if (IsPackedI420(*frame, m_outWidth, m_outHeight))
    {
        // The reader packed it already: it goes out as it is.
        picture = frame->data[0];
    }
    else if (frame->format == AV_PIX_FMT_YUV420P && frame->width == m_outWidth &&
             frame->height == m_outHeight)
    {
        // The format and size already match, so only the plane layout differs and a plane copy
        // repacks it.
        av_image_copy(planes, lines, const_cast<const uint8_t**>(frame->data), frame->linesize,
                      AV_PIX_FMT_YUV420P, m_outWidth, m_outHeight);
    }
    else
    {
        // The scaling context is rebuilt only when the input size or pixel format changes.
        if (!m_sws || m_swsWidth != frame->width || m_swsHeight != frame->height ||
            m_swsFormat != frame->format)
        {
            m_sws.reset(sws_getContext(
                frame->width, frame->height, AVPixelFormat(frame->format), m_outWidth, m_outHeight,
                AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
            m_swsWidth = frame->width;
            m_swsHeight = frame->height;
            m_swsFormat = frame->format;
        }
        if (!m_sws)
        {
            NotifyFailure();
            return Flow::Failed;
        }
        // A false result from the scaler fails the stream.
        if (!m_scaler.Scale(m_sws.get(), frame->data, frame->linesize, frame->height, planes, lines,
                            m_outWidth, m_outHeight))
        {
            NotifyFailure();
            return Flow::Failed;
        }
    }

    MMMediaSample sample{};
    sample.data = picture;
    sample.size = int32_t(m_videoBuffer.size());
    sample.startTime = time;
    sample.position = time;
    sample.duration = duration;
    // Recorded before delivery, so the next frame stays ordered and EndedEarly counts this frame
    // even if a pending seek skips delivery.
    m_lastVideoTime = time;
    return Push(m_video, sample);
}

CFFDecoderFilter::Flow CFFDecoderFilter::HandleAudioFrame(AVFrame* frame)
{
    // Bytes per sample frame: 4 for stereo 16-bit.
    const int blockAlign = m_outChannels * 2;
    const uint8_t* data = nullptr;
    int count = 0;
    // Interleaved S16 already at the output channels and rate is passed through without
    // resampling.
    if (frame->format == AV_SAMPLE_FMT_S16 && frame->ch_layout.nb_channels == m_outChannels &&
        frame->sample_rate == m_outRate)
    {
        data = frame->data[0];
        count = frame->nb_samples;
    }
    else
    {
        // The resampler is rebuilt when the input format, rate or layout changes; the layout is
        // kept in m_swrLayout for this comparison.
        if (!m_swr || m_swrFormat != frame->format || m_swrRate != frame->sample_rate ||
            av_channel_layout_compare(&m_swrLayout, &frame->ch_layout) != 0)
        {
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, m_outChannels);
            SwrContext* swr = nullptr;
            const int made = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m_outRate,
                                                 &frame->ch_layout, AVSampleFormat(frame->format),
                                                 frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            // m_swr owns the context before the checks, so a failed init is freed by the reset
            // below.
            m_swr.reset(swr);
            if (made < 0 || swr_init(swr) < 0)
            {
                m_swr.reset();
                NotifyFailure();
                return Flow::Failed;
            }
            av_channel_layout_uninit(&m_swrLayout);
            av_channel_layout_copy(&m_swrLayout, &frame->ch_layout);
            m_swrFormat = frame->format;
            m_swrRate = frame->sample_rate;
        }
        // An upper bound that includes samples the resampler still holds; the buffer grows to fit
        // and never shrinks.
        const int capacity = swr_get_out_samples(m_swr.get(), frame->nb_samples);
        if (capacity < 0)
        {
            NotifyFailure();
            return Flow::Failed;
        }
        if (m_audioBuffer.size() < size_t(capacity) * blockAlign)
            m_audioBuffer.resize(size_t(capacity) * blockAlign);
        uint8_t* out = m_audioBuffer.data();
        count = swr_convert(m_swr.get(), &out, capacity,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (count < 0)
        {
            NotifyFailure();
            return Flow::Failed;
        }
        data = out;
    }
    // The resampler can hold back a whole frame, giving 0 samples.
    if (count <= 0)
        return Flow::Continue;

    int64_t time;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        time = RelativeTime(m_audio, frame->best_effort_timestamp);
    else
        time = m_lastAudioEnd == MM_TIME_NONE ? m_skipUntil : m_lastAudioEnd;
    // For example, a last end of 1,000,000 and a timestamp of 1,001,500 snap to 1,000,000, closing
    // the gap.
    if (m_lastAudioEnd != MM_TIME_NONE && std::llabs(time - m_lastAudioEnd) < kAudioJitter)
        time = m_lastAudioEnd;

    if (time < m_skipUntil)
    {
        // At 48000 Hz, a skip point of 1,000,000 and a frame at 990,000 drop 480 samples, moving
        // the start to 1,000,000.
        const int64_t drop = av_rescale(m_skipUntil - time, m_outRate, 1000000);
        if (drop >= count)
            return Flow::Continue;
        data += drop * blockAlign;
        count -= int(drop);
        time += av_rescale(drop, 1000000, m_outRate);
    }
    bool last = false;
    if (m_rangeLength != MM_TIME_NONE)
    {
        if (time >= m_rangeLength)
        {
            m_audio.done = true;
            return Flow::Continue;
        }
        // Rounding up keeps the sample that reaches the end: 1000 µs at 44100 Hz is 44.1 samples,
        // so 45 are kept.
        const int64_t keep = av_rescale_rnd(m_rangeLength - time, m_outRate, 1000000, AV_ROUND_UP);
        if (keep <= count)
        {
            count = int(keep);
            last = true;
        }
    }

    MMMediaSample sample{};
    sample.data = const_cast<uint8_t*>(data);
    sample.size = count * blockAlign;
    sample.startTime = time;
    sample.position = time;
    sample.duration = av_rescale(count, 1000000, m_outRate);
    m_lastAudioEnd = time + sample.duration;
    const Flow flow = Push(m_audio, sample);
    // Audio is marked done only after its last trimmed sample has been offered.
    if (last)
        m_audio.done = true;
    return flow;
}

CFFDecoderFilter::Flow CFFDecoderFilter::Push(Stream& stream, MMMediaSample& sample)
{
    // Delivery blocks while paused; a stop during that wait ends the stream quietly.
    if (!WaitWhilePaused())
        return Flow::Stop;
    // A seek is waiting: this sample belongs to the old position.
    if (m_pendingSeek.load() != MM_TIME_NONE)
        return Flow::Continue;
    int result = 0;
    try
    {
        result = stream.pin->Deliver(&sample);
    }
    catch (...)
    {
        // Whatever the receiver threw (a muxer's failure text included) ends the stream.
        NotifyFailure();
        return Flow::Failed;
    }
    // kReceiveEnough ends only this stream; the other one keeps going.
    if (result == kReceiveEnough)
    {
        stream.done = true;
        return Flow::Continue;
    }
    // A receiver that failed has reported it; the stream just ends here.
    return result < 0 ? Flow::Stop : Flow::Continue;
}
