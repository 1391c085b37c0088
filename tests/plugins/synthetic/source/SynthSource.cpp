// The synthetic decoder: reads a ".syn" description and pushes generated I420 video and PCM
// audio from a streaming thread of its own.
#include "tests/plugins/synthetic/common/SynthFilter.h"
#include "tests/plugins/synthetic/common/SynthLog.h"
#include "tests/plugins/synthetic/common/SynthMedia.h"

#include <chrono>
#include <stdexcept>

namespace synth
{

// Host calls and the one streaming thread share the pause and stop flags, the media, the file
// record and the thread handle under m_lock; m_wake wakes the thread on run and on stop, while a
// pause is only seen before the next sample.
class SynthSource final : public SynthFilter, public IMMSourceFilter
{
public:
    SynthSource()
        : SynthFilter("source", MM_FILTER_SOURCE), m_videoOut(*this, MM_MAJOR_VIDEO, "out0"),
          m_audioOut(*this, MM_MAJOR_AUDIO, "out1")
    {
        m_info.Reset();
    }
    // Joining here keeps the streaming thread from outliving the pins and the lock it uses.
    ~SynthSource() override { StopStreaming(); }

    // IMMSourceFilter
    int SetParameter(IMMAVParameter* params) override
    {
        Log(LogName(), "SetParameter");
        m_params.store(params);
        return 0;
    }

    int Open(MediaFileInfo* file, int mode) override
    {
        const std::string path = file ? ToUtf8(file->srcPath) : std::string();
        Log(LogName(), "Open", mode, path);
        if (!file)
            return -1;
        SynthMedia media;
        if (!LoadSynthMedia(path, media))
            return -1;
        // A probe only describes the file into the caller's record; it leaves any running stream,
        // m_media and the pins alone.
        if (mode == MM_OPEN_PROBE)
        {
            if (media.fail == FailMode::Probe)
                return -1;
            DescribeSynthMedia(media, *file);
            return 0;
        }
        // Any other mode is refused, and FailMode::Open fails only here: a probe of the same file
        // succeeds.
        if (mode != MM_OPEN_RUN || media.fail == FailMode::Open)
            return -1;
        // Stopped before the lock is taken, since StopStreaming locks m_lock itself and joins a
        // thread that needs m_lock to finish.
        StopStreaming();
        std::lock_guard guard(m_lock);
        m_media = media;
        // The source keeps its own record: the host's range, this file's description.
        m_info = *file;
        const int64_t start = file->rangeStart;
        const int64_t end = file->rangeEnd;
        DescribeSynthMedia(media, m_info);
        // Putting the saved range back keeps it the host's, whatever DescribeSynthMedia wrote into
        // m_info.
        m_info.rangeStart = start;
        m_info.rangeEnd = end;
        const MMMediaType videoType = MakeVideoType(media, m_videoFormat);
        const MMMediaType audioType = MakeAudioType(media, m_audioFormat);
        m_videoOut.SetOfferedType(media.hasVideo ? &videoType : nullptr);
        m_audioOut.SetOfferedType(media.hasAudio ? &audioType : nullptr);
        m_open = true;
        return 0;
    }

    // The caller gets the filter's own record, not a copy; when no file is open it gets null and
    // -1.
    int GetMediaFileInfo(MediaFileInfo** file) override
    {
        Log(LogName(), "GetMediaFileInfo");
        if (!file)
            return -1;
        std::lock_guard guard(m_lock);
        *file = m_open ? &m_info : nullptr;
        return m_open ? 0 : -1;
    }

protected:
    // Leaves m_open and the offered types as they are; DoClose clears those.
    int DoReset() override
    {
        StopStreaming();
        std::lock_guard guard(m_lock);
        m_params.store(nullptr);
        m_media = SynthMedia{};
        m_info.Reset();
        return 0;
    }

    int DoClose() override
    {
        ChangeState(MM_STATE_STOPPED);
        std::lock_guard guard(m_lock);
        m_videoOut.Drop();
        m_audioOut.Drop();
        m_videoOut.SetOfferedType(nullptr);
        m_audioOut.SetOfferedType(nullptr);
        m_open = false;
        return 0;
    }

    int OnRun(int) override
    {
        std::lock_guard guard(m_lock);
        if (!m_open)
            return -1;
        if (m_media.fail == FailMode::Run)
            return m_media.runCode;
        if (m_media.fail == FailMode::Throw)
            throw std::runtime_error("synthetic source refused to run");
        m_paused = false;
        // A thread that has finished its stream is still joinable, so a second run without a stop
        // starts nothing; after a pause the waiting thread just resumes on the notify below.
        if (!m_thread.joinable())
        {
            m_stopRequested = false;
            // std::thread copies its arguments, so the thread streams its own media and range,
            // untouched by a later Open; m_stopRequested was cleared just before because
            // StopStreaming leaves it set.
            m_thread = std::thread(&SynthSource::StreamBody, this, m_media, m_info.rangeStart,
                                   m_info.rangeEnd);
        }
        m_wake.notify_all();
        return 0;
    }

