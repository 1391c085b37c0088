#pragma once
// Sound into interleaved 16-bit PCM at the wanted rate and channel count, scaled by the volume
// (256 = unchanged): from interleaved 16-bit PCM (the transform's input) or from decoded
// frames of any sample format and channel layout (the decoder's). Nothing is copied when
// nothing changes.

#include "plugins/media/FFUtil.h"

#include <cstdint>
#include <vector>

class CAudioConverter
{
public:
    CAudioConverter() = default;
    ~CAudioConverter();
    CAudioConverter(const CAudioConverter&) = delete;
    CAudioConverter& operator=(const CAudioConverter&) = delete;

    bool Configure(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate,
                   int outChannels, int outRate, int volume);
    // From interleaved 16-bit PCM in the default layout of its channel count.
    bool Configure(int inChannels, int inRate, int outChannels, int outRate, int volume);
    void Release();
    // Forgets buffered samples (after a flush).
    void Clear();

    // Configured for input of this layout, sample format and rate.
    bool Takes(const AVChannelLayout& layout, int format, int rate) const;
    bool Resamples() const { return m_swr != nullptr; }
    int OutRate() const { return m_outRate; }

    // Converts count input frames, given as one pointer per plane (one for interleaved
    // sound); out points at the input itself or at the converter's own buffer, valid until
    // the next call. False when conversion failed.
    bool Convert(const uint8_t* const* input, int count, const uint8_t*& out, int& outCount);
    bool Convert(const uint8_t* input, int count, const uint8_t*& out, int& outCount)
    {
        return Convert(&input, count, out, outCount);
    }
    // What the resampler still holds at the end of the input.
    bool Drain(const uint8_t*& out, int& outCount);

private:
    bool Resample(const uint8_t* const* input, int count, const uint8_t*& out, int& outCount);
    void ApplyVolume(int16_t* samples, size_t count) const;

    bool m_configured = false;
    AVChannelLayout m_inLayout{};
    int m_inFormat = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
    int m_outChannels = 0;
    int m_outRate = 0;
    int m_volume = 256;
    SwrContextPtr m_swr;
    std::vector<uint8_t> m_buffer;
};
