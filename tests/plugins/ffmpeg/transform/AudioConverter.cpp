/*
 * Converts interleaved 16-bit PCM between channel counts and rates, and scales it by a volume in
 * 256ths. Configure picks the path once. With equal channels and rate there is no resampler, and
 * Convert returns either the input itself at volume 256 or a scaled copy. With a change, every
 * Convert and the final Drain go through the resampler, and its output lands in the one shared
 * buffer. Clear drops what the resampler holds, and Release frees both.
 */
#include "tests/plugins/ffmpeg/transform/AudioConverter.h"

#include <algorithm>
#include <cstring>

CAudioConverter::~CAudioConverter() = default;

bool CAudioConverter::Configure(int inChannels, int inRate, int outChannels, int outRate,
                                int volume)
{
    // Releasing first frees the old resampler and buffer even when this call then fails.
    Release();
    m_inChannels = inChannels;
    m_outChannels = outChannels;
    m_outRate = outRate;
    m_volume = volume;
    if (inChannels == outChannels && inRate == outRate)
        return true;

    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, outChannels);
    SwrContext* swr = nullptr;
    const int made = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                         AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Owned before the check, so the reset on failure frees whatever swr_alloc_set_opts2 built.
    m_swr.reset(swr);
    if (made < 0 || swr_init(swr) < 0)
    {
        m_swr.reset();
        return false;
    }
    return true;
}

void CAudioConverter::Release()
{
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

bool CAudioConverter::Convert(const uint8_t* input, int count, const uint8_t*& out, int& outCount)
{
    if (m_swr)
        return Resample(input, count, out, outCount);
    if (m_volume == 256)
    {
        out = input;
        outCount = count;
        return true;
    }
    // Channels are equal on this path, so 1024 stereo frames take 1024*2*2 = 4096 bytes; the
    // buffer only ever grows.
    const size_t bytes = size_t(count) * m_outChannels * 2;
    if (m_buffer.size() < bytes)
        m_buffer.resize(bytes);
    std::memcpy(m_buffer.data(), input, bytes);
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
    // A null input asks the resampler to flush the samples it still holds.
    return Resample(nullptr, 0, out, outCount);
}

bool CAudioConverter::Resample(const uint8_t* input, int count, const uint8_t*& out, int& outCount)
{
    // An upper bound on output frames for count input frames plus what is already buffered;
    // swr_convert is limited to it, so the buffer is large enough.
    const int capacity = swr_get_out_samples(m_swr.get(), count);
    if (capacity < 0)
        return false;
    const size_t bytes = size_t(capacity) * m_outChannels * 2;
    if (m_buffer.size() < bytes)
        m_buffer.resize(bytes);
    uint8_t* target = m_buffer.data();
    // Packed S16 has a single plane, so the input goes in as a one-entry plane array, or as null
    // when draining.
    const uint8_t* source = input;
    const int made = swr_convert(m_swr.get(), &target, capacity, input ? &source : nullptr, count);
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
    // Multiplies by the volume and shifts right by 8: at 128 a sample of 1000 becomes 500, and at
    // 512 a sample of 20000 gives 40000, clamped to 32767.
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::clamp((int(samples[i]) * volume) >> 8, -32768, 32767));
}
