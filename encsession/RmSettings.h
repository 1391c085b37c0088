#pragma once
// What a RealMedia job asks the writer for, gathered from its pins, profiles and audience.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// What a job asks for.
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

} // namespace encsession
