/*
 * Converts the source's pictures and sound on the streaming thread that delivers them and passes
 * them to the matching output pin, while host calls run under m_lock. Pictures are placed on a
 * grid of output-rate slots, so an input picture is repeated or dropped by the slots its span
 * covers. Sound is converted, cut at the recording duration and shifted by the audio offset. Only
 * when every connected input has ended does FinishInput send end of stream, or, on a merge answer,
 * keep the output types and time offset for the next file. Preview pictures are copied under
 * m_pictureMutex for snapshots.
 */
#include "plugins/transform/FFTransformFilter.h"

#include "engine/threads/MutexLock.h"
#include "plugins/transform/JpegWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
// Microseconds per second; sample times and durations are in microseconds.
constexpr int64_t kMicro = 1000000;

// The output time of picture `index` at `rate`, in microseconds.
int64_t PictureTime(int64_t index, AVRational rate)
{
    // av_rescale rounds to nearest. At 30000/1001, picture 1 is 1000000*1001/30000 = 33366.7, so
    // 33367, and picture 3 is 100100.
    return av_rescale(index, kMicro * rate.den, rate.num);
}
} // namespace

CFFTransformFilter::CFFTransformFilter() : CMMBaseTransformFilter(TransitionLock::FilterLock) {}

CFFTransformFilter::~CFFTransformFilter()
{
    // Stops and disconnects even when Close was never called.
    CMutexLock lock(m_lock);
    CloseLocked();
}

int CFFTransformFilter::ResetJob()
{
    CMutexLock lock(m_lock);
    CloseLocked();
    // Unlike Close, this also forgets the graph and the parameter set, so a new job must set both
    // again.
    m_graph = nullptr;
    m_params = nullptr;
    return 0;
}

int CFFTransformFilter::Close()
{
    CMutexLock lock(m_lock);
    CloseLocked();
    return 0;
}

void CFFTransformFilter::CloseLocked()
{
    // The state becomes stopped before the pins disconnect; OnReceive and FinishInput do nothing
    // while it is stopped.
    ChangeState(MM_STATE_STOPPED);
    for (IMMPin* pin :
         std::initializer_list<IMMPin*>{&m_videoOut, &m_audioOut, &m_videoIn, &m_audioIn})
        pin->Disconnect();
    // With their types cleared, the outputs drop out of GetPinCount and GetPin until an input
    // connects again.
    m_videoOut.MediaType().Clear();
    m_audioOut.MediaType().Clear();
    m_video.Release();
    m_audio.Release();
    // Taken inside the filter's lock; the snapshot calls take only this mutex.
    std::lock_guard picture(m_pictureMutex);
    m_hasPicture = false;
    m_snapshotHeld = false;
    m_lastPicture.clear();
    // shrink_to_fit gives the buffers' memory back; clear alone would keep it.
    m_lastPicture.shrink_to_fit();
    m_snapshot.clear();
    m_snapshot.shrink_to_fit();
}

int CFFTransformFilter::OnRun(int from)
{
    // Only a start from stopped resets; running on after a pause keeps the stream positions.
    if (from == MM_STATE_STOPPED)
        ResetStreams();
    return 0;
}

int CFFTransformFilter::OnPause(int from)
{
    return OnRun(from);
}

void CFFTransformFilter::ResetStreams()
{
    // m_timeOffset is left alone: merged files keep their running offset, which only ResetChain
    // clears.
    m_nextIndex = -1;
    m_videoEnd = 0;
    m_audioBase = MM_TIME_NONE;
    m_audioProduced = 0;
    m_audioEnd = 0;
    m_audio.Clear();
    std::lock_guard end(m_endMutex);
    m_videoEnded = false;
    m_audioEnded = false;
    m_inputFinished = false;
    m_videoReceived = m_videoDelivered = m_audioReceived = m_audioDelivered = false;
}

int CFFTransformFilter::GetPinCount(int* count)
{
    if (!count)
        return -1;
    CMutexLock lock(m_lock);
    // An output exists once its input is connected: only then is its type known.
    *count =
        2 + (m_videoOut.MediaType().IsSet() ? 1 : 0) + (m_audioOut.MediaType().IsSet() ? 1 : 0);
    return 0;
}

