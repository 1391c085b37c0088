#include "bench/DirectChain.h"

namespace qvbench
{
namespace
{

// Kept out of line: the reference is a chain of calls, not one loop the compiler fused.
[[gnu::noinline]] int64_t DirectMuxer(MMMediaSample* sample, NullTally& tally)
{
    ConsumeSample(*sample, tally);
    return sample->startTime + sample->duration;
}

[[gnu::noinline]] int64_t DirectTransform(MMMediaSample* sample, NullTally& tally)
{
    return DirectMuxer(sample, tally);
}

} // namespace

DirectRun RunDirectChain(const synth::SynthMedia& media, NullTally& tally)
{
    DirectRun run;
    synth::SampleSchedule schedule(media, 0, MM_TIME_NONE);
    synth::SampleBuffers buffers;
    synth::SampleSlot slot;
    while (schedule.Next(slot))
    {
        MMMediaSample sample = buffers.Fill(media, slot);
        run.lastEnd = DirectTransform(&sample, tally);
        ++run.samples;
    }
    return run;
}

} // namespace qvbench
