// The benchmark's muxer: keeps the muxer's side of the contract (pins created by
// SetOutputFile, completion from its own thread once every input ended) but writes nothing,
// so the chain's own cost per sample is what the benchmark sees. Its current time (the end of
// the last sample) survives Reset and is cleared by the next SetOutputFile, so the benchmark
// can check after a job that every sample arrived.
#include "bench/NullSink.h"
#include "tests/plugins/synthetic/common/SynthFilter.h"

namespace qvbench
{

class NullMuxer final : public synth::SynthSink, public IMMMuxerFilter
{
public:
    NullMuxer() : SynthSink("nullmuxer", MM_FILTER_MUXER) {}

    // IMMMuxerFilter
    int SetOutputFile(const wchar_t* path) override
    {
        if (!path || !*path)
            return -1;
        m_lastEnd.store(-1);
        m_pinsActive.store(true);
        return 0;
    }
    int SetThumbnailFile(const wchar_t* path) override { return path && *path ? 0 : -1; }
    int SetParameter(IMMAVParameter* params) override
    {
        m_params.store(params);
        return 0;
    }
    int64_t GetCurrentTime() override { return m_lastEnd.load(); }

protected:
    int Consume(synth::SynthInPin&, MMMediaSample* sample) override
    {
        ConsumeSample(*sample, m_tally);
        m_lastEnd.store(sample->startTime + sample->duration, std::memory_order_relaxed);
        return 0;
    }

    bool PinsActive() const override { return m_pinsActive.load(); }

    int DoReset() override
    {
        ClearEnded();
        m_params.store(nullptr);
        return 0;
    }

    int DoClose() override
    {
        SynthSink::DoClose();
        m_pinsActive.store(false);
        return 0;
    }

private:
    NullTally m_tally;
    std::atomic<int64_t> m_lastEnd{-1};
    std::atomic<bool> m_pinsActive{false};
};

namespace
{
NullMuxer g_muxer;

class NullMuxerPlugin final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override { return kind == MM_FILTER_MUXER ? &g_muxer : nullptr; }
};
NullMuxerPlugin g_plugin;
} // namespace

} // namespace qvbench

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    if (!info)
        return -1;
    *info = &qvbench::g_plugin;
    return 0;
}
