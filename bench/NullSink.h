#pragma once
// What the benchmark's null muxer does with a sample, shared by the plug-in and the direct
// reference loop so that both sides of the comparison do the same work per sample: count it
// and read its first and last byte, so the data is touched but never copied.

#include "engine/interfaces/MMContract.h"

#include <atomic>
#include <cstdint>

namespace qvbench
{

struct NullTally
{
    std::atomic<uint64_t> samples{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint32_t> mix{0};

    void Clear()
    {
        samples.store(0, std::memory_order_relaxed);
        bytes.store(0, std::memory_order_relaxed);
        mix.store(0, std::memory_order_relaxed);
    }
};

inline void ConsumeSample(const MMMediaSample& sample, NullTally& tally)
{
    tally.samples.fetch_add(1, std::memory_order_relaxed);
    if (sample.data && sample.size > 0)
    {
        tally.bytes.fetch_add(uint64_t(sample.size), std::memory_order_relaxed);
        tally.mix.fetch_xor(uint32_t(sample.data[0]) << 8 | sample.data[sample.size - 1],
                            std::memory_order_relaxed);
    }
}

} // namespace qvbench
