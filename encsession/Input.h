#pragma once

#include "encsession/ComObject.h"

#include <memory>
#include <mutex>

namespace encsession
{

class JobCore;
class MediaSample;

enum class StreamKind
{
    Video = 0,
    Audio = 1
};

// What the caller told a pin about its samples; complete when every value is valid.
struct PinFormat
{
    bool enabled = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colorFormat = 0;
    double frameRate = 0;
    uint32_t sampleRate = 0;
    uint32_t sampleFormat = 0;
    uint32_t channelCode = 0;
};

// Shared by the input and its two pins, which may outlive it; the job attaches itself here
// when it takes the input.
struct InputState
{
    std::mutex lock;
    PinFormat video;
    PinFormat audio;
    std::weak_ptr<JobCore> job;
};

// A named pin of the input: takes the format of its samples and delivers them to the job.
class InputPin final : public ComObject<IEncInputPin, IEncVideoPinFormat, IEncAudioPinFormat>
{
public:
    InputPin(std::shared_ptr<InputState> state, StreamKind kind);

    HRESULT Enable(uint32_t enabled) override;
    HRESULT EncodeSample(IEncMediaSample* sample) override;

    HRESULT SetFrameSize(uint32_t width, uint32_t height) override;
    HRESULT SetColorFormat(uint32_t format) override;
    HRESULT SetFrameRate(double framesPerSecond) override;

    HRESULT SetSampleRate(uint32_t samplesPerSecond) override;
    HRESULT SetSampleFormat(uint32_t format) override;
    HRESULT SetChannelFormat(uint32_t channelCode) override;

private:
    void* Find(const GUID& iid) override;
    const char* KindName() const { return kind_ == StreamKind::Video ? "video" : "audio"; }
    PinFormat& Format() { return kind_ == StreamKind::Video ? state_->video : state_->audio; }
    // Records the call under the format role and stores the value when it is acceptable.
    template <class Apply>
    HRESULT SetFormat(const char* role, const char* call, std::string args, HRESULT verdict,
                      Apply&& apply);

    std::shared_ptr<InputState> state_;
    StreamKind kind_;
};

class Input final : public ComObject<IEncInput>
{
public:
    Input();

    HRESULT GetPin(const char* name, IEncUnknown** pin) override;

    const std::shared_ptr<InputState>& State() const { return state_; }

private:
    void* Find(const GUID& iid) override;

    std::shared_ptr<InputState> state_;
    RefPtr<InputPin> video_;
    RefPtr<InputPin> audio_;
};

} // namespace encsession
