#pragma once
// The sound side of the transform: interleaved 16-bit PCM in, interleaved 16-bit PCM out at
// the wanted rate and channel count, scaled by the volume (256 = unchanged). Nothing is
// copied when nothing changes.

#include "tests/plugins/ffmpeg/common/FFUtil.h"

#include <cstdint>
#include <vector>

class CAudioConverter
{
public:
    ~CAudioConverter();

    bool Configure(int inChannels, int inRate, int outChannels, int outRate, int volume);
    void Release();
    // Forgets buffered samples (after a flush).
    void Clear();

    bool Resamples() const { return m_swr != nullptr; }
    int OutChannels() const { return m_outChannels; }
    int OutRate() const { return m_outRate; }

    // Converts count input frames; out points at the input itself or at the converter's own
    // buffer, valid until the next call. False when conversion failed.
    bool Convert(const uint8_t* input, int count, const uint8_t*& out, int& outCount);
    // What the resampler still holds at the end of the input.
    bool Drain(const uint8_t*& out, int& outCount);

private:
    bool Resample(const uint8_t* input, int count, const uint8_t*& out, int& outCount);
    void ApplyVolume(int16_t* samples, size_t count) const;

    int m_inChannels = 0;
    int m_outChannels = 0;
    int m_outRate = 0;
    int m_volume = 256;
    SwrContextPtr m_swr;
    std::vector<uint8_t> m_buffer;
};
