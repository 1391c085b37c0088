#include "realmedia_plugin/RMMuxerFilter.h"

#include "engine/threads/MutexLock.h"
#include "realmedia_plugin/AnsiText.h"
#include "realmedia_plugin/RMEncoder.h"
#include "realmedia_plugin/RMMuxerInPins.h"

#include <cerrno>

namespace
{
bool IsConnected(CMMBaseInPin* pin)
{
    return pin && pin->IsConnected();
}
} // namespace

CRMMuxerFilter::CRMMuxerFilter() = default;

CRMMuxerFilter::~CRMMuxerFilter() = default;

int CRMMuxerFilter::SetOutputFile(const wchar_t* path)
{
    // A second output before Close would orphan the pins the host may still hold.
    if (m_encoder)
        return MM_E_FAIL;
    CMMBaseMuxerFilter::SetOutputFile(path);
    if (!path || !m_params)
        return MM_E_FAIL;
    std::unique_ptr<char[]> ansi;
    if (EncFailed(ToAnsiFileName(path, &ansi)))
        return MM_E_FAIL;

    m_encoder = std::make_unique<CRMEncoder>();
    m_failureReported = false;
    m_encoder->SetParameters(m_params);
    const int result = m_encoder->Setup(ansi.get());
    if (result == 0)
    {
        auto video = std::make_unique<CRMMuxerVideoInPin>(this);
        auto audio = std::make_unique<CRMMuxerAudioInPin>(this);
        std::lock_guard pins(m_pinLock);
        m_videoPin = std::move(video);
        m_audioPin = std::move(audio);
    }
    return result;
}

int CRMMuxerFilter::GetPinCount(int* count)
{
    if (!count)
        return MM_E_FAIL;
    *count = (m_videoPin ? 1 : 0) + (m_audioPin ? 1 : 0);
    return 0;
}

int CRMMuxerFilter::GetPin(int index, IMMPin** pin)
{
    if (!pin)
        return MM_E_FAIL;
    *pin = nullptr;
    if (index == 0)
        *pin = m_videoPin ? static_cast<IMMPin*>(m_videoPin.get()) : m_audioPin.get();
    else if (index == 1)
        *pin = m_audioPin.get();
    return *pin ? 0 : MM_E_FAIL;
}

int CRMMuxerFilter::Run()
{
    if (m_state.load() == MM_STATE_RUNNING)
        return 0;
    // A paused job goes on where it was; a job that was stopped has ended and cannot.
    if (m_encoder && m_encoder->IsStarted())
    {
        if (m_state.load() != MM_STATE_PAUSED)
            return MM_E_OTHER;
        m_state = MM_STATE_RUNNING;
        return 0;
    }

    m_state = MM_STATE_RUNNING;
    CMMBaseInPin* const pins[] = {m_videoPin.get(), m_audioPin.get()};
    for (CMMBaseInPin* pin : pins)
    {
        if (IsConnected(pin))
            pin->Active();
    }
    {
        // A stream without a connected pin counts as ended, so the other completes the job.
        CMutexLock lock(m_lock);
        m_videoEnded = IsConnected(m_videoPin.get()) ? 0 : 1;
        m_audioEnded = IsConnected(m_audioPin.get()) ? 0 : 1;
        m_anyEncoded = false;
    }

    const int result = m_encoder ? m_encoder->StartEncoding() : MM_E_OTHER;
    if (result != 0)
    {
        // The engine code has no room for the cause (the folder cannot be written, say): it
        // goes to the graph beside it.
        ReportCause();
        m_state = MM_STATE_STOPPED;
        for (CMMBaseInPin* pin : pins)
        {
            if (IsConnected(pin))
                pin->Inactive();
        }
    }
    return result;
}

int CRMMuxerFilter::Stop()
{
    if (m_state.load() == MM_STATE_STOPPED)
        return 0;
    // From here on Receive refuses samples; the sample already admitted is waited for.
    m_state = MM_STATE_STOPPED;

    if (IsConnected(m_audioPin.get()))
    {
        m_audioPin->WaitForSampleDone();
        if (m_encoder)
            m_encoder->EncodeAudioSample(nullptr);
    }
    if (IsConnected(m_videoPin.get()))
    {
        m_videoPin->WaitForSampleDone();
        if (m_encoder)
            m_encoder->EncodeVideoSample(nullptr);
    }
    CMMBaseInPin* const pins[] = {m_videoPin.get(), m_audioPin.get()};
    for (CMMBaseInPin* pin : pins)
    {
        if (IsConnected(pin))
            pin->Inactive();
    }
    const int result = m_encoder ? m_encoder->WaitForCompletion() : 0;
    if (result != 0)
        ReportCause();
    return result;
}

