#include "bench/DirectChain.h"

#include <vector>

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
    std::vector<uint8_t> video;
    std::vector<uint8_t> audio;
    synth::SampleSlot slot;
    while (schedule.Next(slot))
    {
        std::vector<uint8_t>& data = slot.video ? video : audio;
        if (slot.video)
            synth::FillVideoFrame(data, media, slot.index);
        else
            synth::FillAudioBuffer(data, media, slot.index, slot.bytes);
        MMMediaSample sample{};
        sample.data = data.data();
        sample.size = int32_t(data.size());
        sample.startTime = slot.start;
        sample.position = slot.start;
        sample.duration = slot.duration;
        run.lastEnd = DirectTransform(&sample, tally);
        ++run.samples;
    }
    return run;
}

} // namespace qvbench
