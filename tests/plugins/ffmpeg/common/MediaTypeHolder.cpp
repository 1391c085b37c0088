/*
 * Keeps a self-contained copy of a media type whose format pointer is either null or points at a
 * format block held inside the holder. Assign copies a received type. SetVideo and SetAudio build
 * an I420 video type and a 16-bit PCM audio type from scratch. The two free checks accept only
 * those two forms within fixed limits.
 */
#include "tests/plugins/ffmpeg/common/MediaTypeHolder.h"

#include "tests/plugins/ffmpeg/common/FFUtil.h"

#include <cstring>

void CMediaTypeHolder::Clear()
{
    std::memset(&m_type, 0, sizeof(m_type));
    std::memset(&m_video, 0, sizeof(m_video));
    std::memset(&m_audio, 0, sizeof(m_audio));
}

void CMediaTypeHolder::Assign(const MMMediaType& type)
{
    const void* format = type.format;
    const int32_t major = type.majorType;
    std::memcpy(&m_type, &type, sizeof(m_type));
    std::memset(&m_video, 0, sizeof(m_video));
    std::memset(&m_audio, 0, sizeof(m_audio));
    // The copied pointer still refers to the caller's block, so it is dropped and only reset when
    // the major type is one this holder has storage for; any other major type keeps a null format.
    m_type.format = nullptr;
    if (!format)
        return;
    if (major == MM_MAJOR_VIDEO)
    {
        // Exactly MM_VIDEO_FORMAT_SIZE bytes are copied, whatever size the caller's header claims,
        // so the source block must be at least that long.
        std::memcpy(&m_video, format, MM_VIDEO_FORMAT_SIZE);
        m_type.format = &m_video;
    }
    else if (major == MM_MAJOR_AUDIO)
    {
        std::memcpy(&m_audio, format, MM_AUDIO_FORMAT_SIZE);
        m_type.format = &m_audio;
    }
}

void CMediaTypeHolder::SetVideo(int width, int height, int rateNum, int rateDen, int aspectNum,
                                int aspectDen)
{
    Clear();
    m_type.majorType = MM_MAJOR_VIDEO;
    // Non-positive rates become 0 rather than wrapping to a huge unsigned value; -1 would
    // otherwise become 4294967295.
    m_type.frameRateNum = uint32_t(rateNum > 0 ? rateNum : 0);
    m_type.frameRateDen = uint32_t(rateDen > 0 ? rateDen : 0);
    m_video.size = MM_VIDEO_FORMAT_SIZE;
    m_video.width = width;
    m_video.height = height;
    m_video.planes = 1;
    // I420 averages 12 bits per pixel: a full-size luma plane plus two quarter-size chroma planes.
    m_video.bitCount = 12;
    m_video.compression = MM_FOURCC_I420;
    m_video.sizeImage = uint32_t(I420FrameSize(width, height));
    // The aspect ratio is carried in the pels-per-meter fields, denominator in x and numerator in
    // y, so 16:9 stores x 9 and y 16; otherwise both stay zero from Clear.
    if (aspectNum > 0 && aspectDen > 0)
    {
        m_video.xPelsPerMeter = aspectDen;
        m_video.yPelsPerMeter = aspectNum;
    }
    m_type.format = &m_video;
}

void CMediaTypeHolder::SetAudio(int channels, int sampleRate)
{
    Clear();
    m_type.majorType = MM_MAJOR_AUDIO;
    m_audio.formatTag = MM_WAVE_FORMAT_PCM;
    m_audio.channels = uint16_t(channels);
    m_audio.samplesPerSec = uint32_t(sampleRate);
    // 16-bit samples take 2 bytes per channel, so stereo at 48000 Hz gives blockAlign 4 and 192000
    // bytes per second.
    m_audio.blockAlign = uint16_t(channels * 2);
    m_audio.avgBytesPerSec = uint32_t(sampleRate) * m_audio.blockAlign;
    m_audio.bitsPerSample = 16;
    m_type.format = &m_audio;
}

bool IsI420VideoType(const MMMediaType* type)
{
    if (!type || type->majorType != MM_MAJOR_VIDEO || !type->format)
        return false;
    MMBitmapInfoHeader header;
    // Copying into a local reads the header without assuming anything about the format block's
    // alignment.
    std::memcpy(&header, type->format, sizeof(header));
    return header.compression == MM_FOURCC_I420 && header.width > 0 && header.height > 0 &&
           header.width <= kMaxPictureSide && header.height <= kMaxPictureSide;
}

bool IsPcm16AudioType(const MMMediaType* type)
{
    if (!type || type->majorType != MM_MAJOR_AUDIO || !type->format)
        return false;
    MMWaveFormat format;
    std::memcpy(&format, type->format, sizeof(format));
    // Channels and rate must each be at least 1, so a zeroed format fails even when its tag and
    // bit depth match.
    return format.formatTag == MM_WAVE_FORMAT_PCM && format.bitsPerSample == 16 &&
           format.channels >= 1 && format.channels <= kMaxAudioChannels &&
           format.samplesPerSec >= 1 && format.samplesPerSec <= kMaxSampleRate;
}
