/*
 * Turns sound into interleaved 16-bit PCM, either through a libswresample context or, when format,
 * channel count and rate already match, by passing the input through or copying it to apply the
 * volume. Configure must come before Convert or Drain, and Takes tells a caller whether the
 * current setup still fits a frame. The output buffer belongs to the converter: it only grows
 * until Release, and every Convert or Drain may overwrite what the previous call returned.
 */
#include "plugins/media/AudioConverter.h"

#include <algorithm>
#include <cstring>

CAudioConverter::~CAudioConverter()
{
    // The resampler and buffer free themselves as members; only the copied layout needs an
    // explicit uninit.
    av_channel_layout_uninit(&m_inLayout);
}

bool CAudioConverter::Configure(const AVChannelLayout& inLayout, AVSampleFormat inFormat,
                                int inRate, int outChannels, int outRate, int volume)
{
    // Releasing first means a failed Configure leaves the converter unconfigured rather than
    // holding the previous setup.
    Release();
    if (av_channel_layout_copy(&m_inLayout, &inLayout) < 0)
        return false;
    m_inFormat = inFormat;
    m_inRate = inRate;
    m_outChannels = outChannels;
    m_outRate = outRate;
    m_volume = volume;
    m_configured = true;
    // Only the channel count is compared here, not the layout's order, so any S16 input with
    // matching count and rate skips the resampler and Convert takes its copy path.
    if (inFormat == AV_SAMPLE_FMT_S16 && inLayout.nb_channels == outChannels && inRate == outRate)
        return true;

    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, outChannels);
    SwrContext* swr = nullptr;
    const int made = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &m_inLayout,
                                         inFormat, inRate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    m_swr.reset(swr);
    if (made < 0 || swr_init(swr) < 0)
    {
        m_swr.reset();
        m_configured = false;
        return false;
    }
    return true;
}

bool CAudioConverter::Configure(int inChannels, int inRate, int outChannels, int outRate,
                                int volume)
{
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, inChannels);
    const bool configured =
        Configure(inLayout, AV_SAMPLE_FMT_S16, inRate, outChannels, outRate, volume);
    av_channel_layout_uninit(&inLayout);
    return configured;
}

void CAudioConverter::Release()
{
    m_configured = false;
    av_channel_layout_uninit(&m_inLayout);
    m_swr.reset();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

void CAudioConverter::Clear()
{
    if (m_swr)
    {
        // Reinitialising drops the samples the resampler was holding.
        swr_close(m_swr.get());
        swr_init(m_swr.get());
    }
}

bool CAudioConverter::Takes(const AVChannelLayout& layout, int format, int rate) const
{
    return m_configured && format == m_inFormat && rate == m_inRate &&
           av_channel_layout_compare(&m_inLayout, &layout) == 0;
}

bool CAudioConverter::Convert(const uint8_t* const* input, int count, const uint8_t*& out,
                              int& outCount)
{
    if (m_swr)
        return Resample(input, count, out, outCount);
    // With no volume change the caller gets the input pointer itself, with no copy.
    if (m_volume == 256)
    {
        out = input[0];
        outCount = count;
        return true;
    }
    const size_t bytes = size_t(count) * m_outChannels * 2;
    if (m_buffer.size() < bytes)
        m_buffer.resize(bytes);
    std::memcpy(m_buffer.data(), input[0], bytes);
    ApplyVolume(reinterpret_cast<int16_t*>(m_buffer.data()), size_t(count) * m_outChannels);
    out = m_buffer.data();
    outCount = count;
    return true;
}

bool CAudioConverter::Drain(const uint8_t*& out, int& outCount)
{
    if (!m_swr)
    {
        outCount = 0;
        return true;
    }
    return Resample(nullptr, 0, out, outCount);
}

bool CAudioConverter::Resample(const uint8_t* const* input, int count, const uint8_t*& out,
                               int& outCount)
{
    // An upper bound for this input plus whatever the resampler still holds; with null input and
    // count 0 (Drain) it covers the flushed remainder.
    const int capacity = swr_get_out_samples(m_swr.get(), count);
    if (capacity < 0)
        return false;
    const size_t bytes = size_t(capacity) * m_outChannels * 2;
    if (m_buffer.size() < bytes)
        m_buffer.resize(bytes);
    uint8_t* target = m_buffer.data();
    const int made =
        swr_convert(m_swr.get(), &target, capacity, const_cast<const uint8_t**>(input), count);
    if (made < 0)
        return false;
    if (m_volume != 256)
        ApplyVolume(reinterpret_cast<int16_t*>(target), size_t(made) * m_outChannels);
    out = target;
    outCount = made;
    return true;
}

void CAudioConverter::ApplyVolume(int16_t* samples, size_t count) const
{
    const int volume = m_volume;
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::clamp((int(samples[i]) * volume) >> 8, -32768, 32767));
}
