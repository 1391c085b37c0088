#pragma once
// The plug-in's only filter: a muxer with one I420 video and one PCM audio input pin that
// feeds what it receives into a RealMedia encoding job writing the output file. One object
// serves every job of the program's run; each job leaves it closed and reset.

#include "pluginkit/MMBaseMuxerFilter.h"

#include <atomic>
#include <memory>
#include <mutex>

class CRMEncoder;
class CRMMuxerVideoInPin;
class CRMMuxerAudioInPin;

class CRMMuxerFilter : public CMMBaseMuxerFilter
{
public:
    // What EncodeVideo and EncodeAudio answer for a sample that came in while the filter was
    // being stopped: dropped, not encoded, and no failure.
    static constexpr int SAMPLE_DROPPED = 1;

    CRMMuxerFilter();

    // Frees the pins, the encoder and the path copies; a running job is finished first.
    int Reset() override;
    int Close() override;
    int Run() override;
    // 0 also when already stopped; MM_E_OTHER when the job did not report its end in time.
    int Stop() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;
    ~CRMMuxerFilter() override;

    int SetOutputFile(const wchar_t* path) override;
    int64_t GetCurrentTime() override;

    // Called by the pins; each runs under the filter's lock.
    int VideoPinConnected(const MMMediaType* type);
    int AudioPinConnected(const MMMediaType* type);
    int EncodeVideo(const MMMediaSample* sample);
    int EncodeAudio(const MMMediaSample* sample);
    int VideoEnded();
    int AudioEnded();
    // Tells the graph that the job failed while streaming, with the system error number
    // behind it (Notify's third argument; 0 when the SDK gave no cause).
    void ReportFailure();
    void ReportFailure(int cause);
    // The same, only when the SDK gave a cause and the job has not reported its failure yet:
    // a pin's thrown text ends the job through its sender, and this adds what the text
    // cannot say.
    void ReportCause();

    CRMMuxerVideoInPin* GetVideoPin() const { return m_videoPin.get(); }

private:
    // Deletes pins and encoder and forgets the per-job state.
    void FreeJob();
    int StreamEnded(bool video);
    // Notes a sample the job took; answers the encoder's result.
    int Encoded(int result, const MMMediaSample* sample);

    // The pins are made and freed on the host's thread that sets up and closes the job while
    // the progress timer reads the current time on another; this lock covers both.
    std::mutex m_pinLock;
    std::unique_ptr<CRMMuxerVideoInPin> m_videoPin;
    std::unique_ptr<CRMMuxerAudioInPin> m_audioPin;
    std::unique_ptr<CRMEncoder> m_encoder;
    int32_t m_videoEnded = 0; // under the lock
    int32_t m_audioEnded = 0; // under the lock
    // Written on the streaming threads, read by the host's progress timer.
    std::atomic<int64_t> m_lastVideoPosition{0};
    std::atomic<int64_t> m_lastAudioPosition{0};
    // The job's failure has gone to the graph: once is enough.
    std::atomic<bool> m_failureReported{false};
    // Whether the job got anything to write; a file without a single picture or sound is no
    // conversion. Under the lock.
    bool m_anyEncoded = false;
};
