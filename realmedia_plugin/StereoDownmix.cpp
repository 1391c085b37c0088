/*
 * The constructor turns the channel count into one integer gain per input channel for each output
 * side. Mix applies those gains frame by frame: each 16-bit sample is multiplied by both gains and
 * summed in 64 bits. Each sum is then rounded back from 1/32768ths and clamped to 16 bits.
 */
#include "realmedia_plugin/StereoDownmix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
enum class Place
{
    Left,
    Right,
    Centre,
    Effects,
    SurroundLeft,
    SurroundRight,
    BackCentre,
};

// The default channel order of each count from 3 to 8.
const std::vector<Place>* KnownOrder(int channels)
{
    using P = Place;
    static const std::vector<Place> orders[] = {
        {P::Left, P::Right, P::Effects},
        {P::Left, P::Right, P::Centre, P::BackCentre},
        {P::Left, P::Right, P::Centre, P::SurroundLeft, P::SurroundRight},
        {P::Left, P::Right, P::Centre, P::Effects, P::SurroundLeft, P::SurroundRight},
        {P::Left, P::Right, P::Centre, P::Effects, P::BackCentre, P::SurroundLeft,
         P::SurroundRight},
        {P::Left, P::Right, P::Centre, P::Effects, P::SurroundLeft, P::SurroundRight,
         P::SurroundLeft, P::SurroundRight},
    };
    // Counts outside 3 to 8 get no order, so every channel keeps gain 1.0 on both sides before
    // scaling.
    if (channels < 3 || channels > 8)
        return nullptr;
    return &orders[channels - 3];
}

int16_t ReadSample(const uint8_t* at)
{
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteSample(uint8_t* at, int32_t value)
{
    // Values outside the 16-bit range are held at its ends instead of wrapping.
    const int16_t clamped = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    std::memcpy(at, &clamped, sizeof clamped);
}
} // namespace

CStereoDownmix::CStereoDownmix(int channels)
{
    // A count of zero or less is taken as one channel.
    const int count = std::max(channels, 1);
    const double half = std::sqrt(0.5);
    // Every gain starts at 1.0, and the switch below overwrites it for each place in a known
    // order.
    std::vector<double> left(size_t(count), 1.0);
    std::vector<double> right(size_t(count), 1.0);
    if (const std::vector<Place>* order = KnownOrder(count))
    {
        for (size_t i = 0; i < order->size(); ++i)
        {
            switch ((*order)[i])
            {
            case Place::Left:
                right[i] = 0;
                break;
            case Place::Right:
                left[i] = 0;
                break;
            case Place::Centre:
                left[i] = right[i] = half;
                break;
            case Place::Effects:
                left[i] = right[i] = 0;
                break;
            case Place::SurroundLeft:
                left[i] = half;
                right[i] = 0;
                break;
            case Place::SurroundRight:
                left[i] = 0;
                right[i] = half;
                break;
            case Place::BackCentre:
                left[i] = right[i] = 0.5;
                break;
            }
        }
    }
    // The scale comes from the larger side's gain sum. With 6 channels the left sums 1 + 0.7071 +
    // 0.7071 = 2.4142, so the scale is 0.4142. Front left then becomes lround(0.4142 * 32768) =
    // 13573 and the centre lround(0.2929 * 32768) = 9597.
    double loudest = 0;
    for (const auto* side : {&left, &right})
    {
        double sum = 0;
        for (double gain : *side)
            sum += gain;
        loudest = std::max(loudest, sum);
    }
    // With a single channel the sum is 1.0, so its gain stays 32768 on both sides.
    const double scale = loudest > 1.0 ? 1.0 / loudest : 1.0;
    for (int i = 0; i < count; ++i)
    {
        m_left.push_back(static_cast<int32_t>(std::lround(left[size_t(i)] * scale * 32768)));
        m_right.push_back(static_cast<int32_t>(std::lround(right[size_t(i)] * scale * 32768)));
    }
}

void CStereoDownmix::Mix(const uint8_t* in, size_t frames, uint8_t* out) const
{
    // The channel count comes from the gain tables, so input must hold that many 16-bit samples
    // per frame.
    const size_t channels = m_left.size();
    for (size_t frame = 0; frame < frames; ++frame)
    {
        int64_t left = 0;
        int64_t right = 0;
        for (size_t channel = 0; channel < channels; ++channel)
        {
            const int32_t sample = ReadSample(in + 2 * channel);
            left += int64_t(sample) * m_left[channel];
            right += int64_t(sample) * m_right[channel];
        }
        // Rounded to the nearest step, halves away from zero.
        WriteSample(out, static_cast<int32_t>((left + (left < 0 ? -16384 : 16384)) / 32768));
        // For example, a sum of 49152 (one and a half steps) gives (49152 + 16384) / 32768 = 2,
        // and -49152 gives -2, because the division truncates toward zero.
        WriteSample(out + 2, static_cast<int32_t>((right + (right < 0 ? -16384 : 16384)) / 32768));
        in += 2 * channels;
        // Input advances by one sample per channel, output by two 16-bit samples.
        out += 4;
    }
}
