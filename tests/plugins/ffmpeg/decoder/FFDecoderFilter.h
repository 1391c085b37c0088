#pragma once
// The source filter: probes media files, and for a run demuxes and decodes the chosen video
// and audio streams (a frame reader's thread decoding a few frames ahead) and pushes packed
// I420 pictures and interleaved 16-bit PCM downstream on its streaming thread, from the range
// start to the range end. Sample times are
// microseconds from the range start; Seek positions are on the same scale.

#include "engine/MutexClass.h"
#include "engine/interfaces/MMContract.h"
#include "tests/plugins/ffmpeg/common/FFUtil.h"
#include "tests/plugins/ffmpeg/common/OutputPin.h"
#include "tests/plugins/ffmpeg/common/PackedScaler.h"
#include "tests/plugins/ffmpeg/decoder/FrameReader.h"
#include "tests/plugins/ffmpeg/decoder/MediaInput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CFFDecoderFilter final : public IMMFilter, public IMMSourceFilter, public IMMSeek
{
public:
    CFFDecoderFilter();
    ~CFFDecoderFilter();
    CFFDecoderFilter(const CFFDecoderFilter&) = delete;
    CFFDecoderFilter& operator=(const CFFDecoderFilter&) = delete;

    // IMMFilter
    int SetGraph(IMMGraphManager* graph) override;
    int GetState() override;
    int Reset() override;
    int Close() override;
    int Run() override;
    int Pause() override;
    int Stop() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;
    int GetGraph(IMMGraphManager** graph) override;

    // IMMSourceFilter
    int SetParameter(IMMAVParameter* params) override;
    int Open(MediaFileInfo* file, int mode) override;
    int GetMediaFileInfo(MediaFileInfo** file) override;

    // IMMSeek
    int Seek(int64_t position) override;

private:
    struct Stream
    {
        int index = -1;
        AVStream* stream = nullptr;
        CodecContextPtr codec;
        COutputPin* pin = nullptr;
        bool done = false; // past the range end, or the receiver wants no more
    };

    enum class Flow
    {
        Continue,
        Stop,   // stop requested or downstream refused: end quietly
        Failed, // reported with Notify(-100)
    };

    int OpenForRun(MediaFileInfo* file);
    // Leaves the system's reason for a failed open in the file's error text.
    static void LeaveCause(MediaFileInfo* file, const CMediaInput& input);
    int StopLocked();
    void CloseLocked();
    int OpenDecoder(Stream& stream, int index, int failureCode);
    void CloseFile();
    void StartThread();
    void JoinThread();
    void StreamMain();
    Flow StreamBody();
    Flow SeekTo(int64_t position);
    bool StartReader();
    Flow HandleFrame(CFrameReader::Item& item);
    Flow HandleVideoFrame(AVFrame* frame);
    Flow HandleAudioFrame(AVFrame* frame);
    Flow Push(Stream& stream, MMMediaSample& sample);
    bool WaitWhilePaused();
    int64_t RelativeTime(const Stream& stream, int64_t timestamp) const;
    // The input ended well before the length its container records: a truncated file, which
    // must fail rather than pass for a whole one.
    bool EndedEarly() const;
    void NotifyFailure();

    CMutexClass m_control; // serialises the host's calls; the streaming thread never takes it
    std::atomic<IMMGraphManager*> m_graph{nullptr};
    std::atomic<int> m_state{MM_STATE_STOPPED};
    IMMAVParameter* m_params = nullptr;

    MediaFileInfo m_info;
    bool m_open = false;
    CMediaInput m_input;
    Stream m_video;
    Stream m_audio;
    COutputPin m_videoPin{this};
    COutputPin m_audioPin{this};
    std::vector<COutputPin*> m_pins;

    std::thread m_thread;
    std::atomic<bool> m_threadDone{true};
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_paused = false; // guarded by m_gateMutex
    std::atomic<int64_t> m_pendingSeek{MM_TIME_NONE};
    bool m_needsSeek = false;   // the file was read before: a new run starts with a seek
    bool m_seekAtStart = false; // handed to the streaming thread when it starts
    // A file probed while a run streams is followed by the probe's Close and Reset; they
    // must not end the run.
    int m_probeCloses = 0;

    // Streaming thread only.
    CFrameReader m_reader;
    int64_t m_startOffset = 0;
    int64_t m_rangeLength = MM_TIME_NONE; // microseconds, MM_TIME_NONE: to the end
    int64_t m_skipUntil = 0;
    int64_t m_videoPeriod = 40000;
    int64_t m_lastVideoTime = MM_TIME_NONE;
    int64_t m_lastAudioEnd = MM_TIME_NONE;
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_outChannels = 0;
    int m_outRate = 0;
    std::vector<uint8_t> m_videoBuffer;
    std::vector<uint8_t> m_audioBuffer;
    SwsContextPtr m_sws;
    CPackedScaler m_scaler;
    int m_swsWidth = 0, m_swsHeight = 0, m_swsFormat = -1;
    SwrContextPtr m_swr;
    AVChannelLayout m_swrLayout{};
    int m_swrRate = 0, m_swrFormat = -1;
};
