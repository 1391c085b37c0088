#pragma once

#include "encsession/EncResult.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace encsession
{

// The rm muxer gives a stream it never got a packet for (a sound track without a single
// sample, say) a length of an hour, and the file the longest of its streams' lengths: such a
// stream's length is 0. It also finds no frame duration for RealAudio 1.0 and stamps every
// audio packet, and the stream's length, with 0, which players read as a stream of no
// duration; every packet but the last holds kRa144FramesPerPacket frames of 20 ms. Both are
// put right in place once the file is complete, before it takes its name.

// What the writer knows of a complete file that the muxer could not.
struct RmStreamTiming
{
    bool ra144 = false;  // the sound is RealAudio 1.0
    int videoIndex = -1; // the streams' indexes, -1 for none
    int audioIndex = -1;
    std::array<int64_t, 2> packetsWritten{}; // by stream index
    int64_t audioFrames = 0;                 // RealAudio 1.0 frames coded
};

// Whether the file's header or packets need putting right.
bool RmTimingNeedsPatch(const RmStreamTiming& timing);
// Puts them right in the complete, flushed file open for reading and writing.
HRESULT PatchRmTiming(std::FILE* file, const RmStreamTiming& timing);

} // namespace encsession
