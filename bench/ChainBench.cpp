// chain_bench: the per-sample cost of the filter chain. Each iteration runs one whole job of a
// synthetic file through a real graph (source, pass-through transform and null muxer loaded
// from their plug-in libraries, each on its own threads as in a conversion), then pushes the
// same samples through the same work as plain function calls on one thread. Both rates and
// their ratio are reported as counters, measured side by side in the same run.
#include "bench/DirectChain.h"
#include "engine/FilterGraphManager.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <wx/init.h>

namespace qvbench
{
namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts the graph's final reports of a job.
class JobListener final : public IMMGraphListener
{
public:
    void OnStart() override {}
    void OnPause() override {}
    void OnStop() override {}
    void OnError(int code) override { Final(code); }
    void OnComplete() override { Final(0); }

    // The job's result: 0 when it completed, the error code otherwise; -1 after a minute.
    int WaitForFinal()
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; }))
            return -1;
        m_done = false;
        return m_code;
    }

private:
    void Final(int code)
    {
        std::lock_guard guard(m_lock);
        m_code = code;
        m_done = true;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    int m_code = 0;
};

// The three plug-ins, the graph and a folder for the synthetic files, kept for the program's
// life: loading libraries is not what is measured.
class GraphChain
{
public:
    GraphChain()
    {
        // The synthetic plug-ins log every call when this is set; a benchmark must not.
        unsetenv("QV_SYNTH_LOG");
        m_manager.LoadPluginConfig(wxString(QV_SYNTH_PLUGINS_DIR) + "/synth_source");
        m_manager.LoadPluginConfig(wxString(QV_SYNTH_PLUGINS_DIR) + "/synth_transform");
        m_manager.LoadPluginConfig(wxString(QV_BENCH_PLUGINS_DIR) + "/bench_null_muxer");
        for (const auto& entry : m_manager.m_plugins)
        {
            if (entry->m_sourceFilter)
                m_source = entry->m_sourceFilter;
            if (entry->m_transFilter)
                m_transform = entry->m_transFilter;
            if (entry->m_muxerFilter)
                m_muxer = entry->m_muxerFilter;
        }
        m_params.m_converting = 1;
        m_graph.SetListener(&m_listener);
        m_graph.SetParameter(&m_params);
        char pattern[] = "/tmp/qv-chain-bench-XXXXXX";
        if (mkdtemp(pattern))
            m_dir = pattern;
    }
    ~GraphChain()
    {
        if (!m_dir.empty())
        {
            std::error_code ignored;
            fs::remove_all(m_dir, ignored);
        }
        m_manager.UnloadPlugins();
    }

    std::string Problem() const
    {
        if (!m_source || !m_transform || !m_muxer)
            return "plug-ins not found under " QV_SYNTH_PLUGINS_DIR " and " QV_BENCH_PLUGINS_DIR;
        return m_dir.empty() ? "no temporary folder" : "";
    }

