/*
 * Input pin of the renderer. It admits only I420 video or 16-bit PCM audio within fixed limits,
 * and records connections under the owning filter's lock. It passes samples, end of stream and
 * flush straight to that filter. Before a connection it reports a preferred type that is built
 * once, in the constructor.
 */
#include "plugins/renderer/RendererInPin.h"

#include "plugins/renderer/RendererFilter.h"

#include <cstring>
#include <mutex>

namespace
{
// Width and height are each checked against this, so a 16384 by 16384 frame is the largest
// accepted.
constexpr int32_t kMaxSide = 16384;
constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 768000;

// The type a pin asks for while nobody is connected.
CMediaTypeHolder PreferredType(MMMajorType major)
{
    MMMediaType type{};
    type.majorType = major;
    union
    {
        MMBitmapInfoHeader video;
        MMWaveFormat audio;
    } format{};
    if (major == MM_MAJOR_VIDEO)
    {
        format.video.size = MM_VIDEO_FORMAT_SIZE;
        format.video.planes = 1;
        // 12 bits per pixel is I420's average: full-resolution luma plus two quarter-size chroma
        // planes.
        format.video.bitCount = 12;
        format.video.compression = MM_FOURCC_I420;
    }
    else
    {
        format.audio.formatTag = MM_WAVE_FORMAT_PCM;
        format.audio.bitsPerSample = 16;
    }
    type.format = &format;
    return CopyMediaType(&type);
}
} // namespace

CRendererInPin::CRendererInPin(CRendererFilter& owner, MMMajorType major)
    : CMMBaseInPin(&owner), m_filter(owner), m_major(major), m_preferred(PreferredType(major))
{
}

int CRendererInPin::CheckType(MMMajorType major, const MMMediaType* type)
{
    if (!type || type->majorType != major || !type->format)
        return -1;
    if (major == MM_MAJOR_VIDEO)
    {
        MMBitmapInfoHeader header;
        // Copied rather than cast, so the format block needs no particular alignment, but it must
        // hold a whole header.
        std::memcpy(&header, type->format, sizeof header);
        const bool sized = header.width > 0 && header.width <= kMaxSide && header.height > 0 &&
                           header.height <= kMaxSide;
        return header.compression == MM_FOURCC_I420 && sized ? 0 : -1;
    }
    MMWaveFormat wave;
    std::memcpy(&wave, type->format, sizeof wave);
    const bool pcm16 = wave.formatTag == MM_WAVE_FORMAT_PCM && wave.bitsPerSample == 16;
    // For example, stereo at 48000 passes, while 0 or 9 channels, or a rate of 0, fail.
    const bool shaped = wave.channels >= 1 && wave.channels <= kMaxChannels &&
                        wave.samplesPerSec >= 1 && wave.samplesPerSec <= kMaxSampleRate;
    return pcm16 && shaped ? 0 : -1;
}

int CRendererInPin::Connect(IMMPin*)
{
    // Always refused: the upstream pin starts the connection through ReceiveConnection.
    return -1;
}

int CRendererInPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    // The type check and the connection happen under the filter's lock, as do Disconnect,
    // GetMediaType and IsConnected.
    std::lock_guard lock(m_filter.Mutex());
    if (CheckType(m_major, type) != 0)
        return -1;
    return CMMBaseInPin::ReceiveConnection(connector, type);
}

void CRendererInPin::Forget()
{
    // Takes no lock itself, because its callers already hold the filter's lock.
    m_connected = 0;
    m_peer = nullptr;
    m_mediaType.Clear();
}

int CRendererInPin::Disconnect()
{
    std::lock_guard lock(m_filter.Mutex());
    Forget();
    return 0;
}

int CRendererInPin::CheckMediaType(const MMMediaType* type)
{
    return CheckType(m_major, type);
}

int CRendererInPin::GetMediaType(MMMediaType** type)
{
    if (!type)
        return -1;
    std::lock_guard lock(m_filter.Mutex());
    *type = m_mediaType.IsSet() ? m_mediaType.Get() : m_preferred.Get();
    return 0;
}

int CRendererInPin::EndOfStream()
{
    return m_filter.PinEndOfStream(*this);
}

int CRendererInPin::BeginFlush()
{
    return m_filter.PinBeginFlush(*this);
}

int CRendererInPin::EndFlush()
{
    return m_filter.PinEndFlush(*this);
}

int CRendererInPin::IsConnected()
{
    std::lock_guard lock(m_filter.Mutex());
    return m_connected.load() ? 1 : 0;
}

int CRendererInPin::Receive(MMMediaSample* sample)
{
    return m_filter.ReceiveSample(*this, sample);
}
