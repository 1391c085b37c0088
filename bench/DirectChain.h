#pragma once
// The reference of the chain benchmark: the synthetic source's loop with the transform and
// the muxer as plain function calls on one thread, no graph, pins, locks or threads.

#include "bench/NullSink.h"
#include "tests/plugins/synthetic/common/SynthMedia.h"

#include <cstdint>

namespace qvbench
{

struct DirectRun
{
    uint64_t samples = 0;
    int64_t lastEnd = -1; // end of the last sample, as the null muxer reports it
};

DirectRun RunDirectChain(const synth::SynthMedia& media, NullTally& tally);

} // namespace qvbench
