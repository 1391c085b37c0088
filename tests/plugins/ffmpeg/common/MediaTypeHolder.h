#pragma once
// A media type together with the format block it points to, so a pin can keep its own deep
// copy and hand out a record whose format pointer stays valid for the pin's lifetime.

#include "engine/interfaces/MMTypes.h"

#include <cstdint>

class CMediaTypeHolder
{
public:
    CMediaTypeHolder() { Clear(); }
    CMediaTypeHolder(const CMediaTypeHolder& other) { Assign(other.m_type); }
    CMediaTypeHolder& operator=(const CMediaTypeHolder& other)
    {
        if (this != &other)
            Assign(other.m_type);
        return *this;
    }

    // Copies the record and its format block (40 bytes for video, 20 for audio).
    void Assign(const MMMediaType& type);
    void Clear();

    // Uncompressed I420 pictures; the pixel aspect travels in the pels-per-meter fields
    // (x = aspect denominator, y = numerator; 0 means square pixels).
    void SetVideo(int width, int height, int rateNum, int rateDen, int aspectNum = 0,
                  int aspectDen = 0);
    // Interleaved signed 16-bit PCM.
    void SetAudio(int channels, int sampleRate);

    bool IsSet() const { return m_type.majorType != 0; }
    bool IsVideo() const { return m_type.majorType == MM_MAJOR_VIDEO; }
    bool IsAudio() const { return m_type.majorType == MM_MAJOR_AUDIO; }
    MMMediaType* Get() { return &m_type; }
    const MMMediaType& Type() const { return m_type; }
    const MMBitmapInfoHeader& Video() const { return m_video; }
    const MMWaveFormat& Audio() const { return m_audio; }

private:
    MMMediaType m_type;
    MMBitmapInfoHeader m_video;
    MMWaveFormat m_audio;
};

// What our pins accept: I420 video and 16-bit PCM audio with sane numbers.
bool IsI420VideoType(const MMMediaType* type);
bool IsPcm16AudioType(const MMMediaType* type);