int CFFTransformFilter::GetPin(int index, IMMPin** pin)
{
    if (!pin)
        return -1;
    CMutexLock lock(m_lock);
    // Inputs come first, and an output appears only once it has a type, so indices shift: with
    // only audio connected, the audio output is index 2.
    std::vector<IMMPin*> pins{&m_videoIn, &m_audioIn};
    if (m_videoOut.MediaType().IsSet())
        pins.push_back(&m_videoOut);
    if (m_audioOut.MediaType().IsSet())
        pins.push_back(&m_audioOut);
    if (index < 0 || size_t(index) >= pins.size())
    {
        *pin = nullptr;
        return -1;
    }
    *pin = pins[size_t(index)];
    return 0;
}

int CFFTransformFilter::SetParameter(IMMAVParameter* params)
{
    CMutexLock lock(m_lock);
    if (!params)
        return MM_E_FAIL;
    // Values go into a local copy and reach m_settings only when every check passes, so a rejected
    // parameter set leaves the previous one in force.
    Settings s;
    s.width = params->GetVideoWidth();
    s.height = params->GetVideoHeight();
    // A stretch value of 0 means the picture keeps its aspect; the pad colour keeps only its low
    // 24 bits.
    s.keepAspect = params->GetVideoStretch() == 0;
    s.padColor = params->GetVideoPadColor() & 0xFFFFFF;
    s.channels = params->GetAudioChannels();
    s.sampleRate = params->GetAudioSampleRate();
    s.volume = params->GetAudioVolume();
    s.audioOffset = params->GetAudioTSOffset();
    const int64_t duration = params->GetRecDur();
    s.recordDuration = duration > 0 ? duration : 0;
    if (s.width < 0 || s.height < 0 || s.width > kMaxPictureSide || s.height > kMaxPictureSide ||
        s.channels < 0 || s.channels > kMaxAudioChannels || s.sampleRate < 0 ||
        s.sampleRate > kMaxSampleRate || s.volume < 0 ||
        !ParseFrameRate(params->GetVideoFrameRate(), s.frameRate))
        return MM_E_FAIL;
    m_settings = s;
    m_params = params;
    // Previews, which are not converting, keep each converted picture for snapshots.
    m_keepPictures = params->IsConverting() == 0;
    return 0;
}

int CFFTransformFilter::ResetChain()
{
    CMutexLock lock(m_lock);
    // Ends a merge chain: the next file starts at time 0, and its output types come from the
    // settings again.
    m_timeOffset = 0;
    m_keepOutputTypes = false;
    m_keptVideo.Clear();
    m_keptAudio.Clear();
    return 0;
}

int CFFTransformFilter::OnCheckMediaType(CTransformInPin* pin, const MMMediaType* type)
{
    // Any pin other than the video input is treated as the audio input.
    if (pin == &m_videoIn)
        return IsI420VideoType(type) ? 0 : -1;
    return IsPcm16AudioType(type) ? 0 : -1;
}

int CFFTransformFilter::OnConnect(CTransformInPin* pin)
{
    return pin == &m_videoIn ? ConnectVideo() : ConnectAudio();
}