    std::string WriteMedia(const std::string& name, const std::string& text)
    {
        const fs::path path = fs::path(m_dir) / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // One conversion job as the converter prepares it; empty when every sample arrived.
    std::string RunJob(const std::string& path, int64_t expectedEnd)
    {
        auto* source = dynamic_cast<IMMSourceFilter*>(m_source);
        auto* transform = dynamic_cast<IMMTransFilter*>(m_transform);
        auto* muxer = dynamic_cast<IMMMuxerFilter*>(m_muxer);
        MediaFileInfo file{};
        file.Reset();
        file.SetSourcePath(wxString::FromUTF8(path).wc_str());
        file.rangeStart = 0;
        file.rangeEnd = MM_TIME_NONE;
        if (source->SetParameter(&m_params) != 0 || source->Open(&file, MM_OPEN_RUN) != 0 ||
            muxer->SetParameter(&m_params) != 0 || muxer->SetOutputFile(L"/dev/null") != 0 ||
            transform->Reset() != 0 || transform->SetParameter(&m_params) != 0)
            return "a filter refused the job";
        m_graph.SetFilters(m_source, m_transform, m_muxer);
        if (m_graph.Connect() != 0)
            return "the chain did not connect";
        if (m_graph.Run() != 0)
            return "the chain did not run";
        const int result = m_listener.WaitForFinal();
        if (result != 0)
            return "the job ended with code " + std::to_string(result);
        if (muxer->GetCurrentTime() != expectedEnd)
            return "the muxer did not receive every sample";
        return "";
    }

private:
    CPluginManager m_manager;
    IMMFilter* m_source = nullptr;
    IMMFilter* m_transform = nullptr;
    IMMFilter* m_muxer = nullptr;
    CParameterManager m_params;
    JobListener m_listener;
    CMMFilterGraphManager m_graph;
    std::string m_dir;
};

GraphChain& Chain()
{
    static GraphChain chain;
    return chain;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Iteration time is the graph job's; the direct loop runs right after it, with the same work.
void ChainVersusDirect(benchmark::State& state, const std::string& name, const std::string& syn)
{
    GraphChain& chain = Chain();
    if (const std::string problem = chain.Problem(); !problem.empty())
    {
        state.SkipWithError(problem.c_str());
        return;
    }
    synth::SynthMedia media;
    if (!synth::ParseSynthMedia(syn, media))
    {
        state.SkipWithError("unreadable media description");
        return;
    }
    const std::string path = chain.WriteMedia(name + ".syn", syn);
    NullTally tally;
    const DirectRun expected = RunDirectChain(media, tally);

    Clock::duration graphTime{};
    Clock::duration directTime{};
    for (auto _ : state)
    {
        const Clock::time_point graphStart = Clock::now();
        const std::string problem = chain.RunJob(path, expected.lastEnd);
        const Clock::time_point graphEnd = Clock::now();
        if (!problem.empty())
        {
            state.SkipWithError(problem.c_str());
            return;
        }
        const DirectRun direct = RunDirectChain(media, tally);
        const Clock::time_point directEnd = Clock::now();
        benchmark::DoNotOptimize(direct);
        graphTime += graphEnd - graphStart;
        directTime += directEnd - graphEnd;
        state.SetIterationTime(Seconds(graphEnd - graphStart));
    }

    const double samples = double(expected.samples) * double(state.iterations());
    const double graphRate = samples / Seconds(graphTime);
    const double directRate = samples / Seconds(directTime);
    state.SetItemsProcessed(int64_t(samples));
    state.counters["samples_per_job"] = double(expected.samples);
    state.counters["graph_samples_per_s"] = graphRate;
    state.counters["direct_samples_per_s"] = directRate;
    state.counters["graph_ns_per_sample"] = 1e9 / graphRate;
    state.counters["direct_ns_per_sample"] = 1e9 / directRate;
    // What the graph adds to each sample: calls through pins, locks, threads, job set-up.
    state.counters["added_ns_per_sample"] = 1e9 / graphRate - 1e9 / directRate;
    // How many times longer a sample takes through the graph than through plain calls.
    state.counters["graph_over_direct"] = directRate / graphRate;
}

} // namespace
} // namespace qvbench

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!wx.IsOk())
        return 1;
    // 4 KiB audio buffers: 20 ms of 16-bit stereo at 51200/s, 2000 per job.
    benchmark::RegisterBenchmark("Chain/Audio4KiB", qvbench::ChainVersusDirect, "audio4k",
                                 std::string("duration_ms=40000\nvideo=none\naudio=51200/2\n"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // 640x360 I420 frames (345600 bytes) at 25/s, 250 per job.
    benchmark::RegisterBenchmark("Chain/VideoI420_640x360", qvbench::ChainVersusDirect, "video",
                                 std::string("duration_ms=10000\nvideo=640x360@25/1\naudio=none\n"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // Both streams interleaved, as a decoder delivers them (44.1 kHz stereo, 3528-byte buffers).
    benchmark::RegisterBenchmark(
        "Chain/VideoAndAudio", qvbench::ChainVersusDirect, "both",
        std::string("duration_ms=10000\nvideo=640x360@25/1\naudio=44100/2\n"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
