#pragma once
// The source filter: probes media files, and for a run opens the chosen video and audio
// streams, offers packed I420 pictures and interleaved 16-bit PCM on its output pins and has
// its streamer push them downstream, from the range start to the range end. Sample times are
// microseconds from the range start; Seek positions are on the same scale. The host's calls
// are serialised by the filter's lock, which the streaming thread never takes.

#include "pluginkit/MMBaseFilter.h"
#include "pluginkit/MMBaseOutPin.h"
#include "plugins/decoder/DecodedStream.h"
#include "plugins/decoder/DecoderStreamer.h"
#include "plugins/decoder/MediaInput.h"

#include <vector>

class CFFDecoderFilter final : public CMMBaseFilter, public IMMSourceFilter, public IMMSeek
{
public:
    CFFDecoderFilter();
    ~CFFDecoderFilter() override;

    // IMMFilter; Run, Pause and Stop are the base's, under the filter's lock.
    int Reset() override;
    int Close() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;

    // IMMSourceFilter
    int SetParameter(IMMAVParameter* params) override;
    int Open(MediaFileInfo* file, int mode) override;
    int GetMediaFileInfo(MediaFileInfo** file) override;

    // IMMSeek
    int Seek(int64_t position) override;

private:
    // Only an open file runs or pauses; leaving stopped starts the streaming thread.
    int OnRun(int from) override;
    int OnPause(int from) override;
    int OnStop(int from) override;

    int OpenForRun(MediaFileInfo* file);
    // Leaves the system's reason for a failed open in the file's error text.
    static void LeaveCause(MediaFileInfo* file, const CMediaInput& input);
    int OpenDecoder(CDecodedStream& stream, int index, int failureCode);
    // Starts streaming from stopped; MM_E_STREAMING when the thread cannot start.
    int StartStreaming();
    // From running or paused to the other, or out of stopped.
    int Start(int from, bool paused);
    void CloseLocked();
    void CloseFile();
    // cause: the system error number behind the failure, 0 when there is none.
    void NotifyFailure(int cause);

    IMMAVParameter* m_params = nullptr;
    MediaFileInfo m_info;
    bool m_open = false;
    CMediaInput m_input;
    CDecodedStream m_video;
    CDecodedStream m_audio;
    CMMBaseOutPin m_videoPin{this};
    CMMBaseOutPin m_audioPin{this};
    std::vector<CMMBaseOutPin*> m_pins;
    CDecoderStreamer m_streamer;
    // A file probed while a run streams is followed by the probe's Close and Reset; they
    // must not end the run.
    int m_probeCloses = 0;
};
