#pragma once
// Drives one RealMedia encoding job of the encoding SDK for the muxer filter: loads the SDK
// from the plug-in's tools folder, builds the job from the parameter set, configures the SDK's
// input pins from the agreed media types, hands over the samples and waits for the job's end.
// Every wait has a time limit, so a job that never reports cannot hang the program.

#include "encsession/EncSdk.h"
#include "engine/interfaces/MMContract.h"
#include "realmedia_plugin/EncRef.h"
#include "realmedia_plugin/RMEventSink.h"
#include "realmedia_plugin/StereoDownmix.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class CRMEncoder
{
public:
    static constexpr size_t ACCESS_PATH_BLOCK_SIZE = 2048;
    static constexpr std::chrono::milliseconds DEFAULT_START_LIMIT{10000};
    static constexpr std::chrono::milliseconds DEFAULT_DONE_LIMIT{30000};

    CRMEncoder();
    CRMEncoder(const CRMEncoder&) = delete;
    CRMEncoder& operator=(const CRMEncoder&) = delete;

    // The steps of Setup, in this order; each answers the first failing SDK result.
    virtual HRESULT LoadSdk();
    virtual HRESULT CreateJob();
    virtual HRESULT SetupInput();
    virtual HRESULT SetupOutput(const char* path);
    virtual HRESULT SetupMediaProfile();
    virtual HRESULT SetupAudience();
    virtual HRESULT SetupMetadata();
    // Releases every SDK object, then unloads the SDK.
    virtual void Shutdown();
    virtual HRESULT AddVideoStream(IEncAudience* audience);
    virtual HRESULT AddAudioStream(IEncAudience* audience);
    virtual ~CRMEncoder();

    // Not owned; given before Setup.
    void SetParameters(IMMAVParameter* params) { m_params = params; }
    // Builds the whole job for the output path (UTF-8). 0 or -1.
    int Setup(const char* path);
    // 0 or -1; called under the filter's lock when a pin connects.
    int ConfigureVideoPin(const MMMediaType* type);
    int ConfigureAudioPin(const MMMediaType* type);
    // 0 or an engine code (MMErrorCode).
    int StartEncoding();
    // A null sample marks the end of that stream. 0 or -1.
    int EncodeVideoSample(const MMMediaSample* sample);
    int EncodeAudioSample(const MMMediaSample* sample);
    // Waits for the job's end and releases the event sink and the sample allocator: 0, or
    // MM_E_OTHER when the job did not report its end in time (it is then given up and
    // released, which finalises its file) or reported that finishing its file failed.
    int WaitForCompletion();
    bool IsStarted() const { return m_started; }

    // The first failure of the job once it was asked to start (its start, a sample, an end of
    // stream, or what it reported with its events); S_OK when none.
    HRESULT Failure() const;
    // The system error number behind that failure (a full disk, a folder without write
    // permission), 0 when the SDK gave no such cause.
    int FailureCause() const { return ErrnoFromEncResult(Failure()); }

    // The engine code of a failed start.
    static int EngineCodeFromHResult(HRESULT hr);
    // How long StartEncoding waits for "started" and WaitForCompletion for "done".
    static void SetWaitLimits(std::chrono::milliseconds started, std::chrono::milliseconds done);
    // The folder that holds tools/encsession.so, with a trailing '/'; empty (the default)
    // means the plug-in's own folder.
    static void SetSdkFolder(const std::string& folder);

private:
    int EncodeSample(IEncInputPin* pin, const MMMediaSample* sample, bool video, int64_t& endTime,
                     bool& endDelivered);
    // Keeps the first failing result; answers MM_E_FAIL.
    int Failed(HRESULT hr);
    HRESULT WriteAccessPathBlock(const std::string& folder);
    HRESULT EnableSdkPin(const char* name, CEncRef<IEncUnknown>& pinObject,
                         CEncRef<IEncInputPin>& pin);
    void Unsubscribe();
    void ReleaseJob();

    IMMAVParameter* m_params = nullptr; // not owned
    int64_t m_videoEndTime = 0;
    int64_t m_audioEndTime = 0;
    CEncRef<IEncJobFactory> m_factory;
    CEncRef<IEncJob> m_job;
    CEncRef<CRMEventSink> m_sink;
    CEncRef<IEncInputPin> m_audioPin;
    CEncRef<IEncInputPin> m_videoPin;
    CEncRef<IEncSampleAllocator> m_allocator;
    // Stays unchanged in the object while the SDK is loaded: the SDK may keep pointing at it.
    char m_accessPath[ACCESS_PATH_BLOCK_SIZE];
    void* m_library = nullptr;

    // Held while the objects that samples use are used or released: the end-of-stream
    // samples of a stop and of a pin's end of stream may come on different threads.
    std::mutex m_objectsMutex;
    bool m_subscribed = false;
    bool m_started = false;
    // What a sample must hold: one I420 frame, or whole frames of 16-bit samples.
    int64_t m_videoFrameBytes = 0;
    int64_t m_audioFrameBytes = 0;
    // Sound of more than two channels goes to the SDK as stereo; null for mono and stereo.
    std::unique_ptr<CStereoDownmix> m_downmix;
    // Whether the SDK took the end of each stream; without it the job cannot finish.
    bool m_videoEndDelivered = false;
    bool m_audioEndDelivered = false;
    std::atomic<HRESULT> m_failure{S_OK};
    // The sink's failure, kept when the sink is released.
    std::atomic<HRESULT> m_sinkFailure{S_OK};
};
