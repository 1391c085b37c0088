#pragma once

#include "encsession/EncSdk.h"
#include "encsession/RmSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVBufferRef;

namespace encsession
{

// Writes one RealMedia file through libavformat's rm muxer: RealVideo 1.0/2.0 and AC-3 or
// RealAudio 1.0. Its calls may come from any thread, but never two at once: the job makes them
// under its own lock. Behind them the writer encodes on threads of its own (the picture's
// segment encoders and the sound's lane), which put packets into the file one at a time under
// the writer's mux lock; the End calls and Finish wait for those threads, so nothing is written
// after the trailer.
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
