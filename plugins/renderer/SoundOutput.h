#pragma once
// The sound device the renderer plays to, through ALSA: interleaved 16-bit PCM written from
// the renderer's sound thread, which waits in Write while the device is full. The device is
// QV_RENDERER_SOUND_DEVICE when that is set, otherwise ALSA's "default" (which reaches
// PulseAudio or PipeWire on a desktop). One thread uses an object at a time.

#include <cstdint>
#include <memory>
#include <string>

class CSoundOutput
{
public:
    CSoundOutput();
    ~CSoundOutput();
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    static std::string DeviceName();

    // False when the device cannot be opened for this format; nothing is open then.
    bool Open(const std::string& device, int channels, int rate);
    void Close();
    bool IsOpen() const;
    // What the device holds at most, in microseconds.
    int64_t BufferTime() const;

    // Writes whole frames, waiting for room; false when the device failed and was closed.
    bool Write(const int16_t* samples, int frames);
    // Microseconds of sound written but not heard yet.
    int64_t Delay();
    // Forgets what the device holds (pause, seek, stop); the next Write plays at once.
    void Drop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
