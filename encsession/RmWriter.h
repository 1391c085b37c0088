#pragma once

#include "encsession/EncSdk.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AVBufferRef;

namespace encsession
{

enum class VideoCodec
{
    Rv10,
    Rv20
};

enum class AudioCodec
{
    Ac3,
    Ra144
};

// What a job asks for, gathered from its pins, profiles and audience.
struct RmSettings
{
    std::string path;

    bool video = false;
    uint32_t width = 0; // input frame size; frames arrive as YV12
    uint32_t height = 0;
    double frameRate = 0;
    uint32_t outputWidth = 0; // 0: the input size
    uint32_t outputHeight = 0;
    double maxFrameRate = 0;        // 0: no cap
    double keyFrameInterval = 10.0; // seconds
    VideoCodec videoCodec = VideoCodec::Rv20;

    bool audio = false;
    uint32_t sampleRate = 0; // input 16-bit interleaved PCM
    uint32_t channels = 0;
    AudioCodec audioCodec = AudioCodec::Ac3;

    uint32_t avgBitrate = 1000000; // whole file, bits per second
    uint32_t maxBitrate = 0;       // 0: derived from the average

    // libavformat metadata keys ("title", "author", "copyright", "comment") and values.
    std::vector<std::pair<std::string, std::string>> metadata;
};

// Writes one RealMedia file through libavformat's rm muxer: RealVideo 1.0/2.0 and AC-3 or
// RealAudio 1.0, frames encoded on the caller's thread. Not thread-safe; the job serialises.
class RmWriter
{
public:
    ~RmWriter();
    RmWriter(const RmWriter&) = delete;
    RmWriter& operator=(const RmWriter&) = delete;

    // Opens the encoders and the file and writes the header. Fails with
    // ENC_E_CODEC_INIT_FAILED when an encoder does not open, E_FAIL when the file cannot be
    // written, E_OUTOFMEMORY.
    static HRESULT Open(const RmSettings& settings, std::unique_ptr<RmWriter>& writer);

    // Bytes of one input frame: Y, then V, then U.
    size_t VideoFrameBytes() const;

    // Sample times are milliseconds; untimed samples follow the previous one. owner, when
    // given, holds data and lets the encoder keep the frame without copying it.
    HRESULT WriteVideo(const uint8_t* data, size_t size, AVBufferRef* owner, int64_t startMs,
                       int64_t endMs, bool timed);
    HRESULT EndVideo(int64_t endMs, bool timed);
    HRESULT WriteAudio(const uint8_t* data, size_t size, int64_t startMs, int64_t endMs,
                       bool timed);
    HRESULT EndAudio();

    // Ends both streams, writes the trailer and closes the file; later calls repeat the
    // first result.
    HRESULT Finish();

private:
    RmWriter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace encsession
