/*
 * Input pin of the renderer for one major type. It accepts a connection only for I420 video or
 * 16-bit PCM audio within fixed limits and keeps a private copy of the agreed format. Samples, end
 * of stream and flushes are forwarded to the owning filter. Connection state is read and changed
 * under the owner's mutex, and a disconnected pin falls back to its partly filled preferred type.
 */
#include "tests/plugins/renderer/RendererInPin.h"

#include "tests/plugins/renderer/RendererFilter.h"

#include <cstring>
#include <mutex>

namespace
{
// Upper bounds accepted by CheckType: picture sides up to 16384, up to 8 channels and rates up to
// 768000 Hz.
constexpr int32_t kMaxSide = 16384;
constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 768000;
} // namespace

CRendererInPin::CRendererInPin(CRendererFilter& owner, MMMajorType major)
    : m_owner(owner), m_major(major)
{
    SetPreferredType();
}

CRendererInPin::~CRendererInPin() = default;

void CRendererInPin::SetPreferredType()
{
    // Zeroed first so nothing from a former connection survives; the type then points at the pin's
    // own format union, never at caller memory.
    m_type = MMMediaType{};
    m_format = {};
    m_type.majorType = m_major;
    if (m_major == MM_MAJOR_VIDEO)
    {
        m_format.video.size = MM_VIDEO_FORMAT_SIZE;
        m_format.video.planes = 1;
        m_format.video.bitCount = 12;
        m_format.video.compression = MM_FOURCC_I420;
    }
    else
    {
        m_format.audio.formatTag = MM_WAVE_FORMAT_PCM;
        m_format.audio.bitsPerSample = 16;
    }
    m_type.format = &m_format;
}

int CRendererInPin::CheckType(MMMajorType major, const MMMediaType* type)
{
    if (!type || type->majorType != major || !type->format)
        return -1;
    if (major == MM_MAJOR_VIDEO)
    {
        MMBitmapInfoHeader header;
        // Copied out byte by byte, so the caller's format block needs no alignment for the header
        // struct; 1920x1080 I420 passes, while a width of 0 or 16385 fails.
        std::memcpy(&header, type->format, sizeof header);
        const bool sized = header.width > 0 && header.width <= kMaxSide && header.height > 0 &&
                           header.height <= kMaxSide;
        return header.compression == MM_FOURCC_I420 && sized ? 0 : -1;
    }
    MMWaveFormat wave;
    std::memcpy(&wave, type->format, sizeof wave);
    const bool pcm16 = wave.formatTag == MM_WAVE_FORMAT_PCM && wave.bitsPerSample == 16;
    // For example, 2 channels at 48000 Hz pass, while 9 channels or 24-bit samples are refused.
    const bool shaped = wave.channels >= 1 && wave.channels <= kMaxChannels &&
                        wave.samplesPerSec >= 1 && wave.samplesPerSec <= kMaxSampleRate;
    return pcm16 && shaped ? 0 : -1;
}

int CRendererInPin::Connect(IMMPin*)
{
    // An input pin is connected to, it does not connect.
    return -1;
}

int CRendererInPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    std::lock_guard lock(m_owner.Mutex());
    // A second connection is refused until Disconnect clears the flag.
    if (m_connected || CheckType(m_major, type) != 0)
        return -1;
    m_type = *type;
    const size_t formatSize =
        m_major == MM_MAJOR_VIDEO ? MM_VIDEO_FORMAT_SIZE : MM_AUDIO_FORMAT_SIZE;
    // Only the size of this pin's major format is copied, and the stored type is repointed at that
    // copy so it does not depend on the connector's block.
    std::memcpy(&m_format, type->format, formatSize);
    m_type.format = &m_format;
    m_connector = connector;
    m_connected = true;
    return 0;
}

int CRendererInPin::Disconnect()
{
    std::lock_guard lock(m_owner.Mutex());
    // Returns success even when nothing was connected.
    m_connected = false;
    m_connector = nullptr;
    SetPreferredType();
    return 0;
}

int CRendererInPin::CheckMediaType(const MMMediaType* type)
{
    return CheckType(m_major, type);
}

int CRendererInPin::GetOwner(IMMFilter** filter)
{
    if (!filter)
        return -1;
    *filter = &m_owner;
    return 0;
}

int CRendererInPin::GetMediaType(MMMediaType** type)
{
    if (!type)
        return -1;
    *type = &m_type;
    return 0;
}

int CRendererInPin::GetDirection(int* direction)
{
    if (!direction)
        return -1;
    *direction = MM_PIN_INPUT;
    return 0;
}

int CRendererInPin::EndOfStream()
{
    return m_owner.PinEndOfStream(*this);
}

int CRendererInPin::BeginFlush()
{
    return m_owner.PinBeginFlush(*this);
}

int CRendererInPin::EndFlush()
{
    return m_owner.PinEndFlush(*this);
}

int CRendererInPin::NewSegment(int64_t, int64_t, double)
{
    // Segment bounds and rate are ignored.
    return 0;
}

int CRendererInPin::IsConnected()
{
    std::lock_guard lock(m_owner.Mutex());
    return m_connected ? 1 : 0;
}

int CRendererInPin::Receive(MMMediaSample* sample)
{
    return m_owner.ReceiveSample(*this, sample);
}
