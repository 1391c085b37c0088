/*
 * Builds and copies media types whose format block lives inside the holder, so a kept record's
 * format pointer refers to the holder's own union. Assign copies an outside record and its block,
 * while SetVideo and SetAudio build one from scratch after a Clear. Copying a holder goes through
 * Assign, so the copy points format at its own block and not at the source's.
 */
#include "pluginkit/MediaTypeHolder.h"

#include <cstring>

int64_t I420FrameSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Example: 5x3 gives chroma planes of 3x2 = 6 bytes each, so 15 + 2 * 6 = 27 bytes.
    const int64_t chroma = int64_t((width + 1) / 2) * ((height + 1) / 2);
    return int64_t(width) * height + 2 * chroma;
}

CMediaTypeHolder& CMediaTypeHolder::operator=(const CMediaTypeHolder& other)
{
    if (this != &other)
    {
        // Copying an empty holder, or one whose record Assign rejects, leaves this holder empty
        // rather than keeping its old type.
        if (!other.m_set || !Assign(&other.m_type))
            Clear();
    }
    return *this;
}

bool CMediaTypeHolder::Assign(const MMMediaType* type)
{
    size_t blockSize = 0;
    if (type && type->format && type->majorType == MM_MAJOR_VIDEO)
        blockSize = MM_VIDEO_FORMAT_SIZE;
    else if (type && type->format && type->majorType == MM_MAJOR_AUDIO)
        blockSize = MM_AUDIO_FORMAT_SIZE;
    if (blockSize == 0)
    {
        Clear();
        return false;
    }
    // The block is read before the record is overwritten: the type may be this holder's own.
    Block block{};
    std::memcpy(&block, type->format, blockSize);
    m_type = *type;
    m_block = block;
    // Pointing format at the holder's own block makes the kept record independent of the caller's
    // memory.
    m_type.format = &m_block;
    m_set = true;
    return true;
}

void CMediaTypeHolder::Clear()
{
    m_type = MMMediaType{};
    m_block = Block{};
    m_set = false;
}

void CMediaTypeHolder::SetVideo(int width, int height, int rateNum, int rateDen, int aspectNum,
                                int aspectDen)
{
    Clear();
    m_type.majorType = MM_MAJOR_VIDEO;
    m_type.frameRateNum = uint32_t(rateNum > 0 ? rateNum : 0);
    m_type.frameRateDen = uint32_t(rateDen > 0 ? rateDen : 0);
    MMBitmapInfoHeader& video = m_block.video;
    video.size = MM_VIDEO_FORMAT_SIZE;
    video.width = width;
    video.height = height;
    video.planes = 1;
    // I420 averages 12 bits a pixel: 8 for luma plus a quarter-size U and V at 8 bits each.
    video.bitCount = 12;
    video.compression = MM_FOURCC_I420;
    video.sizeImage = uint32_t(I420FrameSize(width, height));
    if (aspectNum > 0 && aspectDen > 0)
    {
        // Example: a 4:3 sample aspect stores x = 3 and y = 4; an unknown aspect leaves both at 0
        // from Clear.
        video.xPelsPerMeter = aspectDen;
        video.yPelsPerMeter = aspectNum;
    }
    m_type.format = &m_block;
    m_set = true;
}

void CMediaTypeHolder::SetAudio(int channels, int sampleRate)
{
    Clear();
    m_type.majorType = MM_MAJOR_AUDIO;
    MMWaveFormat& audio = m_block.audio;
    audio.formatTag = MM_WAVE_FORMAT_PCM;
    audio.channels = uint16_t(channels);
    audio.samplesPerSec = uint32_t(sampleRate);
    // Example: 2 channels at 48000 Hz give blockAlign 4 and avgBytesPerSec 192000.
    audio.blockAlign = uint16_t(channels * 2);
    audio.avgBytesPerSec = uint32_t(sampleRate) * audio.blockAlign;
    audio.bitsPerSample = 16;
    m_type.format = &m_block;
    m_set = true;
}

CMediaTypeHolder CopyMediaType(const MMMediaType* type)
{
    CMediaTypeHolder copy;
    copy.Assign(type);
    return copy;
}