int CFFTransformFilter::ConnectVideo()
{
    const MMMediaType& type = m_videoIn.ConnectedType().Type();
    const MMBitmapInfoHeader& in = m_videoIn.ConnectedType().Video();
    const AVRational inRate{int(type.frameRateNum), int(type.frameRateDen)};
    const bool inRateKnown = inRate.num > 0 && inRate.den > 0;
    // The pixel aspect is taken as yPelsPerMeter over xPelsPerMeter.
    const AVRational pixelAspect{in.yPelsPerMeter, in.xPelsPerMeter};

    VideoGeometry geometry;
    if (m_keepOutputTypes && m_keptVideo.IsVideo())
    {
        // An appended file must fit the picture the muxer already takes.
        const MMMediaType& kept = m_keptVideo.Type();
        geometry = PlanVideoGeometry(in.width, in.height, pixelAspect, m_keptVideo.Video().width,
                                     m_keptVideo.Video().height, m_settings.keepAspect);
        m_outRate = AVRational{int(kept.frameRateNum), int(kept.frameRateDen)};
    }
    else
    {
        geometry = PlanVideoGeometry(in.width, in.height, pixelAspect, m_settings.width,
                                     m_settings.height, m_settings.keepAspect);
        // The settings' rate wins when set, else the input's rate, else 25 pictures a second.
        if (m_settings.frameRate.num > 0)
            m_outRate = m_settings.frameRate;
        else
            m_outRate = inRateKnown ? inRate : AVRational{25, 1};
    }
    if (!m_video.Configure(in.width, in.height, geometry, m_settings.padColor))
        return -1;
    // The input picture period stands in when a sample has no duration: 30000/1001 gives 33367; it
    // is 0 when the input rate is unknown.
    m_inPeriod = inRateKnown ? av_rescale(kMicro, inRate.den, inRate.num) : 0;
    // The input's pixel aspect goes on the output type only when the converter passes pictures
    // through.
    if (m_video.PassThrough())
        m_videoOut.MediaType().SetVideo(geometry.outWidth, geometry.outHeight, m_outRate.num,
                                        m_outRate.den, pixelAspect.num, pixelAspect.den);
    else
        m_videoOut.MediaType().SetVideo(geometry.outWidth, geometry.outHeight, m_outRate.num,
                                        m_outRate.den);
    return 0;
}

int CFFTransformFilter::ConnectAudio()
{
    const MMWaveFormat& in = m_audioIn.ConnectedType().Audio();
    // The settings' channels and rate are used when positive, else the input's; a merge chain's
    // kept audio type overrides both.
    int channels = m_settings.channels > 0 ? m_settings.channels : in.channels;
    int rate = m_settings.sampleRate > 0 ? m_settings.sampleRate : int(in.samplesPerSec);
    if (m_keepOutputTypes && m_keptAudio.IsAudio())
    {
        channels = m_keptAudio.Audio().channels;
        rate = int(m_keptAudio.Audio().samplesPerSec);
    }
    if (!m_audio.Configure(in.channels, int(in.samplesPerSec), channels, rate, m_settings.volume))
        return -1;
    // Bytes per frame of 16-bit samples, so stereo gives 4.
    m_inBlockAlign = in.channels * 2;
    m_outBlockAlign = channels * 2;
    m_audioOut.MediaType().SetAudio(channels, rate);
    return 0;
}

void CFFTransformFilter::OnDisconnect(CTransformInPin* pin)
{
    CMMBaseOutPin& out = pin == &m_videoIn ? m_videoOut : m_audioOut;
    // The type stays while the output pin is still connected, so that pin stays listed.
    if (!out.IsConnected())
        out.MediaType().Clear();
}

int CFFTransformFilter::OnReceive(CTransformInPin* pin, MMMediaSample* sample)
{
    if (m_state.load() == MM_STATE_STOPPED)
        return MM_E_FAIL;
    try
    {
        return pin == &m_videoIn ? ReceiveVideo(sample) : ReceiveAudio(sample);
    }
    catch (...)
    {
        // A muxer refusing a sample throws its text; the job ends as a streaming failure.
        NotifyFailure();
        return MM_E_STREAMING;
    }
}

