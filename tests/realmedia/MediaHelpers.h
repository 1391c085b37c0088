#pragma once
// Media types, samples, a recording graph and record-file helpers shared by the RealMedia
// plug-in's tests.

#include "engine/interfaces/MMContract.h"
#include "tests/support/TestSupport.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest
{
// A graph that only records the notifications it gets.
class RecordingGraph final : public IMMGraphManager
{
public:
    int Notify(int senderKind, int code, int cause, int) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notes.push_back({senderKind, code});
            m_causes.push_back(cause);
        }
        m_changed.notify_all();
        return 0;
    }
    int GetFilterCount() override { return 3; }
    int SetListener(IMMGraphListener*) override { return 0; }
    int SetParameter(IMMAVParameter*) override { return 0; }

    std::vector<std::pair<int, int>> Notes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }
    // The third argument of each notification: the system error number behind a failure.
    std::vector<int> Causes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_causes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int, int>> m_notes;
    std::vector<int> m_causes;
};

struct VideoType
{
    MMBitmapInfoHeader header{};
    MMMediaType type{};
    VideoType(int width, int height, uint32_t num, uint32_t den, uint32_t fourcc = MM_FOURCC_I420)
    {
        header.size = sizeof(header);
        header.width = width;
        header.height = height;
        header.compression = fourcc;
        type.majorType = MM_MAJOR_VIDEO;
        type.frameRateNum = num;
        type.frameRateDen = den;
        type.format = &header;
    }
    VideoType(const VideoType&) = delete;
};

struct AudioType
{
    MMWaveFormat wave{};
    MMMediaType type{};
    AudioType(uint32_t rate, uint16_t channels, uint16_t tag = MM_WAVE_FORMAT_PCM)
    {
        wave.formatTag = tag;
        wave.channels = channels;
        wave.samplesPerSec = rate;
        wave.bitsPerSample = 16;
        wave.blockAlign = uint16_t(channels * 2);
        type.majorType = MM_MAJOR_AUDIO;
        type.format = &wave;
    }
    AudioType(const AudioType&) = delete;
};

// A sample that owns its bytes.
struct Sample
{
    std::vector<uint8_t> bytes;
    MMMediaSample sample{};
    Sample(std::vector<uint8_t> data, int64_t start, int64_t duration) : bytes(std::move(data))
    {
        sample.data = bytes.data();
        sample.size = int32_t(bytes.size());
        sample.startTime = start;
        sample.position = start;
        sample.duration = duration;
    }
    Sample(size_t size, int64_t start, int64_t duration)
        : Sample(std::vector<uint8_t>(size, uint8_t(0x80)), start, duration)
    {
    }
    MMMediaSample* Get() { return &sample; }
};

inline std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines that start with one of the prefixes, in their order.
inline std::vector<std::string> Only(const std::vector<std::string>& lines,
                                     const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
    {
        for (const std::string& prefix : prefixes)
        {
            if (line.rfind(prefix, 0) == 0)
            {
                kept.push_back(line);
                break;
            }
        }
    }
    return kept;
}

// The part of the record from the first line that starts with `from` up to, not including,
// the first later line that starts with `to` (to the end when there is none).
inline std::vector<std::string> Between(const std::vector<std::string>& lines,
                                        const std::string& from, const std::string& to)
{
    std::vector<std::string> part;
    bool inside = false;
    for (const std::string& line : lines)
    {
        if (!inside && line.rfind(from, 0) == 0)
            inside = true;
        else if (inside && !to.empty() && line.rfind(to, 0) == 0)
            break;
        if (inside)
            part.push_back(line);
    }
    return part;
}

} // namespace qvtest