    // Pausing holds the streaming thread, and starts none.
    int OnPause(int) override
    {
        std::lock_guard guard(m_lock);
        m_paused = true;
        return 0;
    }

    int OnStop(int) override
    {
        StopStreaming();
        return 0;
    }

    std::vector<IMMPin*> Pins() override
    {
        std::lock_guard guard(m_lock);
        std::vector<IMMPin*> pins;
        if (m_open && m_media.hasVideo)
            pins.push_back(&m_videoOut);
        if (m_open && m_media.hasAudio)
            pins.push_back(&m_audioOut);
        return pins;
    }

private:
    // The handle is moved out under the lock and joined outside it, since the thread waits on
    // m_lock; with no thread the moved-out handle is not joinable, so a repeated call does
    // nothing.
    void StopStreaming()
    {
        std::thread thread;
        {
            std::lock_guard guard(m_lock);
            m_stopRequested = true;
            m_wake.notify_all();
            thread = std::move(m_thread);
        }
        if (thread.joinable())
            thread.join();
    }

    // Waits while paused; false once a stop was asked for.
    bool WaitWhilePaused()
    {
        std::unique_lock lock(m_lock);
        // If a stop and an unpause are both pending, the stop wins.
        m_wake.wait(lock, [this] { return m_stopRequested || !m_paused; });
        return !m_stopRequested;
    }

    // False when a stop came before the time was up.
    bool Pace(int64_t microseconds)
    {
        std::unique_lock lock(m_lock);
        // wait_for with a predicate returns true for a stop and false on timeout, hence the
        // negation; with paceUs 40000 each video frame is followed by a 40 ms wait that a stop
        // cuts short.
        return !m_wake.wait_for(lock, std::chrono::microseconds(microseconds),
                                [this] { return m_stopRequested; });
    }

    void WaitForStop()
    {
        std::unique_lock lock(m_lock);
        // Block mode sends no end of stream and sits here until StopStreaming asks it to stop.
        m_wake.wait(lock, [this] { return m_stopRequested; });
    }

    void StreamBody(SynthMedia media, int64_t rangeStart, int64_t rangeEnd)
    {
        try
        {
            Stream(media, rangeStart, rangeEnd);
        }
        catch (...)
        {
            // Nothing may leave a streaming thread; the graph hears of the failure instead.
            NotifyGraph(MM_NOTIFY_STREAM_ERROR);
        }
    }

    void Stream(const SynthMedia& media, int64_t rangeStart, int64_t rangeEnd)
    {
        SampleSchedule schedule(media, rangeStart, rangeEnd);
        // For a range of 0 to 10,000,000 this is 5,000,000; with FailMode::Stream the first slot
        // starting there or later becomes a stream error instead of a delivery.
        const int64_t half =
            schedule.RangeStart() + (schedule.RangeEnd() - schedule.RangeStart()) / 2;
        SampleBuffers buffers;
        SampleSlot slot;
        while (schedule.Next(slot))
        {
            // A stop returns here without any end of stream.
            if (!WaitWhilePaused())
                return;
            if (media.fail == FailMode::Stream && slot.start >= half)
            {
                NotifyGraph(MM_NOTIFY_STREAM_ERROR);
                return;
            }
            MMMediaSample sample = buffers.Fill(media, slot);
            SynthOutPin& pin = slot.video ? m_videoOut : m_audioOut;
            try
            {
                // A refusal downstream has been reported by whoever refused.
                if (pin.Deliver(&sample) < 0)
                    return;
            }
            catch (const wchar_t*)
            {
                NotifyGraph(MM_NOTIFY_STREAM_ERROR);
                return;
            }
            // Only video is paced; audio samples go out back to back.
            if (slot.video && media.paceUs > 0 && !Pace(media.paceUs))
                return;
        }
        // A FailMode::Stream job whose slots never reach the midpoint, such as an empty schedule,
        // still ends in an error rather than an end of stream.
        if (media.fail == FailMode::Stream)
        {
            NotifyGraph(MM_NOTIFY_STREAM_ERROR);
            return;
        }
        if (media.block)
        {
            WaitForStop();
            return;
        }
        // End of stream goes to both pins whether or not the file has that stream.
        m_videoOut.DeliverEndOfStream();
        m_audioOut.DeliverEndOfStream();
    }

    SynthOutPin m_videoOut;
    SynthOutPin m_audioOut;
    MMBitmapInfoHeader m_videoFormat{};
    MMWaveFormat m_audioFormat{};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    bool m_paused = false;
    std::thread m_thread;
    SynthMedia m_media;
    MediaFileInfo m_info;
    bool m_open = false;
};

namespace
{
// Globals in one file are constructed in the order they are defined, so g_source exists before
// g_plugin is built around it.
SynthSource g_source;
SynthPlugin g_plugin(g_source);
} // namespace

} // namespace synth

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    return synth::g_plugin.Init(info);
}
