#include "realmedia_plugin/RMMuxerInPins.h"

#include "realmedia_plugin/RMMuxerFilter.h"

namespace
{
bool IsI420Video(const MMMediaType* type)
{
    if (!type || type->majorType != MM_MAJOR_VIDEO || !type->format)
        return false;
    return static_cast<const MMBitmapInfoHeader*>(type->format)->compression == MM_FOURCC_I420;
}

bool IsPcmAudio(const MMMediaType* type)
{
    if (!type || type->majorType != MM_MAJOR_AUDIO || !type->format)
        return false;
    return static_cast<const MMWaveFormat*>(type->format)->formatTag == MM_WAVE_FORMAT_PCM;
}
} // namespace

CRMMuxerStreamPin::CRMMuxerStreamPin(IMMFilter* owner)
    : CMuxerInPin(owner), m_filter(dynamic_cast<CRMMuxerFilter*>(owner))
{
}

int CRMMuxerStreamPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    // A merged run connects the next file's transform to the pin that is still connected.
    if (m_connected.load())
        return 0;
    if (CheckMediaType(type) != 0 || CMuxerInPin::ReceiveConnection(connector, type) != 0)
        return MM_E_FAIL;
    if (!m_filter || StreamConnected(m_mediaType.Get()) != 0)
    {
        m_connected = 0;
        m_peer = nullptr;
        return MM_E_FAIL;
    }
    return 0;
}

int CRMMuxerStreamPin::EndOfStream()
{
    if (m_ended.load() || !m_active.load() || !m_filter)
        return MM_E_FAIL;
    m_ended = 1;
    return StreamEnded();
}

int CRMMuxerStreamPin::EndFlush()
{
    if (m_ended.load() || !m_active.load())
        return MM_E_FAIL;
    m_flushing = 0;
    return 0;
}

int CRMMuxerStreamPin::Receive(MMMediaSample* sample)
{
    if (CMuxerInPin::Receive(sample) != 0 || !sample || !m_filter)
    {
        ReceiveDone();
        return 0;
    }
    int result = MM_E_FAIL;
    try
    {
        result = Encode(sample);
    }
    catch (...)
    {
        result = MM_E_FAIL;
    }
    // Reported while the sample is still in flight, so no Stop or Close runs meanwhile.
    if (result < 0)
        m_filter->ReportCause();
    ReceiveDone();
    if (result < 0)
        throw EncodeFailedText();
    return Delivered(result);
}

CRMMuxerVideoInPin::CRMMuxerVideoInPin(IMMFilter* owner) : CRMMuxerStreamPin(owner) {}

int CRMMuxerVideoInPin::CheckMediaType(const MMMediaType* type)
{
    return IsI420Video(type) ? 0 : MM_E_FAIL;
}

int CRMMuxerVideoInPin::StreamConnected(const MMMediaType* type)
{
    return m_filter->VideoPinConnected(type);
}

int CRMMuxerVideoInPin::StreamEnded()
{
    return m_filter->VideoEnded();
}

int CRMMuxerVideoInPin::Encode(MMMediaSample* sample)
{
    return m_filter->EncodeVideo(sample);
}

int CRMMuxerVideoInPin::Delivered(int) const
{
    return 0;
}

const wchar_t* CRMMuxerVideoInPin::EncodeFailedText() const
{
    return RM_VIDEO_ENCODE_FAILED;
}

CRMMuxerAudioInPin::CRMMuxerAudioInPin(IMMFilter* owner) : CRMMuxerStreamPin(owner) {}

int CRMMuxerAudioInPin::CheckMediaType(const MMMediaType* type)
{
    return IsPcmAudio(type) ? 0 : MM_E_FAIL;
}

int CRMMuxerAudioInPin::StreamConnected(const MMMediaType* type)
{
    return m_filter->AudioPinConnected(type);
}

int CRMMuxerAudioInPin::StreamEnded()
{
    return m_filter->AudioEnded();
}

int CRMMuxerAudioInPin::Encode(MMMediaSample* sample)
{
    return m_filter->EncodeAudio(sample);
}

int CRMMuxerAudioInPin::Delivered(int result) const
{
    return result == CRMMuxerFilter::SAMPLE_DROPPED ? 0 : 1;
}

const wchar_t* CRMMuxerAudioInPin::EncodeFailedText() const
{
    return RM_AUDIO_ENCODE_FAILED;
}