int CFFTransformFilter::ReceiveVideo(MMMediaSample* sample)
{
    // Once this stream has ended, every further picture gets kReceiveEnough.
    if (m_videoEnded.load())
        return kReceiveEnough;
    if (!m_videoOut.IsConnected())
    {
        // The sink takes no pictures (an audio-only profile): the source need not decode them.
        EndInput(&m_videoIn);
        return kReceiveEnough;
    }
    // A picture must be exactly the converter's input size; anything else fails the job.
    if (!sample->data || sample->size != m_video.InputSize())
    {
        NotifyFailure();
        return MM_E_STREAMING;
    }
    m_videoReceived = true;
    const int64_t start = std::max<int64_t>(sample->startTime, 0);
    // The duration falls back to the input period, then to one output picture.
    int64_t duration = sample->duration > 0 ? sample->duration : m_inPeriod;
    if (duration <= 0)
        duration = PictureTime(1, m_outRate);
    const int64_t scale = kMicro * m_outRate.den;
    // The first picture fixes the grid by rounding its start down: at 25/1, a start of 50000 gives
    // index 1.
    if (m_nextIndex < 0)
        m_nextIndex = av_rescale_rnd(start, m_outRate.num, scale, AV_ROUND_DOWN);
    // Each input picture stands for the output pictures whose slots it covers, so pictures
    // are repeated or dropped to reach the output rate.
    const int64_t endIndex =
        av_rescale_rnd(start + duration, m_outRate.num, scale, AV_ROUND_NEAR_INF);
    // Example at 25/1 output from 30 pictures a second: pictures ending at 33333, 66666 and 100000
    // reach indices 1, 2 and 3 (0.83, 1.67 and 2.5 rounded half away from zero), so each yields
    // one picture. The picture ending at 133333 still reaches 3 and is dropped.
    uint8_t* picture = nullptr;
    while (m_nextIndex < endIndex)
    {
        const int64_t time = PictureTime(m_nextIndex, m_outRate);
        if (m_settings.recordDuration > 0 && time >= m_settings.recordDuration)
        {
            EndInput(&m_videoIn);
            return kReceiveEnough;
        }
        // Each input picture is converted once, and only when it fills at least one slot, so
        // dropped pictures are never converted and repeats share one buffer.
        if (!picture)
        {
            picture = m_video.Convert(sample->data);
            if (!picture)
            {
                NotifyFailure();
                return MM_E_STREAMING;
            }
            if (m_keepPictures)
                KeepPicture(picture);
        }
        // Durations are differences of grid times, so rounding never lets the output drift from
        // the rate.
        const int64_t next = PictureTime(m_nextIndex + 1, m_outRate);
        MMMediaSample out{};
        out.data = picture;
        out.size = int32_t(m_video.OutputSize());
        out.startTime = m_timeOffset + time;
        out.position = out.startTime;
        out.duration = next - time;
        ++m_nextIndex;
        // The index advances before Deliver, so a refused picture is not sent again.
        m_videoEnd = next;
        const int result = m_videoOut.Deliver(&out);
        if (result < 0)
            return result;
        m_videoDelivered = true;
    }
    return 0;
}

int CFFTransformFilter::ReceiveAudio(MMMediaSample* sample)
{
    if (m_audioEnded.load())
        return kReceiveEnough;
    if (!m_audioOut.IsConnected())
    {
        EndInput(&m_audioIn);
        return kReceiveEnough;
    }
    // A sample must hold whole input frames; an empty one passes this check but does not count as
    // sound received.
    if (!sample->data || sample->size < 0 || sample->size % m_inBlockAlign != 0)
    {
        NotifyFailure();
        return MM_E_STREAMING;
    }
    if (sample->size > 0)
        m_audioReceived = true;
    const uint8_t* out = nullptr;
    int count = 0;
    if (!m_audio.Convert(sample->data, sample->size / m_inBlockAlign, out, count))
    {
        NotifyFailure();
        return MM_E_STREAMING;
    }
    // Without resampling, output keeps the sample's own start time.
    int64_t time = sample->startTime;
    if (m_audio.Resamples())
    {
        // Resampled output is timed by its own sample count from the first input time.
        if (m_audioBase == MM_TIME_NONE)
            m_audioBase = sample->startTime;
        // Example: a base of 2000000 with 48000 frames already produced at 48000 Hz gives 3000000.
        time = m_audioBase + av_rescale(m_audioProduced, kMicro, m_audio.OutRate());
        m_audioProduced += count;
    }
    return EmitAudio(out, count, time);
}

