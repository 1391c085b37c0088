#pragma once
// The SDK takes mono or stereo sound only, so sound of more channels is mixed down to stereo
// as it is copied into the SDK's buffer. The channels are taken in the default order of their
// count (the order the transform delivers them in): front left and right to their sides, the
// centre to both at -3 dB, surround channels to their side at -3 dB, a back centre to both at
// -6 dB, low-frequency effects left out. A count without a known order goes to both sides
// alike. The gains are scaled so that a full-scale signal on every channel does not clip.

#include <cstddef>
#include <cstdint>
#include <vector>

class CStereoDownmix
{
public:
    // channels: the count of the interleaved input, 3 or more.
    explicit CStereoDownmix(int channels);

    int Channels() const { return static_cast<int>(m_left.size()); }
    // Mixes frames of interleaved 16-bit input into frames of interleaved 16-bit stereo; out
    // holds 4 bytes a frame. The input need not be aligned.
    void Mix(const uint8_t* in, size_t frames, uint8_t* out) const;

private:
    // Gains of each input channel on the left and the right output, in 1/32768ths.
    std::vector<int32_t> m_left;
    std::vector<int32_t> m_right;
};
