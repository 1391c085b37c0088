/*
 * Implements the source filter. Open either probes a file into the caller's record with a
 * throwaway CMediaInput, or for a run closes the current file and opens m_input. It then records
 * the range, opens a decoder for each chosen stream, sets each pin's offered type and passes the
 * range to the streamer. The base's state changes call OnRun, OnPause and OnStop, which pause,
 * resume, start or join the streaming thread. The host's calls take m_lock; failures from the
 * streaming thread reach the graph manager through NotifyFailure without it.
 */
#include "plugins/decoder/FFDecoderFilter.h"

#include "engine/threads/MutexLock.h"

#include <algorithm>
#include <cstring>

CFFDecoderFilter::CFFDecoderFilter()
    : CMMBaseFilter(TransitionLock::FilterLock),
      m_streamer(m_input, m_video, m_audio, [this](int cause) { NotifyFailure(cause); })
{
    std::memset(&m_info, 0, sizeof(m_info));
}

CFFDecoderFilter::~CFFDecoderFilter()
{
    // Stopping first joins the streaming thread before the file and decoders it reads are closed.
    CMutexLock lock(m_lock);
    ChangeState(MM_STATE_STOPPED);
    CloseFile();
}

int CFFDecoderFilter::Reset()
{
    CMutexLock lock(m_lock);
    // Example: a probe during a run sets m_probeCloses to 2. The following Close and Reset each
    // use one up and return without closing, and the next call closes. Once stopped, the counter
    // is ignored.
    if (m_probeCloses > 0 && m_state.load() != MM_STATE_STOPPED)
    {
        --m_probeCloses;
        return 0;
    }
    CloseLocked();
    // Reset also forgets the parameters and the graph manager, so later failures notify no one.
    m_params = nullptr;
    m_graph = nullptr;
    return 0;
}

int CFFDecoderFilter::Close()
{
    CMutexLock lock(m_lock);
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
    ChangeState(MM_STATE_STOPPED);
    CloseFile();
}

int CFFDecoderFilter::StartStreaming()
{
    try
    {
        m_streamer.Start();
    }
    catch (...)
    {
        return MM_E_STREAMING;
    }
    return 0;
}

int CFFDecoderFilter::OnRun(int from)
{
    return Start(from, false);
}

int CFFDecoderFilter::OnPause(int from)
{
    return Start(from, true);
}

int CFFDecoderFilter::Start(int from, bool paused)
{
    if (!m_open)
        return MM_E_FAIL;
    m_streamer.SetPaused(paused);
    // Only leaving stopped starts a thread; switching between running and paused only changes the
    // gate.
    return from == MM_STATE_STOPPED ? StartStreaming() : 0;
}

int CFFDecoderFilter::OnStop(int from)
{
    // A stop ends the protection left by a probe, so the next Close or Reset really closes.
    m_probeCloses = 0;
    if (from != MM_STATE_STOPPED || m_streamer.HasThread())
        m_streamer.Stop();
    return 0;
}

int CFFDecoderFilter::GetPinCount(int* count)
{
    if (!count)
        return MM_E_FAIL;
    CMutexLock lock(m_lock);
    *count = int(m_pins.size());
    return 0;
}

int CFFDecoderFilter::GetPin(int index, IMMPin** pin)
{
    if (!pin)
        return MM_E_FAIL;
    CMutexLock lock(m_lock);
    if (index < 0 || size_t(index) >= m_pins.size())
    {
        *pin = nullptr;
        return MM_E_FAIL;
    }
    *pin = m_pins[size_t(index)];
    return 0;
}

int CFFDecoderFilter::SetParameter(IMMAVParameter* params)
{
    CMutexLock lock(m_lock);
    m_params = params;
    return 0;
}

int CFFDecoderFilter::Open(MediaFileInfo* file, int mode)
{
    if (!file)
        return MM_E_FAIL;
    CMutexLock lock(m_lock);
    if (mode != MM_OPEN_PROBE)
        return OpenForRun(file);

    // A probe never touches the file open for a run.
    if (m_open && m_state.load() != MM_STATE_STOPPED)
        m_probeCloses = 2;
    CMediaInput probe;
    // The probe uses its own input object, so m_input and any running stream are untouched.
    const int result = probe.Open(file->srcPath);
    if (result != 0)
    {
        file->infoValid = 0;
        LeaveCause(file, probe);
        // Negative codes pass through; any other nonzero result becomes MM_E_FAIL.
        return result < 0 ? result : MM_E_FAIL;
    }
    probe.Describe(*file);
    return 0;
}