int CFFTransformFilter::EmitAudio(const uint8_t* data, int count, int64_t time)
{
    if (count <= 0)
        return 0;
    const int rate = m_audio.OutRate();
    bool last = false;
    if (m_settings.recordDuration > 0)
    {
        if (time >= m_settings.recordDuration)
        {
            EndInput(&m_audioIn);
            return kReceiveEnough;
        }
        // Frames still inside the recording, rounded up: 10000 µs left at 48000 Hz keeps 480
        // frames. If that covers the rest of this block, the block is cut there and the stream
        // ends after sending.
        const int64_t keep =
            av_rescale_rnd(m_settings.recordDuration - time, rate, kMicro, AV_ROUND_UP);
        if (keep <= count)
        {
            count = int(keep);
            last = true;
        }
    }
    // The merge offset and the audio offset apply to the output start only; time stays before both
    // and feeds m_audioEnd.
    int64_t start = m_timeOffset + m_settings.audioOffset + time;
    if (start < 0)
    {
        // A negative offset moves the sound earlier: what would fall before 0 is cut.
        const int64_t drop = av_rescale_rnd(-start, rate, kMicro, AV_ROUND_UP);
        if (drop >= count)
        {
            // A block lying wholly before 0 is skipped, unless it was also the last one the
            // recording takes.
            if (!last)
                return 0;
            EndInput(&m_audioIn);
            return kReceiveEnough;
        }
        data += drop * m_outBlockAlign;
        count -= int(drop);
        start += av_rescale(drop, kMicro, rate);
        time += av_rescale(drop, kMicro, rate);
    }
    MMMediaSample out{};
    out.data = const_cast<uint8_t*>(data);
    out.size = count * m_outBlockAlign;
    out.startTime = start;
    out.position = start;
    out.duration = av_rescale(count, kMicro, rate);
    // The furthest end so far, without either offset, from which the merge chain's next offset is
    // taken.
    m_audioEnd = std::max(m_audioEnd, time + out.duration);
    const int result = m_audioOut.Deliver(&out);
    if (result < 0)
        return result;
    m_audioDelivered = true;
    if (last)
    {
        EndInput(&m_audioIn);
        return kReceiveEnough;
    }
    return 0;
}

int CFFTransformFilter::DrainAudio()
{
    const uint8_t* out = nullptr;
    int count = 0;
    if (!m_audio.Drain(out, count))
        return MM_E_STREAMING;
    // Drained frames are timed from m_audioBase, which only resampled input sets; without it, they
    // are not passed on.
    if (count <= 0 || m_audioBase == MM_TIME_NONE)
        return 0;
    const int64_t time = m_audioBase + av_rescale(m_audioProduced, kMicro, m_audio.OutRate());
    m_audioProduced += count;
    return EmitAudio(out, count, time);
}

int CFFTransformFilter::OnEndOfStream(CTransformInPin* pin)
{
    try
    {
        // Audio is drained only while its stream is still wanted and the filter is not stopped;
        // every pin then ends its input.
        if (pin == &m_audioIn && !m_audioEnded.load() && m_state.load() != MM_STATE_STOPPED)
        {
            if (DrainAudio() < 0)
            {
                NotifyFailure();
                return MM_E_STREAMING;
            }
        }
        EndInput(pin);
    }
    catch (...)
    {
        NotifyFailure();
        return MM_E_STREAMING;
    }
    return 0;
}

void CFFTransformFilter::EndInput(CTransformInPin* pin)
{
    {
        // Both inputs' streaming threads reach here; the mutex makes the all-ended check and
        // setting m_inputFinished one step, so FinishInput runs once.
        std::lock_guard end(m_endMutex);
        (pin == &m_videoIn ? m_videoEnded : m_audioEnded) = true;
        if (m_inputFinished)
            return;
        // An input that is not connected never holds the finish back.
        for (CTransformInPin* input : {&m_videoIn, &m_audioIn})
        {
            const bool ended = input == &m_videoIn ? m_videoEnded.load() : m_audioEnded.load();
            if (input->IsConnected() && !ended)
                return;
        }
        m_inputFinished = true;
    }
    // Called outside the mutex, because it delivers samples and notifies the graph.
    FinishInput();
}

