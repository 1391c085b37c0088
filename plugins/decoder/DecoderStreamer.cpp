/*
 * Runs the decoder's streaming thread. Start launches Main, which runs Body: it places the input
 * at a pending start or at the range start and starts the frame reader. It then loops over decoded
 * frames, has CSampleShaper make them into samples and delivers these on the output pins. The loop
 * ends when both streams are done, the input ends, a stop arrives or something fails. SetPaused,
 * Seek and Stop change state guarded by m_gateMutex and wake both m_gate and the reader. Failures
 * reach the filter through m_failed, called from the streaming thread.
 */
#include "plugins/decoder/DecoderStreamer.h"

#include <algorithm>
#include <cerrno>

CDecoderStreamer::CDecoderStreamer(CMediaInput& input, CDecodedStream& video, CDecodedStream& audio,
                                   std::function<void(int)> failed)
    : m_input(input), m_video(video), m_audio(audio), m_failed(std::move(failed))
{
}

CDecoderStreamer::~CDecoderStreamer()
{
    Stop();
}

void CDecoderStreamer::Opened(int64_t rangeStart, int64_t rangeEnd, int64_t duration,
                              bool emptyStreamFails)
{
    m_emptyStreamFails = emptyStreamFails;
    m_rangeStart = rangeStart;
    m_rangeEnd = rangeEnd;
    m_duration = duration;
    int width = 0;
    int height = 0;
    // Without video the default period of 40000 microseconds stands; a video stream of unknown
    // rate gets 0. Example: 30000/1001 fps gives av_rescale(1000000, 1001, 30000) = 33367.
    int64_t period = 40000;
    if (AVStream* video = m_input.VideoStream())
    {
        const AVRational rate = m_input.VideoFrameRate();
        width = video->codecpar->width;
        height = video->codecpar->height;
        period = rate.num > 0 ? av_rescale(1000000, rate.den, rate.num) : 0;
    }
    int channels = 0;
    int rate = 0;
    if (AVStream* audio = m_input.AudioStream())
    {
        // Capped like the audio pin's offered type, so the shaper and the pin agree on the channel
        // count.
        channels = std::min(audio->codecpar->ch_layout.nb_channels, kMaxAudioChannels);
        rate = audio->codecpar->sample_rate;
    }
    m_shaper.Open(width, height, period, channels, rate);
    m_seeker.Opened(rangeStart > 0);
}

void CDecoderStreamer::Close()
{
    Stop();
    // The reader is stopped with the streaming thread; this covers a Close made on that thread.
    m_reader.Stop();
    m_shaper.Close();
    m_seeker.Closed();
}

void CDecoderStreamer::Start()
{
    // Joining first keeps at most one streaming thread. Both flags are reset after that join, so
    // the new thread does not see the old stop and Ended turns false before it runs.
    Stop();
    m_stopRequested = false;
    m_threadDone = false;
    m_seeker.RunStarts();
    try
    {
        m_thread = std::thread(&CDecoderStreamer::Main, this);
    }
    catch (...)
    {
        // Thread creation threw: the streamer counts as ended again, and the caller gets the
        // exception.
        m_threadDone = true;
        throw;
    }
}

void CDecoderStreamer::Stop()
{
    {
        // The flag is set under the gate mutex so a thread between checking the wait predicate and
        // sleeping cannot miss the notify.
        std::lock_guard gate(m_gateMutex);
        m_stopRequested = true;
    }
    m_gate.notify_all();
    // The reader may be blocked waiting for frames; waking it lets Next return so the loop sees
    // the stop.
    m_reader.Wake();
    // A thread cannot join itself, so a Stop made on the streaming thread skips the join.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    m_stopRequested = false;
}

void CDecoderStreamer::SetPaused(bool paused)
{
    {
        std::lock_guard gate(m_gateMutex);
        m_paused = paused;
    }
    // Only unpausing needs a wake-up; a pause takes effect at the next WaitWhilePaused.
    if (!paused)
        m_gate.notify_all();
}

void CDecoderStreamer::Seek(int64_t position)
{
    {
        std::lock_guard gate(m_gateMutex);
        // Recorded under the gate mutex because the wait predicate reads m_seeker.Pending().
        m_seeker.Request(position);
    }
    m_gate.notify_all();
    m_reader.Wake();
}

void CDecoderStreamer::Main()
{
    try
    {
        Body();
    }
    catch (...)
    {
        m_failed(0);
    }
    // Reached on every exit, exception included; m_threadDone is set last so Ended turns true only
    // after the reader stopped.
    m_reader.Stop();
    m_threadDone = true;
}

bool CDecoderStreamer::WaitWhilePaused()
{
    std::unique_lock gate(m_gateMutex);
    // A pending seek ends the wait even while paused so it is carried out; the loop then waits
    // again. Only a stop returns false.
    m_gate.wait(gate, [this] { return !m_paused || m_stopRequested.load() || m_seeker.Pending(); });
    return !m_stopRequested.load();
}

void CDecoderStreamer::ForEachPin(void (*deliver)(CMMBaseOutPin&))
{
    for (CDecodedStream* stream : {&m_video, &m_audio})
    {
        if (stream->pin)
            deliver(*stream->pin);
    }
}

