#pragma once
// A media type together with its own copy of the format block, so a pin keeps the type it
// agreed on (or offers) and hands out a record whose format pointer stays valid while it
// keeps it.

#include "engine/interfaces/MMTypes.h"

#include <cstdint>

// Bytes of a tightly packed I420 picture: a full-size Y plane, then U and V planes of half
// the width and height, rounded up for odd sizes; 0 for a size without area.
int64_t I420FrameSize(int width, int height);

class CMediaTypeHolder
{
public:
    CMediaTypeHolder() = default;
    CMediaTypeHolder(const CMediaTypeHolder& other) { *this = other; }
    CMediaTypeHolder& operator=(const CMediaTypeHolder& other);

    // Keeps a deep copy of the record and of its format block (40 bytes for video, 20 for
    // audio). A null type, one without a format block or one of another major type cannot be
    // kept: false, and the holder keeps nothing.
    bool Assign(const MMMediaType* type);
    void Clear();

    // Uncompressed I420 pictures; the pixel aspect travels in the pels-per-meter fields
    // (x = aspect denominator, y = numerator; 0 means square pixels).
    void SetVideo(int width, int height, int rateNum, int rateDen, int aspectNum = 0,
                  int aspectDen = 0);
    // Interleaved signed 16-bit PCM.
    void SetAudio(int channels, int sampleRate);

    bool IsSet() const { return m_set; }
    bool IsVideo() const { return m_set && m_type.majorType == MM_MAJOR_VIDEO; }
    bool IsAudio() const { return m_set && m_type.majorType == MM_MAJOR_AUDIO; }
    // The kept record, null when none.
    MMMediaType* Get() { return m_set ? &m_type : nullptr; }
    const MMMediaType* Get() const { return m_set ? &m_type : nullptr; }
    // The record and its blocks, all zero while nothing is kept.
    const MMMediaType& Type() const { return m_type; }
    const MMBitmapInfoHeader& Video() const { return m_block.video; }
    const MMWaveFormat& Audio() const { return m_block.audio; }

private:
    MMMediaType m_type{};
    union Block
    {
        MMBitmapInfoHeader video;
        MMWaveFormat audio;
    } m_block{};
    bool m_set = false;
};

// The deep copy a pin keeps; holds nothing for a type that cannot be kept (see Assign).
CMediaTypeHolder CopyMediaType(const MMMediaType* type);
