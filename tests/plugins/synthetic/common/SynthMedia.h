#pragma once
// The synthetic media file (".syn": UTF-8 lines "key=value") and what is generated from it:
// the probe description, the order and timing of the samples, their bytes and checksums.

#include "engine/interfaces/MMContract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace synth
{

enum class FailMode
{
    None,
    Probe,  // Open in probe mode refuses
    Open,   // Open for a run returns -1
    Run,    // Run returns the chosen code
    Stream, // after half the range: Notify(1, -100) and no more samples
    Throw,  // Run throws std::runtime_error
};

struct SynthMedia
{
    int64_t durationUs = 1'000'000;
    bool hasVideo = true;
    int32_t width = 320;
    int32_t height = 240;
    int32_t rateNum = 25;
    int32_t rateDen = 1;
    bool hasAudio = true;
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    FailMode fail = FailMode::None;
    int runCode = 0;
    int64_t paceUs = 0;
    bool block = false;

    size_t VideoFrameBytes() const { return size_t(width) * size_t(height) * 3 / 2; }
};

// False when a known key has a value that cannot be read; unknown keys are ignored.
bool ParseSynthMedia(const std::string& text, SynthMedia& media);
bool LoadSynthMedia(const std::string& path, SynthMedia& media);
// The probe's part of the record: valid flag, duration, whole range, both stream parts.
void DescribeSynthMedia(const SynthMedia& media, MediaFileInfo& info);

// The media types the source offers for its streams.
MMMediaType MakeVideoType(const SynthMedia& media, MMBitmapInfoHeader& header);
MMMediaType MakeAudioType(const SynthMedia& media, MMWaveFormat& format);

struct SampleSlot
{
    bool video = false;
    int64_t index = 0; // frame or buffer number
    int64_t start = 0;
    int64_t duration = 0;
    size_t bytes = 0;
};

// The samples of a range in start-time order (video first on a tie): video frames at the
// file's frame rate and 20 ms buffers of 16-bit PCM audio.
class SampleSchedule
{
public:
    // rangeEnd MM_TIME_NONE means the end of the file.
    SampleSchedule(const SynthMedia& media, int64_t rangeStart, int64_t rangeEnd);
    bool Next(SampleSlot& slot);
    int64_t RangeStart() const { return m_rangeStart; }
    int64_t RangeEnd() const { return m_rangeEnd; }

private:
    int64_t VideoStart(int64_t frame) const;
    int64_t AudioStart(int64_t buffer) const;
    bool VideoPending() const;
    bool AudioPending() const;

    SynthMedia m_media;
    int64_t m_rangeStart;
    int64_t m_rangeEnd;
    int64_t m_totalAudioSamples = 0;
    int64_t m_samplesPerBuffer = 1;
    int64_t m_nextFrame = 0;
    int64_t m_nextBuffer = 0;
};

void FillVideoFrame(std::vector<uint8_t>& frame, const SynthMedia& media, int64_t frameNumber);
void FillAudioBuffer(std::vector<uint8_t>& buffer, const SynthMedia& media, int64_t bufferIndex,
                     size_t bytes);
// The bytes of scheduled samples, in one buffer per stream reused from sample to sample.
class SampleBuffers
{
public:
    // The filled sample of a slot; its data stays valid until the next one of its stream.
    MMMediaSample Fill(const SynthMedia& media, const SampleSlot& slot);

private:
    std::vector<uint8_t> m_video;
    std::vector<uint8_t> m_audio;
};

// FNV-1a over the bytes.
uint32_t Checksum(const uint8_t* data, size_t size);

std::string ToUtf8(const wchar_t* text);

// A per-job control from the parameter set: "setparam", "run:<code>" and so on.
struct Control
{
    std::string action; // empty when the value is absent
    int code = 0;       // the number after ':' when there is one
};
Control ReadControl(IMMAVParameter* params, const wchar_t* name);

} // namespace synth