int64_t CRMMuxerFilter::GetCurrentTime()
{
    std::lock_guard pins(m_pinLock);
    if (IsConnected(m_videoPin.get()))
        return m_videoPin->IsFlushing() ? -1 : m_lastVideoPosition.load();
    if (IsConnected(m_audioPin.get()))
        return m_audioPin->IsFlushing() ? -1 : m_lastAudioPosition.load();
    return 0;
}

void CRMMuxerFilter::FreeJob()
{
    // A job still running is finished first, so its file is complete.
    if (m_state.load() != MM_STATE_STOPPED)
        Stop();
    std::unique_ptr<CRMMuxerVideoInPin> video;
    std::unique_ptr<CRMMuxerAudioInPin> audio;
    {
        std::lock_guard pins(m_pinLock);
        video = std::move(m_videoPin);
        audio = std::move(m_audioPin);
    }
    m_encoder.reset();
}

int CRMMuxerFilter::Close()
{
    FreeJob();
    return CMMBaseMuxerFilter::Close();
}

int CRMMuxerFilter::Reset()
{
    FreeJob();
    {
        CMutexLock lock(m_lock);
        m_videoEnded = 0;
        m_audioEnded = 0;
    }
    m_lastVideoPosition = 0;
    m_lastAudioPosition = 0;
    return CMMBaseMuxerFilter::Reset();
}

int CRMMuxerFilter::VideoPinConnected(const MMMediaType* type)
{
    if (!m_params || !m_params->GetVideoEnable())
        return MM_E_FAIL;
    CMutexLock lock(m_lock);
    return m_encoder ? m_encoder->ConfigureVideoPin(type) : MM_E_FAIL;
}

int CRMMuxerFilter::AudioPinConnected(const MMMediaType* type)
{
    if (!m_params || !m_params->GetAudioEnable())
        return MM_E_FAIL;
    CMutexLock lock(m_lock);
    return m_encoder ? m_encoder->ConfigureAudioPin(type) : MM_E_FAIL;
}

int CRMMuxerFilter::EncodeVideo(const MMMediaSample* sample)
{
    CMutexLock lock(m_lock);
    if (m_state.load() == MM_STATE_STOPPED)
        return SAMPLE_DROPPED;
    m_lastVideoPosition = sample->position;
    return Encoded(m_encoder ? m_encoder->EncodeVideoSample(sample) : MM_E_FAIL, sample);
}

int CRMMuxerFilter::EncodeAudio(const MMMediaSample* sample)
{
    CMutexLock lock(m_lock);
    if (m_state.load() == MM_STATE_STOPPED)
        return SAMPLE_DROPPED;
    m_lastAudioPosition = sample->position;
    return Encoded(m_encoder ? m_encoder->EncodeAudioSample(sample) : MM_E_FAIL, sample);
}

int CRMMuxerFilter::Encoded(int result, const MMMediaSample* sample)
{
    if (result == 0 && sample->size > 0)
        m_anyEncoded = true;
    return result;
}

int CRMMuxerFilter::VideoEnded()
{
    return StreamEnded(true);
}

int CRMMuxerFilter::AudioEnded()
{
    return StreamEnded(false);
}

int CRMMuxerFilter::StreamEnded(bool video)
{
    CMutexLock lock(m_lock);
    (video ? m_videoEnded : m_audioEnded) = 1;
    int ended = 0;
    if (m_encoder)
        ended =
            video ? m_encoder->EncodeVideoSample(nullptr) : m_encoder->EncodeAudioSample(nullptr);
    IMMGraphManager* graph = m_graph.load();
    if (m_state.load() == MM_STATE_STOPPED || !graph)
        return 0;
    // The last end of stream completes the file; when that fails (the disk is full), the job
    // failed, whatever the other stream does.
    if (ended < 0)
    {
        ReportFailure();
        return MM_E_STREAMING;
    }
    const bool otherEnded = video ? m_audioEnded : m_videoEnded;
    if (!otherEnded)
        return 0;
    if (!m_anyEncoded)
    {
        // Both streams ended before a single picture or sound came (a range that starts past
        // the end of the file): there is nothing to call a converted file.
        ReportFailure(ENODATA);
        return MM_E_STREAMING;
    }
    return graph->Notify(MM_FILTER_MUXER, MM_NOTIFY_COMPLETE, 0, 0);
}

void CRMMuxerFilter::ReportCause()
{
    if (m_encoder && m_encoder->FailureCause() != 0 && !m_failureReported.load())
        ReportFailure();
}

void CRMMuxerFilter::ReportFailure()
{
    ReportFailure(m_encoder ? m_encoder->FailureCause() : 0);
}

void CRMMuxerFilter::ReportFailure(int cause)
{
    m_failureReported = true;
    if (IMMGraphManager* graph = m_graph.load())
        graph->Notify(MM_FILTER_MUXER, MM_NOTIFY_STREAM_ERROR, cause, 0);
}
