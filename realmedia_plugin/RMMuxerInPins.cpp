/*
 * Each pin is a CRMMuxerStreamPin bound to one of two constant stream descriptions, which supply
 * the media check, the filter's member functions for connecting, ending and encoding, and the
 * failure text. The pin checks its own flags before it calls the filter for a connection, an end
 * of stream or the end of a flush. Receive passes each sample to the filter's encode call and
 * turns any exception into a failure. On failure it reports the cause to the filter, releases the
 * sample and only then throws the stream's text.
 */
#include "realmedia_plugin/RMMuxerInPins.h"

#include "realmedia_plugin/RMMuxerFilter.h"

namespace
{
bool IsI420Video(const MMMediaType* type)
{
    // A null type, another major type or a missing format block is refused before the format is
    // read as a bitmap header.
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

const RMMuxerStream kVideoStream = {&IsI420Video,
                                    &CRMMuxerFilter::VideoPinConnected,
                                    &CRMMuxerFilter::VideoEnded,
                                    &CRMMuxerFilter::EncodeVideo,
                                    false,
                                    RM_VIDEO_ENCODE_FAILED};
const RMMuxerStream kAudioStream = {&IsPcmAudio,
                                    &CRMMuxerFilter::AudioPinConnected,
                                    &CRMMuxerFilter::AudioEnded,
                                    &CRMMuxerFilter::EncodeAudio,
                                    true,
                                    RM_AUDIO_ENCODE_FAILED};
} // namespace

// m_filter is null when the owner is not a CRMMuxerFilter; the pin then refuses connections and
// ends of stream.
CRMMuxerStreamPin::CRMMuxerStreamPin(IMMFilter* owner, const RMMuxerStream& stream)
    : CMuxerInPin(owner), m_filter(dynamic_cast<CRMMuxerFilter*>(owner)), m_stream(stream)
{
}

int CRMMuxerStreamPin::CheckMediaType(const MMMediaType* type)
{
    return m_stream.accepts(type) ? 0 : MM_E_FAIL;
}

int CRMMuxerStreamPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    // A merged run connects the next file's transform to the pin that is still connected.
    if (m_connected.load())
        return 0;
    if (CheckMediaType(type) != 0 || CMuxerInPin::ReceiveConnection(connector, type) != 0)
        return MM_E_FAIL;
    // The base connection is undone when the filter refuses the type; if it stayed set, the check
    // above would answer 0 to every later attempt.
    if (!m_filter || (m_filter->*m_stream.connected)(m_mediaType.Get()) != 0)
    {
        m_connected = 0;
        m_peer = nullptr;
        return MM_E_FAIL;
    }
    return 0;
}

int CRMMuxerStreamPin::EndOfStream()
{
    // A second end of stream, or one on an inactive pin, fails without reaching the filter.
    if (m_ended.load() || !m_active.load() || !m_filter)
        return MM_E_FAIL;
    m_ended = 1;
    return (m_filter->*m_stream.ended)();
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
        result = (m_filter->*m_stream.encode)(sample);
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
        throw m_stream.encodeFailed;
    if (!m_stream.countsEncoded)
        return 0;
    // For audio, an encoder result of 0 answers 1 and SAMPLE_DROPPED answers 0.
    return result == CRMMuxerFilter::SAMPLE_DROPPED ? 0 : 1;
}

CRMMuxerVideoInPin::CRMMuxerVideoInPin(IMMFilter* owner) : CRMMuxerStreamPin(owner, kVideoStream) {}

CRMMuxerAudioInPin::CRMMuxerAudioInPin(IMMFilter* owner) : CRMMuxerStreamPin(owner, kAudioStream) {}