CDecoderStreamer::Flow CDecoderStreamer::Body()
{
    m_startOffset = m_input.StartOffset();
    m_shaper.BeginRun(m_startOffset, m_rangeStart, m_rangeEnd);
    m_seeked = false;
    // A stream whose pin has no connected receiver starts as done and is never decoded.
    for (CDecodedStream* stream : {&m_video, &m_audio})
        stream->done = !stream->Listened();

    // MM_TIME_NONE: no position was asked for before the run, so it begins at the range start.
    const int64_t start = m_seeker.StartPosition();
    if (start != MM_TIME_NONE)
        SeekTo(start);
    else
        m_shaper.StartAtRangeStart();
    if (!StartReader())
    {
        m_failed(0);
        return Flow::Failed;
    }

    // Next stops waiting once this is true, so a stop or a new seek does not wait for the next
    // frame.
    const auto interrupted = [this] { return m_stopRequested.load() || m_seeker.Pending(); };
    for (;;)
    {
        if (!WaitWhilePaused())
            return Flow::Stop;
        const int64_t pending = m_seeker.Take();
        if (pending != MM_TIME_NONE)
        {
            // What a stream gives after a seek says nothing about the run's range.
            m_seeked = true;
            // The reader stops before the input moves, and the pins flush around the move so
            // downstream drops samples from the old position.
            m_reader.Stop();
            ForEachPin([](CMMBaseOutPin& pin) { pin.DeliverBeginFlush(); });
            SeekTo(pending);
            ForEachPin([](CMMBaseOutPin& pin) { pin.DeliverEndFlush(); });
            if (!StartReader())
            {
                m_failed(0);
                return Flow::Failed;
            }
            continue;
        }
        if (m_video.done && m_audio.done)
            break;

        CFrameReader::Item item;
        // False means interrupted; the loop goes back to handle the stop or the seek.
        if (!m_reader.Next(item, interrupted))
            continue;
        if (item.end == CFrameReader::End::Failed)
        {
            m_failed(0);
            return Flow::Failed;
        }
        if (item.end == CFrameReader::End::Input)
        {
            // The shaper judges, from the container and its duration, whether this end counts as a
            // failure; otherwise the run ends normally.
            if (m_shaper.EndedEarly(m_input.format.get(), m_duration))
            {
                m_failed(0);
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

    if (m_stopRequested.load())
        return Flow::Stop;
    // Checked only in a conversion and only when the run had no seek.
    if (m_emptyStreamFails && !m_seeked &&
        ((m_video.Listened() && m_shaper.MissedTheRange(true)) ||
         (m_audio.Listened() && m_shaper.MissedTheRange(false))))
    {
        // A stream that has pictures or sound, none of them in the range, would leave a
        // file converted without it: no data for that stream fails the file.
        m_failed(ENODATA);
        return Flow::Failed;
    }
    try
    {
        // A receiver may throw while taking the end of stream; that is reported through m_failed
        // like any other failure.
        ForEachPin([](CMMBaseOutPin& pin) { pin.DeliverEndOfStream(); });
    }
    catch (...)
    {
        m_failed(0);
        return Flow::Failed;
    }
    return Flow::Continue;
}

void CDecoderStreamer::SeekTo(int64_t position)
{
    // Example: range start 10 s, position 2 s and start offset 0.5 s move the input to 12500000
    // microseconds on its own timeline.
    CInputSeeker::MoveInput(m_input.format.get(), m_rangeStart + position + m_startOffset,
                            m_startOffset, m_video, m_audio);
    m_shaper.SeekTo(position);
}

bool CDecoderStreamer::StartReader()
{
    CFrameReader::Stream video;
    video.codec = m_video.codec.get();
    video.index = m_video.index;
    // A stream already done is not decoded by the new reader.
    video.wanted = !m_video.done;
    CFrameReader::Stream audio;
    audio.codec = m_audio.codec.get();
    audio.index = m_audio.index;
    audio.wanted = !m_audio.done;
    return m_reader.Start(m_input.format.get(), video, audio);
}

CDecoderStreamer::Flow CDecoderStreamer::HandleFrame(CFrameReader::Item& item)
{
    const bool isVideo = item.stream == CFrameReader::kVideo;
    CDecodedStream& stream = isVideo ? m_video : m_audio;
    // Frames the reader decoded before the stream ended are not wanted any more.
    if (stream.done)
        return Flow::Continue;
    MMMediaSample sample{};
    bool last = false;
    // Only the audio path sets last, when a sample reaches the range end; the stream is marked
    // done after that sample was pushed.
    const CSampleShaper::Result made = isVideo
                                           ? m_shaper.Video(stream, item.frame.get(), sample)
                                           : m_shaper.Audio(stream, item.frame.get(), sample, last);
    Flow flow = Flow::Continue;
    if (made == CSampleShaper::Result::Failed)
    {
        m_failed(0);
        flow = Flow::Failed;
    }
    else if (made == CSampleShaper::Result::Sample)
    {
        flow = Push(stream, sample);
        if (last)
            stream.done = true;
    }
    // Dropping a done stream stops the reader decoding it; the other stream goes on.
    if (stream.done)
        m_reader.Drop(item.stream);
    return flow;
}

CDecoderStreamer::Flow CDecoderStreamer::Push(CDecodedStream& stream, MMMediaSample& sample)
{
    // A pause can come between decoding and delivery, so the sample waits here.
    if (!WaitWhilePaused())
        return Flow::Stop;
    // A seek is waiting: this sample belongs to the old position.
    if (m_seeker.Pending())
        return Flow::Continue;
    int result = 0;
    try
    {
        result = stream.pin->Deliver(&sample);
    }
    catch (...)
    {
        // Whatever the receiver threw (a muxer's failure text included) ends the stream.
        m_failed(0);
        return Flow::Failed;
    }
    // The receiver wants nothing more from this stream; only this stream ends and the run goes on.
    if (result == kReceiveEnough)
    {
        stream.done = true;
        return Flow::Continue;
    }
    // A receiver that failed has reported it; the stream just ends here.
    return result < 0 ? Flow::Stop : Flow::Continue;
}
