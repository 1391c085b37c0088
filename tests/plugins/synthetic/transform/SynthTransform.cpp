// The synthetic transform: passes every sample through unchanged. At the end of its input it
// asks the graph, while merging, whether the muxer is kept for the next file.
#include "tests/plugins/synthetic/common/SynthFilter.h"
#include "tests/plugins/synthetic/common/SynthLog.h"
#include "tests/plugins/synthetic/common/SynthMedia.h"

#include <cstdio>
#include <memory>

namespace synth
{

// The kit's transform role keeps IMMFilter's Reset and IMMTransFilter's apart.
class SynthTransform final : public SynthFilter, public CMMTransformRole
{
public:
    SynthTransform()
        : SynthFilter("transform", MM_FILTER_TRANSFORM), m_videoIn(*this, MM_MAJOR_VIDEO, "in0"),
          m_audioIn(*this, MM_MAJOR_AUDIO, "in1"), m_videoOut(*this, MM_MAJOR_VIDEO, "out0"),
          m_audioOut(*this, MM_MAJOR_AUDIO, "out1")
    {
    }

    // IMMTransFilter
    int SetParameter(IMMAVParameter* params) override
    {
        Log(LogName(), "SetParameter");
        m_params.store(params);
        // The parameters are kept even when a "setparam" control makes this return -1.
        return ReadControl(params, L"synth_transform_fail").action == "setparam" ? -1 : 0;
    }

    int BeginSnapshot() override
    {
        Log(LogName(), "BeginSnapshot");
        std::lock_guard guard(m_lock);
        // The last frame is copied so frames arriving afterwards do not change what SaveSnapshot
        // writes.
        m_held = m_lastFrame;
        return 0;
    }

    int SaveSnapshot(const wchar_t* path) override
    {
        const std::string file = ToUtf8(path);
        Log(LogName(), "SaveSnapshot", file);
        Snapshot held;
        {
            std::lock_guard guard(m_lock);
            held = m_held;
        }
        // Fails when no frame was held by BeginSnapshot or the path is empty; the unique_ptr
        // closes the file on every return.
        if (!held.valid || file.empty())
            return -1;
        std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
        if (!out)
            return -1;
        // One text line; a 640 by 480 frame starting at 400000 gives "QVSNAP 640 480 400000".
        std::fprintf(out.get(), "QVSNAP %d %d %lld\n", held.width, held.height,
                     static_cast<long long>(held.start));
        // Only the flush decides the result; the close's result is not checked.
        return std::fflush(out.get()) == 0 ? 0 : -1;
    }

    int EndSnapshot() override
    {
        Log(LogName(), "EndSnapshot");
        std::lock_guard guard(m_lock);
        m_held = Snapshot{};
        return 0;
    }

    // SynthPinHost
    void OnConnected(SynthInPin& pin) override
    {
        // What comes in goes out unchanged, so the output offers the input's type.
        const CMediaTypeHolder type = pin.AgreedType();
        (&pin == &m_videoIn ? m_videoOut : m_audioOut).SetOfferedType(type.Get());
        // The agreed video format is read as a bitmap header to get the frame size that snapshots
        // record.
        std::lock_guard guard(m_lock);
        if (&pin == &m_videoIn)
        {
            const auto* header = static_cast<const MMBitmapInfoHeader*>(type.Get()->format);
            m_videoWidth = header->width;
            m_videoHeight = header->height;
        }
        (&pin == &m_videoIn ? m_videoEnded : m_audioEnded) = false;
        // Clearing this pin's end flag and m_endHandled lets a reconnected job reach its end
        // again.
        m_endHandled = false;
    }