int CFFDecoderFilter::OpenForRun(MediaFileInfo* file)
{
    // A run replaces any open file: the streaming thread is stopped and the old decoders and pins
    // are released first.
    CloseLocked();
    const int result = m_input.Open(file->srcPath);
    if (result != 0)
    {
        LeaveCause(file, m_input);
        return result < 0 ? result : MM_E_FAIL;
    }

    std::memcpy(&m_info, file, sizeof(m_info));
    m_input.Describe(m_info);
    m_info.rangeStart = std::max<int64_t>(file->rangeStart, 0);
    // An end at or past the file's length (the probe's own end) asks for the whole rest of
    // the file. The length is the container's figure, which may be rounded or leave out the
    // last frames of the longer stream, so such a run streams to the real end of the input;
    // the record keeps the length, against which the host measures progress.
    const bool toTheEnd = file->rangeEnd == MM_TIME_NONE ||
                          (m_info.duration != MM_TIME_NONE && file->rangeEnd >= m_info.duration);
    // Example: duration 60 s and rangeEnd 75 s keep rangeEnd 60 s in the record, while the
    // streamer gets MM_TIME_NONE and reads to the input's real end.
    m_info.rangeEnd = toTheEnd ? m_info.duration : file->rangeEnd;

    // Audio is opened only when video succeeded; on any failure CloseFile releases what was
    // opened.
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
        // Without a known frame rate both rate fields are 0.
        m_videoPin.MediaType().SetVideo(par->width, par->height, rate.num > 0 ? rate.num : 0,
                                        rate.num > 0 ? rate.den : 0, aspect.num, aspect.den);
        m_video.pin = &m_videoPin;
        // Pins are listed in stream order, video first when present, so a pin's index depends on
        // which streams the file has.
        m_pins.push_back(&m_videoPin);
    }
    if (m_audio.stream)
    {
        const AVCodecParameters* par = m_audio.stream->codecpar;
        m_audioPin.MediaType().SetAudio(std::min(par->ch_layout.nb_channels, kMaxAudioChannels),
                                        par->sample_rate);
        m_audio.pin = &m_audioPin;
        m_pins.push_back(&m_audioPin);
    }

    m_open = true;
    m_streamer.Opened(m_info.rangeStart, toTheEnd ? MM_TIME_NONE : m_info.rangeEnd,
                      m_info.duration, m_params && m_params->IsConverting() != 0);
    return 0;
}

void CFFDecoderFilter::LeaveCause(MediaFileInfo* file, const CMediaInput& input)
{
    // The host shows the file's error text; where the system knows why the file cannot be
    // read, that says more than any "unknown format" the host would put there.
    if (!input.FailureCause().empty())
        file->SetErrorText(input.FailureCause().c_str());
}

int CFFDecoderFilter::OpenDecoder(CDecodedStream& stream, int index, int failureCode)
{
    if (index < 0)
        return 0;
    AVStream* avStream = m_input.format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(avStream->codecpar->codec_id);
    if (!codec)
        return MM_E_CODEC_NOT_FOUND;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return MM_E_STREAMING;
    if (avcodec_parameters_to_context(context.get(), avStream->codecpar) < 0)
        return failureCode;
    // Packet timestamps are read in the stream's time base.
    context->pkt_timebase = avStream->time_base;
    context->thread_count = DecoderThreads(0); // as many as the machine has
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Error codes come in pairs: a parameter failure returns failureCode and a failed open the
    // code one below it.
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return failureCode - 1;
    stream.index = index;
    stream.stream = avStream;
    stream.codec = std::move(context);
    return 0;
}

void CFFDecoderFilter::CloseFile()
{
    // The streamer is closed first, so no thread delivers on a pin while it is being disconnected.
    m_streamer.Close();
    for (CMMBaseOutPin* pin : {&m_videoPin, &m_audioPin})
    {
        pin->Disconnect();
        pin->MediaType().Clear();
    }
    m_pins.clear();
    // Assigning in place frees the codec contexts and clears pins and indexes, and keeps the
    // streamer's references to these members valid.
    m_video = CDecodedStream{};
    m_audio = CDecodedStream{};
    m_input.Close();
    m_open = false;
}

int CFFDecoderFilter::GetMediaFileInfo(MediaFileInfo** file)
{
    if (!file)
        return MM_E_FAIL;
    CMutexLock lock(m_lock);
    *file = m_open ? &m_info : nullptr;
    return m_open ? 0 : MM_E_FAIL;
}

int CFFDecoderFilter::Seek(int64_t position)
{
    CMutexLock lock(m_lock);
    if (!m_open)
        return MM_E_FAIL;
    // Negative positions become 0.
    m_streamer.Seek(std::max<int64_t>(position, 0));
    // A stream that already ended is started again from the new position.
    if (m_state.load() != MM_STATE_STOPPED && m_streamer.Ended())
        return StartStreaming();
    return 0;
}

void CFFDecoderFilter::NotifyFailure(int cause)
{
    // This runs on the streaming thread without the lock, so the graph manager is read atomically;
    // with none, the failure is dropped.
    if (IMMGraphManager* graph = m_graph.load())
        graph->Notify(MM_FILTER_SOURCE, MM_NOTIFY_STREAM_ERROR, cause, 0);
}
