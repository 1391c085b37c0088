// The synthetic muxer: writes one line per received sample to its output file and reports
// completion from a thread of its own once every connected input has ended.
#include "tests/plugins/synthetic/common/SynthFilter.h"
#include "tests/plugins/synthetic/common/SynthLog.h"
#include "tests/plugins/synthetic/common/SynthMedia.h"

#include <cstdio>
#include <memory>

namespace synth
{

class SynthMuxer final : public SynthSink, public IMMMuxerFilter
{
public:
    SynthMuxer() : SynthSink("muxer", MM_FILTER_MUXER) {}
    ~SynthMuxer() override
    {
        // Destruction first stops the notifier, then writes the END line of any output file still
        // open.
        StopNotifier();
        Finalise();
    }

    // IMMMuxerFilter
    int SetOutputFile(const wchar_t* path) override
    {
        const std::string file = ToUtf8(path);
        Log(LogName(), "SetOutputFile", file);
        // A "setoutput" control or an empty path fails before the current file is touched.
        if (ReadControl(m_params.load(), L"synth_muxer_fail").action == "setoutput" || file.empty())
            return -1;
        // Any earlier output is closed with its END line first, so a muxer kept across files
        // writes one complete file per SetOutputFile.
        Finalise();
        FilePtr out(std::fopen(file.c_str(), "wb"), &std::fclose);
        // If opening or writing the header fails, the earlier file is already finalised and m_file
        // stays null, so Consume then drops samples.
        if (!out || std::fputs("QVSYN 1\n", out.get()) < 0)
            return -1;
        {
            std::lock_guard guard(m_fileLock);
            m_file = std::move(out);
            // The counters are reset under the same lock that Consume takes to write and count.
            m_videoCount = m_audioCount = 0;
        }
        m_lastEnd.store(-1);
        m_pinsActive.store(true);
        return 0;
    }

    int SetThumbnailFile(const wchar_t* path) override
    {
        const std::string file = ToUtf8(path);
        Log(LogName(), "SetThumbnailFile", file);
        if (ReadControl(m_params.load(), L"synth_muxer_fail").action == "thumb" || file.empty())
            return -1;
        FilePtr out(std::fopen(file.c_str(), "wb"), &std::fclose);
        if (!out || std::fputs("QVSYN THUMB\n", out.get()) < 0)
            return -1;
        // The thumbnail holds only its header line; the file closes when out leaves scope, and the
        // result depends on the flush.
        return std::fflush(out.get()) == 0 ? 0 : -1;
    }

    int SetParameter(IMMAVParameter* params) override
    {
        Log(LogName(), "SetParameter");
        // The parameter set is stored as a pointer, read later by CheckStart and
        // RefusesConnection, and cleared by DoReset.
        m_params.store(params);
        return ReadControl(params, L"synth_muxer_fail").action == "setparam" ? -1 : 0;
    }

    int64_t GetCurrentTime() override
    {
        Log(LogName(), "GetCurrentTime");
        return m_lastEnd.load();
    }

    bool RefusesConnection(const SynthInPin& pin) override
    {
        const std::string refused = ReadControl(m_params.load(), L"synth_muxer_refuse").action;
        // For example, synth_muxer_refuse "video" turns away only the video input.
        return refused == (pin.MajorType() == MM_MAJOR_VIDEO ? "video" : "audio");
    }

protected:
    int Consume(SynthInPin& pin, MMMediaSample* sample) override
    {
        // Set by CheckStart for a "receive" control; the wide-string exception is the muxer text
        // that the header says Deliver may throw.
        if (m_refuseSamples.load())
            throw L"synthetic muxer refused the sample";
        const bool video = pin.MajorType() == MM_MAJOR_VIDEO;
        // The checksum is computed before taking the lock; an empty sample gets 0.
        const uint32_t sum =
            sample->data && sample->size > 0 ? Checksum(sample->data, size_t(sample->size)) : 0;
        std::lock_guard guard(m_fileLock);
        if (!m_file)
            return 0;
        // A video sample starting at 0 with duration 40 and 115200 bytes is written as "V 0 40
        // 115200" followed by the checksum in eight hex digits.
        std::fprintf(m_file.get(), "%c %lld %lld %d %08x\n", video ? 'V' : 'A',
                     static_cast<long long>(sample->startTime),
                     static_cast<long long>(sample->duration), sample->size, sum);
        ++(video ? m_videoCount : m_audioCount);
        // This is the end of the last sample written, not the largest end seen; GetCurrentTime and
        // the END line report it.
        m_lastEnd.store(sample->startTime + sample->duration);
        return 0;
    }

    bool PinsActive() const override { return m_pinsActive.load(); }

    int DoReset() override
    {
        // A reset keeps any open file and m_pinsActive, clearing only the per-run state.
        ClearEnded();
        m_params.store(nullptr);
        m_lastEnd.store(-1);
        m_refuseSamples.store(false);
        std::lock_guard guard(m_fileLock);
        m_videoCount = m_audioCount = 0;
        return 0;
    }

    int DoClose() override
    {
        SynthSink::DoClose();
        Finalise();
        m_pinsActive.store(false);
        return 0;
    }

    int CheckStart(int state) override
    {
        // Only the move to running is checked.
        if (state != MM_STATE_RUNNING)
            return 0;
        const Control control = ReadControl(m_params.load(), L"synth_muxer_fail");
        // "run:<code>" with a non-zero code fails the start with that code; "run" or "run:0" has
        // no effect.
        if (control.action == "run" && control.code != 0)
            return control.code;
        // Re-evaluated on every start, so a later run without "receive" accepts samples again.
        m_refuseSamples.store(control.action == "receive");
        return 0;
    }

private:
    using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

    // Writes "END <video count> <audio count> <last end>" and closes the file; with no file open
    // it does nothing, so the destructor, DoClose and SetOutputFile can all call it.
    void Finalise()
    {
        std::lock_guard guard(m_fileLock);
        if (!m_file)
            return;
        std::fprintf(m_file.get(), "END %lld %lld %lld\n", static_cast<long long>(m_videoCount),
                     static_cast<long long>(m_audioCount),
                     static_cast<long long>(m_lastEnd.load()));
        m_file.reset();
    }

    std::mutex m_fileLock;
    FilePtr m_file{nullptr, &std::fclose};
    int64_t m_videoCount = 0;
    int64_t m_audioCount = 0;
    std::atomic<int64_t> m_lastEnd{-1};
    std::atomic<bool> m_pinsActive{false};
    std::atomic<bool> m_refuseSamples{false};
};

namespace
{
// One muxer instance per plug-in, exposed to the host through g_plugin and the exported Init.
SynthMuxer g_muxer;
SynthPlugin g_plugin(g_muxer);
} // namespace

} // namespace synth

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    return synth::g_plugin.Init(info);
}