    int OnReceive(SynthInPin& pin, MMMediaSample* sample) override
    {
        const bool video = &pin == &m_videoIn;
        {
            std::lock_guard guard(m_lock);
            // Once the job has failed, every later sample is refused without being delivered.
            if (m_failed)
                return MM_E_STREAMING;
            // The frame counts as the last one before delivery, so a frame the muxer refuses can
            // still be snapshotted.
            if (video)
                m_lastFrame = Snapshot{true, m_videoWidth, m_videoHeight, sample->startTime};
        }
        try
        {
            // A negative return is passed back as it is; only a throw marks the job failed.
            return (video ? m_videoOut : m_audioOut).Deliver(sample);
        }
        catch (...)
        {
            // The muxer's refusal (a thrown text) ends this job as a streaming failure.
        }
        {
            std::lock_guard guard(m_lock);
            // Checked again so only the first sample to fail notifies the graph, and that notify
            // happens outside the lock.
            if (m_failed)
                return MM_E_STREAMING;
            m_failed = true;
        }
        NotifyGraph(MM_NOTIFY_STREAM_ERROR);
        return MM_E_STREAMING;
    }

    int OnEndOfStream(SynthInPin& pin) override
    {
        const bool videoConnected = m_videoIn.Connected();
        const bool audioConnected = m_audioIn.Connected();
        {
            std::lock_guard guard(m_lock);
            (&pin == &m_videoIn ? m_videoEnded : m_audioEnded) = true;
            // With only video connected, the video end alone completes the job; m_endHandled makes
            // the rest run once per job.
            const bool all = (!videoConnected || m_videoEnded) && (!audioConnected || m_audioEnded);
            if (!all || m_endHandled || m_failed)
                return 0;
            m_endHandled = true;
        }
        IMMAVParameter* params = m_params.load();
        // When merging and the graph answers MM_NOTIFY_ANSWER_MERGE, no end of stream goes
        // downstream, so the muxer stays open for the next file.
        if (params && params->GetMerge() != 0 &&
            NotifyGraph(MM_NOTIFY_COMPLETE) == MM_NOTIFY_ANSWER_MERGE)
            return 0;
        m_videoOut.DeliverEndOfStream();
        m_audioOut.DeliverEndOfStream();
        return 0;
    }

protected:
    // The IMMTransFilter reset forgets the job but keeps the parameters and connections; DoReset
    // also drops the parameters.
    int ResetChain() override
    {
        Log(LogName(), "TransReset");
        ForgetJob();
        return 0;
    }

    int DoReset() override
    {
        ForgetJob();
        m_params.store(nullptr);
        return 0;
    }

    int DoClose() override
    {
        ChangeState(MM_STATE_STOPPED);
        m_videoIn.Drop();
        m_audioIn.Drop();
        m_videoOut.Drop();
        m_audioOut.Drop();
        m_videoOut.SetOfferedType(nullptr);
        m_audioOut.SetOfferedType(nullptr);
        ForgetJob();
        return 0;
    }

    int OnRun(int) override
    {
        // A "run" control fails the run with its own code; any other action, or none, runs.
        const Control control = ReadControl(m_params.load(), L"synth_transform_fail");
        return control.action == "run" ? control.code : 0;
    }

    std::vector<IMMPin*> Pins() override
    {
        // All four pins are listed, connected or not.
        return {&m_videoIn, &m_audioIn, &m_videoOut, &m_audioOut};
    }

private:
    struct Snapshot
    {
        // False means no frame has been seen since the job began, or the held snapshot was
        // released.
        bool valid = false;
        int32_t width = 0;
        int32_t height = 0;
        int64_t start = 0;
    };

    void ForgetJob()
    {
        std::lock_guard guard(m_lock);
        // Clears the end and failure flags so a new job streams and ends afresh; the frame size
        // stays until the next video connect.
        m_videoEnded = m_audioEnded = m_endHandled = m_failed = false;
        m_lastFrame = m_held = Snapshot{};
    }

    SynthInPin m_videoIn;
    SynthInPin m_audioIn;
    SynthOutPin m_videoOut;
    SynthOutPin m_audioOut;
    std::mutex m_lock;
    bool m_videoEnded = false;
    bool m_audioEnded = false;
    bool m_endHandled = false;
    bool m_failed = false;
    int32_t m_videoWidth = 0;
    int32_t m_videoHeight = 0;
    Snapshot m_lastFrame;
    Snapshot m_held;
};

namespace
{
// As in the source, g_transform is constructed before g_plugin.
SynthTransform g_transform;
SynthPlugin g_plugin(g_transform);
} // namespace

} // namespace synth

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    return synth::g_plugin.Init(info);
}
