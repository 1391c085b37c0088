#pragma once
// Seeking in the decoder's input: the host's Seek leaves a position here, and the streaming
// thread takes it and moves the demuxer and the decoders there. A run of a file that was read
// before starts with a seek too, to its range start.

#include "plugins/decoder/DecodedStream.h"

#include <atomic>
#include <cstdint>

class CInputSeeker
{
public:
    // A file was opened for a run; one whose range starts later starts with a seek.
    void Opened(bool startsLater);
    void Closed();
    // Host side, before a run's streaming thread starts.
    void RunStarts();
    // Streaming thread: where the run starts, MM_TIME_NONE at the input's current place.
    int64_t StartPosition();

    // Host side; the streaming thread sees the position once it looks again.
    void Request(int64_t position) { m_pending = position; }
    bool Pending() const { return m_pending.load() != MM_TIME_NONE; }
    // The requested position, MM_TIME_NONE when none; taken once.
    int64_t Take() { return m_pending.exchange(MM_TIME_NONE); }

    // Moves the demuxer to a position (microseconds from the input's start, startOffset
    // included) and empties the decoders; each stream is wanted again when it is listened to.
    static void MoveInput(AVFormatContext* format, int64_t target, int64_t startOffset,
                          CDecodedStream& video, CDecodedStream& audio);

private:
    std::atomic<int64_t> m_pending{MM_TIME_NONE};
    bool m_needsSeek = false;   // the file was read before: a new run starts with a seek
    bool m_seekAtStart = false; // handed to the streaming thread when it starts
};
