#pragma once
// The transform filter: takes I420 pictures and 16-bit PCM from the source and hands the
// sink what the parameter set asks for (frame size with or without the input's aspect,
// frame rate, sample rate, channels, volume, audio offset, recording duration). It has no
// thread: samples are converted and passed on on the source's streaming thread. It also
// keeps the last picture of a preview for snapshots, and in merge mode carries output times
// on from one file to the next.

#include "engine/interfaces/MMContract.h"
#include "pluginkit/MMBaseFilter.h"
#include "pluginkit/MMBaseOutPin.h"
#include "plugins/media/AudioConverter.h"
#include "plugins/media/VideoConverter.h"
#include "plugins/transform/TransformInPin.h"

#include <atomic>
#include <mutex>
#include <vector>

class CFFTransformFilter final : public CMMBaseTransformFilter, private ITransformInPinHandler
{
public:
    CFFTransformFilter();
    ~CFFTransformFilter() override;

    // IMMFilter; Run, Pause and Stop are the base's, under the filter's lock.
    int ResetJob() override;
    int Close() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;

    // IMMTransFilter
    int SetParameter(IMMAVParameter* params) override;
    int ResetChain() override;
    int BeginSnapshot() override;
    int SaveSnapshot(const wchar_t* path) override;
    int EndSnapshot() override;

private:
    // Running or pausing out of stopped starts the streams from the beginning.
    int OnRun(int from) override;
    int OnPause(int from) override;

    // What the parameter set asks for, read once per job.
    struct Settings
    {
        int width = 0;
        int height = 0;
        bool keepAspect = false;
        uint32_t padColor = 0;
        AVRational frameRate{0, 1};
        int channels = 0;
        int sampleRate = 0;
        int volume = 256;
        int64_t audioOffset = 0;
        int64_t recordDuration = 0; // 0: the whole input
    };

    // ITransformInPinHandler
    int OnCheckMediaType(CTransformInPin* pin, const MMMediaType* type) override;
    int OnConnect(CTransformInPin* pin) override;
    void OnDisconnect(CTransformInPin* pin) override;
    int OnReceive(CTransformInPin* pin, MMMediaSample* sample) override;
    int OnEndOfStream(CTransformInPin* pin) override;
    int OnBeginFlush(CTransformInPin* pin) override;
    int OnEndFlush(CTransformInPin* pin) override;

    int ConnectVideo();
    int ConnectAudio();
    int ReceiveVideo(MMMediaSample* sample);
    int ReceiveAudio(MMMediaSample* sample);
    int EmitAudio(const uint8_t* data, int count, int64_t time);
    int DrainAudio();
    void EndInput(CTransformInPin* pin);
    void FinishInput();
    void ResetStreams();
    void KeepPicture(const uint8_t* picture);
    // cause: the system error number behind the failure, 0 when there is none.
    void NotifyFailure(int cause = 0);
    void CloseLocked();

    // The host's calls are serialised by the filter's lock, never taken on the streaming
    // thread.
    IMMAVParameter* m_params = nullptr;
    Settings m_settings;
    bool m_keepPictures = true; // previews keep the last picture for snapshots

    CTransformInPin m_videoIn{this, this};
    CTransformInPin m_audioIn{this, this};
    CMMBaseOutPin m_videoOut{this};
    CMMBaseOutPin m_audioOut{this};

    // Video path (streaming thread).
    CVideoConverter m_video;
    AVRational m_outRate{25, 1};
    int64_t m_inPeriod = 0;
    int64_t m_nextIndex = -1; // next output picture, -1 until the first input picture
    int64_t m_videoEnd = 0;   // end of the last picture passed on, before the merge offset

    // Audio path (streaming thread).
    CAudioConverter m_audio;
    int m_inBlockAlign = 0;
    int m_outBlockAlign = 0;
    int64_t m_audioBase = MM_TIME_NONE;
    int64_t m_audioProduced = 0;
    int64_t m_audioEnd = 0;

    std::mutex m_endMutex;
    std::atomic<bool> m_videoEnded{false};
    std::atomic<bool> m_audioEnded{false};
    bool m_inputFinished = false;
    // Per stream, whether this file brought pictures or sound and whether any of it went on;
    // each streaming thread sets its own.
    std::atomic<bool> m_videoReceived{false};
    std::atomic<bool> m_videoDelivered{false};
    std::atomic<bool> m_audioReceived{false};
    std::atomic<bool> m_audioDelivered{false};

    // Merge mode: the output of earlier files, which the next one continues.
    int64_t m_timeOffset = 0;
    bool m_keepOutputTypes = false;
    CMediaTypeHolder m_keptVideo;
    CMediaTypeHolder m_keptAudio;

    std::mutex m_pictureMutex;
    std::vector<uint8_t> m_lastPicture;
    bool m_hasPicture = false;
    std::vector<uint8_t> m_snapshot;
    int m_snapshotWidth = 0;
    int m_snapshotHeight = 0;
    bool m_snapshotHeld = false;
};
