/*
 * Implements the encoder's input and its two pins, one for video and one for audio. Input creates
 * one InputState and shares it with both pins. Each pin validates its format settings and stores
 * them under that state's mutex. EncodeSample forwards samples to whichever JobCore attached
 * itself to the state, looked up through a weak pointer so a pin never keeps a job alive. Every
 * call is first recorded through CallLog, and a failing result from it ends the call.
 */
#include "encsession/Input.h"

#include "encsession/Job.h"
#include "encsession/Samples.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace encsession
{
namespace
{

// A short fingerprint of a sample's bytes for the call record.
std::string DescribeData(const uint8_t* data, uint32_t size)
{
    // Missing or empty data adds nothing to the record.
    if (!data || size == 0)
        return {};
    // The hash covers every byte. Only samples of at most 64 bytes are also dumped in hex, so a
    // three-byte sample 01 02 03 appends " data=010203" after the fnv field.
    uint32_t hash = 2166136261u; // FNV-1a
    for (uint32_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    char text[24];
    std::snprintf(text, sizeof text, " fnv=%08x", hash);
    std::string described = text;
    if (size <= 64)
    {
        described += " data=";
        for (uint32_t i = 0; i < size; ++i)
        {
            std::snprintf(text, sizeof text, "%02x", data[i]);
            described += text;
        }
    }
    return described;
}

} // namespace

InputPin::InputPin(std::shared_ptr<InputState> state, StreamKind kind)
    : ComObject("EncInputPin"), state_(std::move(state)), kind_(kind)
{
}

// The video pin answers only for the video format interface and the audio pin only for the audio
// one, so asking a pin for the other kind's format yields null.
void* InputPin::Find(const GUID& iid)
{
    if (iid == IID_IEncInputPin)
        return static_cast<IEncInputPin*>(this);
    if (iid == IID_IEncVideoPinFormat && kind_ == StreamKind::Video)
        return static_cast<IEncVideoPinFormat*>(this);
    if (iid == IID_IEncAudioPinFormat && kind_ == StreamKind::Audio)
        return static_cast<IEncAudioPinFormat*>(this);
    return nullptr;
}

HRESULT InputPin::Enable(uint32_t enabled)
{
    HRESULT hr =
        CallLog::Enter(role_, "Enable", {},
                       [&] { return std::string(KindName()) + " " + std::to_string(enabled); });
    if (EncFailed(hr))
        return hr;
    // The format lives in the shared state, so it is written under the same lock that
    // GatherSettings takes when copying it.
    std::lock_guard guard(state_->lock);
    Format().enabled = enabled != 0;
    return S_OK;
}

HRESULT InputPin::EncodeSample(IEncMediaSample* sample)
{
    // The cast comes before recording so the record can describe the sample; a null or foreign
    // sample is recorded as (foreign) and then rejected below.
    auto* ours = dynamic_cast<MediaSample*>(sample);
    HRESULT hr = CallLog::Enter(role_, "EncodeSample", {},
                                [&]
                                {
                                    if (!ours)
                                        return std::string(KindName()) + " (foreign)";
                                    return std::string(KindName()) +
                                           " size=" + std::to_string(ours->Size()) +
                                           " start=" + std::to_string(ours->Start()) +
                                           " end=" + std::to_string(ours->End()) +
                                           " flags=" + std::to_string(ours->Flags()) +
                                           DescribeData(ours->Data(), ours->Size());
                                });
    if (EncFailed(hr))
        return hr;
    if (!sample)
        return E_POINTER;
    if (!ours)
        return E_INVALIDARG;
    std::shared_ptr<JobCore> job;
    {
        std::lock_guard guard(state_->lock);
        // Samples on a disabled pin fail without reaching the job.
        if (!Format().enabled)
            return E_FAIL;
        // The job is taken under the state's lock, but Encode runs after that lock is released.
        // JobCore::SetInput takes the job's lock before this one, so holding both here in the
        // opposite order could deadlock.
        job = state_->job.lock();
    }
    // An input not attached to a job, or whose job is gone, gives E_FAIL.
    return job ? job->Encode(kind_, *ours) : E_FAIL;
}

template <class Apply>
HRESULT InputPin::SetFormat(const char* role, const char* call, std::string args, HRESULT verdict,
                            Apply&& apply)
{
    // args is moved into the record, and the verdict is checked only afterwards, so rejected
    // values are still recorded.
    HRESULT hr = CallLog::Enter(role, call, {}, [&] { return std::move(args); });
    if (EncFailed(hr))
        return hr;
    if (EncFailed(verdict))
        return verdict;
    std::lock_guard guard(state_->lock);
    apply(Format());
    return S_OK;
}

HRESULT InputPin::SetFrameSize(uint32_t width, uint32_t height)
{
    // Each side must lie in 1..16384; a 0 or 16385 gives E_INVALIDARG and leaves the stored size
    // unchanged.
    const bool valid = width > 0 && height > 0 && width <= 16384 && height <= 16384;
    return SetFormat("EncVideoPinFormat", "SetFrameSize",
                     std::to_string(width) + " " + std::to_string(height),
                     valid ? S_OK : E_INVALIDARG,
                     [&](PinFormat& format)
                     {
                         format.width = width;
                         format.height = height;
                     });
}

HRESULT InputPin::SetColorFormat(uint32_t format)
{
    // Only YV12 is accepted; GatherSettings repeats the same check when encoding starts.
    return SetFormat("EncVideoPinFormat", "SetColorFormat", std::to_string(format),
                     format == ENC_COLOR_YV12 ? S_OK : ENC_E_FORMAT_NOT_SUPPORTED,
                     [&](PinFormat& pin) { pin.colorFormat = format; });
}

HRESULT InputPin::SetFrameRate(double framesPerSecond)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", framesPerSecond);
    // NaN and infinities fail isfinite; any other rate must be above 0 and at most 1000.
    const bool valid =
        std::isfinite(framesPerSecond) && framesPerSecond > 0 && framesPerSecond <= 1000;
    return SetFormat("EncVideoPinFormat", "SetFrameRate", text, valid ? S_OK : E_INVALIDARG,
                     [&](PinFormat& format) { format.frameRate = framesPerSecond; });
}

HRESULT InputPin::SetSampleRate(uint32_t samplesPerSecond)
{
    // However low, a rate is resampled to one the encoder takes.
    const bool valid = samplesPerSecond >= 1 && samplesPerSecond <= 384000;
    return SetFormat("EncAudioPinFormat", "SetSampleRate", std::to_string(samplesPerSecond),
                     valid ? S_OK : E_INVALIDARG,
                     [&](PinFormat& format) { format.sampleRate = samplesPerSecond; });
}

HRESULT InputPin::SetSampleFormat(uint32_t format)
{
    // Only 16-bit PCM is accepted.
    return SetFormat("EncAudioPinFormat", "SetSampleFormat", std::to_string(format),
                     format == ENC_SAMPLE_PCM16 ? S_OK : ENC_E_FORMAT_NOT_SUPPORTED,
                     [&](PinFormat& pin) { pin.sampleFormat = format; });
}

HRESULT InputPin::SetChannelFormat(uint32_t channelCode)
{
    // Only the mono and stereo codes pass, and GatherSettings maps them to one and two channels.
    const bool valid = channelCode == ENC_CHANNELS_MONO || channelCode == ENC_CHANNELS_STEREO;
    return SetFormat("EncAudioPinFormat", "SetChannelFormat", std::to_string(channelCode),
                     valid ? S_OK : ENC_E_FORMAT_NOT_SUPPORTED,
                     [&](PinFormat& format) { format.channelCode = channelCode; });
}

// state_ is declared before the pins, so it already exists when they are constructed with it.
Input::Input()
    : ComObject("EncInput"), state_(std::make_shared<InputState>()),
      video_(RefPtr<InputPin>::Adopt(new InputPin(state_, StreamKind::Video))),
      audio_(RefPtr<InputPin>::Adopt(new InputPin(state_, StreamKind::Audio)))
{
}

void* Input::Find(const GUID& iid)
{
    return iid == IID_IEncInput ? static_cast<IEncInput*>(this) : nullptr;
}

HRESULT Input::GetPin(const char* name, IEncUnknown** pin)
{
    HRESULT hr =
        CallLog::Enter(role_, "GetPin", {}, [&] { return std::string(name ? name : "(null)"); });
    // The out-pointer is cleared before the log result is checked, so every failure past this
    // point leaves *pin null.
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    if (EncFailed(hr))
        return hr;
    if (!name)
        return E_POINTER;
    // Names are matched exactly and case-sensitively; any other name gives E_INVALIDARG.
    InputPin* found = std::strcmp(name, "videoInputPin") == 0   ? video_.get()
                      : std::strcmp(name, "audioInputPin") == 0 ? audio_.get()
                                                                : nullptr;
    if (!found)
        return E_INVALIDARG;
    // The caller receives its own reference, taken before the pointer is stored.
    found->AddRef();
    *pin = static_cast<IEncInputPin*>(found);
    return S_OK;
}

} // namespace encsession