void CFFTransformFilter::FinishInput()
{
    if (m_state.load() == MM_STATE_STOPPED)
        return;
    // Merging needs a graph to answer, so without one the job ends as a single file.
    IMMGraphManager* graph = m_graph.load();
    const bool converting = m_params && m_params->IsConverting();
    const bool merging = converting && m_params->GetMerge() && graph;
    if (merging && !m_videoDelivered.load() && !m_audioDelivered.load())
    {
        // The muxer sees one job for all merged files, so only here can a file that gave
        // nothing (a range past its end) be told apart.
        NotifyFailure(ENODATA);
        return;
    }
    // A stream that brought pictures or sound of which nothing was left to pass on (a range
    // shorter than one output picture) would leave a file converted without it; a preview
    // just ends.
    if (converting && ((m_videoReceived && !m_videoDelivered && m_videoOut.IsConnected()) ||
                       (m_audioReceived && !m_audioDelivered && m_audioOut.IsConnected())))
    {
        NotifyFailure(ENODATA);
        return;
    }
    if (merging &&
        graph->Notify(MM_FILTER_TRANSFORM, MM_NOTIFY_COMPLETE, 0, 0) == MM_NOTIFY_ANSWER_MERGE)
    {
        // The muxer stays open for the next file: its times continue after this one, in
        // the same picture and sound formats.
        m_timeOffset += std::max(m_videoEnd, m_audioEnd);
        m_keepOutputTypes = true;
        m_keptVideo = m_videoOut.MediaType();
        m_keptAudio = m_audioOut.MediaType();
        return;
    }
    // Reached when not merging, or when the graph answers anything but merge.
    for (CMMBaseOutPin* out : {&m_videoOut, &m_audioOut})
        out->DeliverEndOfStream();
}

int CFFTransformFilter::OnBeginFlush(CTransformInPin* pin)
{
    (pin == &m_videoIn ? m_videoOut : m_audioOut).DeliverBeginFlush();
    return 0;
}

int CFFTransformFilter::OnEndFlush(CTransformInPin* pin)
{
    // After a seek the stream starts again from its new position.
    if (pin == &m_videoIn)
    {
        // The next picture fixes a new grid from its own start time.
        m_nextIndex = -1;
        m_videoOut.DeliverEndFlush();
    }
    else
    {
        m_audioBase = MM_TIME_NONE;
        m_audioProduced = 0;
        // Samples the converter still holds belong to the old position and are dropped.
        m_audio.Clear();
        m_audioOut.DeliverEndFlush();
    }
    // A stream that had ended, by recording time or end of stream, runs again after the seek, and
    // the job can finish once more.
    std::lock_guard end(m_endMutex);
    (pin == &m_videoIn ? m_videoEnded : m_audioEnded) = false;
    m_inputFinished = false;
    return 0;
}

void CFFTransformFilter::KeepPicture(const uint8_t* picture)
{
    std::lock_guard lock(m_pictureMutex);
    // The buffer is reused across pictures; resize allocates only when the output size grows.
    const size_t size = size_t(m_video.OutputSize());
    m_lastPicture.resize(size);
    std::memcpy(m_lastPicture.data(), picture, size);
    m_hasPicture = true;
}

void CFFTransformFilter::NotifyFailure(int cause)
{
    // Without a graph, the failure goes unreported.
    if (IMMGraphManager* graph = m_graph.load())
        graph->Notify(MM_FILTER_TRANSFORM, MM_NOTIFY_STREAM_ERROR, cause, 0);
}

int CFFTransformFilter::BeginSnapshot()
{
    std::lock_guard lock(m_pictureMutex);
    if (!m_hasPicture)
        return MM_E_FAIL;
    // A copy, so pictures arriving later do not change the snapshot; its size is that of the
    // current output geometry.
    m_snapshot = m_lastPicture;
    const VideoGeometry& geometry = m_video.Geometry();
    m_snapshotWidth = geometry.outWidth;
    m_snapshotHeight = geometry.outHeight;
    m_snapshotHeld = true;
    return 0;
}

int CFFTransformFilter::SaveSnapshot(const wchar_t* path)
{
    std::lock_guard lock(m_pictureMutex);
    // Works only between BeginSnapshot and EndSnapshot; the same snapshot can be saved any number
    // of times.
    if (!m_snapshotHeld)
        return MM_E_FAIL;
    return WriteJpegFile(path, m_snapshot.data(), m_snapshotWidth, m_snapshotHeight);
}

int CFFTransformFilter::EndSnapshot()
{
    std::lock_guard lock(m_pictureMutex);
    // The copy's memory is kept until the filter closes; only saving ends here.
    m_snapshotHeld = false;
    return 0;
}
