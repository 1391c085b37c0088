/*
 * Rewrites timing in a finished rm file in place, walking its top-level chunks by their big-endian
 * id and size. Each MDPR stream header gets its duration reset (0 for a stream that wrote no
 * packets, frames times 20 ms for RealAudio 1.0 sound), and the PROP duration then becomes the
 * longest of them. For RealAudio 1.0 alone, a second walk from the DATA chunk restamps each audio
 * packet by its order.
 */
#include "encsession/RmHeaderPatch.h"

#include "encsession/RmBitratePlan.h"

extern "C"
{
#include <libavutil/macros.h>
}

#include <algorithm>
#include <cerrno>

namespace encsession
{
namespace
{

// Returns 0, not a partial value, at end of file; a size read past the end is then 0 and fails the
// size check below.
uint32_t ReadBe(std::FILE* file, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
    {
        int byte = std::fgetc(file);
        if (byte == EOF)
            return 0;
        value = (value << 8) | uint32_t(byte);
    }
    return value;
}

void WriteBe32(std::FILE* file, long at, uint32_t value)
{
    const unsigned char bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                                    uint8_t(value)};
    std::fseek(file, at, SEEK_SET);
    std::fwrite(bytes, 1, 4, file);
}

} // namespace

// An index of -1 never counts as empty.
bool RmTimingNeedsPatch(const RmStreamTiming& timing)
{
    const auto empty = [&](int index)
    { return index >= 0 && timing.packetsWritten[size_t(index)] == 0; };
    return timing.ra144 || empty(timing.videoIndex) || empty(timing.audioIndex);
}

HRESULT PatchRmTiming(std::FILE* file, const RmStreamTiming& timing)
{
    const uint32_t audioIndex =
        timing.audioIndex >= 0 ? static_cast<uint32_t>(timing.audioIndex) : ~0u;
    // For example, 250 coded frames give 250 × 20 = 5000 ms.
    const uint32_t audioMs = static_cast<uint32_t>(timing.audioFrames * kRa144FrameMs);
    long propDuration = -1;
    uint32_t longest = 0;
    long at = 0;
    long dataStart = -1;
    // The walk stops at DATA or after 64 chunks; a size below 10 (0 at end of file included) fails
    // rather than looping in place.
    for (int chunks = 0; chunks < 64 && dataStart < 0; ++chunks)
    {
        if (std::fseek(file, at, SEEK_SET) != 0)
            return E_FAIL;
        const uint32_t id = ReadBe(file, 4);
        const uint32_t size = ReadBe(file, 4);
        if (size < 10)
            return E_FAIL;
        if (id == MKBETAG('P', 'R', 'O', 'P'))
            propDuration = at + 30;
        else if (id == MKBETAG('M', 'D', 'P', 'R'))
        {
            std::fseek(file, at + 10, SEEK_SET);
            const uint32_t number = ReadBe(file, 2);
            std::fseek(file, at + 36, SEEK_SET);
            uint32_t duration = ReadBe(file, 4);
            // A stream number beyond the counted two keeps its duration.
            if (number < timing.packetsWritten.size() && timing.packetsWritten[number] == 0)
                duration = 0;
            else if (timing.ra144 && number == audioIndex)
                duration = audioMs;
            WriteBe32(file, at + 36, duration);
            // The file's duration is the longest stream's, counting durations left unchanged too.
            longest = std::max(longest, duration);
        }
        else if (id == MKBETAG('D', 'A', 'T', 'A'))
            dataStart = at + 18;
        at += static_cast<long>(size);
    }
    if (propDuration < 0 || dataStart < 0)
        return E_FAIL;
    WriteBe32(file, propDuration, longest);
    if (!timing.ra144)
        return std::fflush(file) == 0 ? S_OK : EncResultFromErrno(errno);

    uint32_t audioPacket = 0;
    // Ends at a header with a nonzero version, a length below 12, or end of file. For example, the
    // third audio packet gets 2 × 10 × 20 = 400 ms.
    for (at = dataStart;;)
    {
        if (std::fseek(file, at, SEEK_SET) != 0)
            break;
        const uint32_t version = ReadBe(file, 2);
        const uint32_t length = ReadBe(file, 2);
        const uint32_t number = ReadBe(file, 2);
        if (version != 0 || length < 12 || std::feof(file))
            break;
        if (number == audioIndex)
            WriteBe32(file, at + 6, audioPacket++ * kRa144FramesPerPacket * kRa144FrameMs);
        at += static_cast<long>(length);
    }
    return std::fflush(file) == 0 ? S_OK : EncResultFromErrno(errno);
}

} // namespace encsession
