#pragma once
// The sound device the renderer plays to, through ALSA: interleaved 16-bit PCM written from
// the renderer's sound thread, which waits in Write while the device is full. The device is
// QV_RENDERER_SOUND_DEVICE when that is set, otherwise ALSA's "default" (which reaches
// PulseAudio or PipeWire on a desktop). One thread uses an object at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the renderer's sound thread plays to: the device below, or a test's stand-in for it.
class ISoundOutput
{
public:
    virtual ~ISoundOutput() = default;

    // False when the device cannot be opened for this format; nothing is open then.
    virtual bool Open(const std::string& device, int channels, int rate) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // What the device holds at most, in microseconds.
    virtual int64_t BufferTime() const = 0;

    // Writes whole frames, waiting for room; false when the device failed and was closed.
    virtual bool Write(const int16_t* samples, int frames) = 0;
    // Microseconds of sound written but not heard yet.
    virtual int64_t Delay() = 0;
    // Forgets what the device holds (pause, seek, stop); the next Write plays at once.
    virtual void Drop() = 0;
};

// Makes what a run's sound thread plays to in place of the device.
using SoundOutputFactory = std::function<std::unique_ptr<ISoundOutput>()>;

class CSoundOutput : public ISoundOutput
{
public:
    CSoundOutput();
    ~CSoundOutput() override;
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    static std::string DeviceName();

    bool Open(const std::string& device, int channels, int rate) override;
    void Close() override;
    bool IsOpen() const override;
    int64_t BufferTime() const override;
    bool Write(const int16_t* samples, int frames) override;
    int64_t Delay() override;
    void Drop() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
