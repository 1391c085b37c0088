/*
 * Runs an encoding job: gathers the configured input, output profiles and metadata, opens an
 * RmWriter, and feeds it the samples that input pins deliver. Job is the caller-facing object; it
 * records each call through CallLog and forwards to a JobCore. JobCore holds the state under one
 * mutex and moves through the phases Setup, Running and Finished. Setup calls such as SetInput and
 * AddOutputProfile fail once encoding has started, and StartEncoding reads everything into
 * RmSettings in one step. Event sinks are copied under the lock and notified only after it is
 * released.
 */
#include "encsession/Job.h"

#include "encsession/Samples.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <strings.h>

namespace encsession
{
namespace
{

// Prints the status as eight hex digits for the event record, so 0 becomes 00000000.
std::string Hex(HRESULT hr)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(hr));
    return text;
}

// Negative, NaN and missing values take the fallback. Other values are clamped to the 32-bit range
// and truncated, so 2.7 gives 2 and 5e9 gives 4294967295.
uint32_t ToU32(std::optional<double> value, uint32_t fallback)
{
    if (!value || !(*value >= 0))
        return fallback;
    return *value >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(*value);
}

bool SameText(const std::optional<std::string>& text, const char* wanted)
{
    // Compares case-insensitively, so a codecName of "RV10" matches "rv10"; an absent value never
    // matches.
    return text && strcasecmp(text->c_str(), wanted) == 0;
}

class EventManager final : public ComObject<IEncEventManager>
{
public:
    // Holds the job only weakly, so the manager handed to a caller does not keep the job alive;
    // once the job is gone, both calls give E_FAIL.
    explicit EventManager(std::weak_ptr<JobCore> job)
        : ComObject("EncEventManager"), job_(std::move(job))
    {
    }

    HRESULT Subscribe(IHXTEventSink* sink) override
    {
        HRESULT hr = CallLog::Enter(role_, "Subscribe", {}, [] { return std::string(); });
        if (EncFailed(hr))
            return hr;
        auto job = job_.lock();
        return job ? job->Subscribe(sink) : E_FAIL;
    }

    HRESULT Unsubscribe(IHXTEventSink* sink) override
    {
        HRESULT hr = CallLog::Enter(role_, "Unsubscribe", {}, [] { return std::string(); });
        if (EncFailed(hr))
            return hr;
        auto job = job_.lock();
        return job ? job->Unsubscribe(sink) : E_FAIL;
    }

private:
    void* Find(const GUID& iid) override
    {
        return iid == IID_IEncEventManager ? static_cast<IEncEventManager*>(this) : nullptr;
    }

    std::weak_ptr<JobCore> job_;
};

} // namespace

void* OutputProfile::Find(const GUID& iid)
{
    return iid == IID_IEncOutputProfile ? static_cast<IEncOutputProfile*>(this) : nullptr;
}

HRESULT OutputProfile::AddDestination(IEncDestination* destination)
{
    HRESULT hr = CallLog::Enter(role_, "AddDestination", {}, [] { return std::string(); });
    if (EncFailed(hr))
        return hr;
    if (!destination)
        return E_POINTER;
    // Only destinations made by this library are accepted, because their properties are read
    // directly later.
    auto* ours = dynamic_cast<Destination*>(destination);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    // The same destination can be added more than once; each add keeps another entry.
    destinations_.push_back(RefPtr<Destination>::Share(ours));
    return S_OK;
}

HRESULT OutputProfile::SetMediaProfile(IEncMediaProfile* profile)
{
    HRESULT hr = CallLog::Enter(role_, "SetMediaProfile", {}, [] { return std::string(); });
    if (EncFailed(hr))
        return hr;
    if (!profile)
        return E_POINTER;
    auto* ours = dynamic_cast<MediaProfile*>(profile);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    // Replaces any earlier profile and releases this object's hold on it.
    media_ = RefPtr<MediaProfile>::Share(ours);
    return S_OK;
}

HRESULT OutputProfile::GetMediaProfile(IEncMediaProfile** profile)
{
    HRESULT hr = CallLog::Enter(role_, "GetMediaProfile", {}, [] { return std::string(); });
    if (!profile)
        return E_POINTER;
    *profile = nullptr;
    if (EncFailed(hr))
        return hr;
    std::lock_guard guard(lock_);
    if (!media_)
        return E_FAIL;
    *profile = RefPtr<MediaProfile>(media_).Detach();
    return S_OK;
}

// Returns a copy taken under the lock, so callers can walk it without holding lock_.
std::vector<RefPtr<Destination>> OutputProfile::Destinations() const
{
    std::lock_guard guard(lock_);
    return destinations_;
}

RefPtr<MediaProfile> OutputProfile::Media() const
{
    std::lock_guard guard(lock_);
    return media_;
}

JobCore::JobCore() : metadata_(RefPtr<PropertyBag>::Adopt(new PropertyBag("metadata"))) {}

HRESULT JobCore::SetInput(IEncInput* input)
{
    if (!input)
        return E_POINTER;
    auto* ours = dynamic_cast<Input*>(input);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    if (phase_ != Phase::Setup)
        return E_FAIL;
    // A different input that was attached is unhooked so its pins no longer reach this job;
    // setting the same input again just re-attaches it.
    if (input_ && input_.get() != ours)
    {
        // lock_ is already held here, so the input's lock is always taken second.
        std::lock_guard detach(input_->State()->lock);
        input_->State()->job.reset();
    }
    {
        std::lock_guard attach(ours->State()->lock);
        ours->State()->job = weak_from_this();
    }
    input_ = RefPtr<Input>::Share(ours);
    return S_OK;
}

HRESULT JobCore::AddOutputProfile(IEncOutputProfile* profile)
{
    if (!profile)
        return E_POINTER;
    auto* ours = dynamic_cast<OutputProfile*>(profile);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    if (phase_ != Phase::Setup)
        return E_FAIL;
    outputs_.push_back(RefPtr<OutputProfile>::Share(ours));
    return S_OK;
}

HRESULT JobCore::GetOutputProfile(uint32_t index, IEncOutputProfile** profile)
{
    std::lock_guard guard(lock_);
    // Indexes follow the order in which profiles were added; an index one past the end gives
    // E_INVALIDARG.
    if (index >= outputs_.size())
        return E_INVALIDARG;
    *profile = RefPtr<OutputProfile>(outputs_[index]).Detach();
    return S_OK;
}

HRESULT JobCore::GetInput(IEncInput** input)
{
    std::lock_guard guard(lock_);
    if (!input_)
        return E_FAIL;
    *input = RefPtr<Input>(input_).Detach();
    return S_OK;
}

HRESULT JobCore::GetMetadata(IEncPropertyBag** metadata)
{
    std::lock_guard guard(lock_);
    if (!metadata_)
        return E_FAIL;
    *metadata = RefPtr<PropertyBag>(metadata_).Detach();
    return S_OK;
}

HRESULT JobCore::GetEventManager(IEncEventManager** manager)
{
    std::lock_guard guard(lock_);
    // The event manager is made on the first request, and the same one is returned afterwards.
    if (!events_)
        events_ = RefPtr<IEncEventManager>::Adopt(new EventManager(weak_from_this()));
    *manager = RefPtr<IEncEventManager>(events_).Detach();
    return S_OK;
}

HRESULT JobCore::Subscribe(IHXTEventSink* sink)
{
    if (!sink)
        return E_POINTER;
    std::lock_guard guard(lock_);
    // Subscribing a sink twice succeeds without a second entry, so it is notified once per event.
    if (std::any_of(sinks_.begin(), sinks_.end(),
                    [&](const auto& kept) { return kept.get() == sink; }))
        return S_OK;
    sinks_.push_back(RefPtr<IHXTEventSink>::Share(sink));
    return S_OK;
}

HRESULT JobCore::Unsubscribe(IHXTEventSink* sink)
{
    if (!sink)
        return E_POINTER;
    RefPtr<IHXTEventSink> removed;
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(sinks_.begin(), sinks_.end(),
                                  [&](const auto& kept) { return kept.get() == sink; });
        if (found == sinks_.end())
            return E_INVALIDARG;
        // The sink is moved out so its reference is released only when removed goes out of scope,
        // after the lock is dropped.
        removed = std::move(*found);
        sinks_.erase(found);
    }
    return S_OK;
}

// StartEncoding calls this with lock_ held. Only the first output profile counts, and within it
// the first fileDestination with a non-empty filename supplies the path; without one the settings
// are invalid.
HRESULT JobCore::GatherSettings(RmSettings& settings)
{
    if (!input_ || outputs_.empty())
        return ENC_E_INVALID_SETTINGS;
    const RefPtr<OutputProfile>& output = outputs_.front();
    for (const auto& destination : output->Destinations())
    {
        auto filename = destination->props.String("filename");
        if (destination->props.String("pluginType") == "fileDestination" && filename &&
            !filename->empty())
        {
            settings.path = *filename;
            break;
        }
    }
    if (settings.path.empty())
        return ENC_E_INVALID_SETTINGS;

    // Only the first audience of the first output profile is encoded.
    RefPtr<Audience> audience;
    if (RefPtr<MediaProfile> media = output->Media())
    {
        // Missing dimensions stay 0.
        settings.outputWidth = ToU32(media->props.Number("outputWidth"), 0);
        settings.outputHeight = ToU32(media->props.Number("outputHeight"), 0);
        auto audiences = media->Audiences();
        if (!audiences.empty())
            audience = audiences.front();
    }
    // streams keeps the Stream objects referenced while videoStream and audioStream point into
    // their properties.
    std::vector<RefPtr<Stream>> streams;
    const Properties* videoStream = nullptr;
    const Properties* audioStream = nullptr;
    if (audience)
    {
        // Without an avgBitrate the rate is 1000000; maxBitrate defaults to 0.
        settings.avgBitrate = ToU32(audience->props.Number("avgBitrate"), 1000000);
        settings.maxBitrate = ToU32(audience->props.Number("maxBitrate"), 0);
        streams = audience->Streams();
        for (const auto& stream : streams)
        {
            auto type = stream->props.String("pluginType");
            // Only the first stream of each type is used; later ones are ignored.
            if (type == "videoStream" && !videoStream)
                videoStream = &stream->props;
            else if (type == "audioStream" && !audioStream)
                audioStream = &stream->props;
        }
    }

    PinFormat video;
    PinFormat audio;
    {
        // The pin formats are copied under the input's lock, so the checks below see one
        // consistent snapshot even if a pin changes meanwhile.
        std::lock_guard guard(input_->State()->lock);
        video = input_->State()->video;
        audio = input_->State()->audio;
    }
    if (video.enabled)
    {
        // An enabled video pin needs a size, YV12 and a positive frame rate.
        if (!video.width || !video.height || video.colorFormat != ENC_COLOR_YV12 ||
            !(video.frameRate > 0))
            return ENC_E_FORMAT_NOT_SUPPORTED;
        settings.video = true;
        settings.width = video.width;
        settings.height = video.height;
        settings.frameRate = video.frameRate;
        if (videoStream)
        {
            // Every RealVideo name but 1.0 is written as 2.0, the newest one we can encode.
            settings.videoCodec = SameText(videoStream->String("codecName"), "rv10")
                                      ? VideoCodec::Rv10
                                      : VideoCodec::Rv20;
            // A missing maxFrameRate gives 0, and a missing maxKeyFrameInterval gives 10.
            settings.maxFrameRate = videoStream->Number("maxFrameRate").value_or(0);
            settings.keyFrameInterval = videoStream->Number("maxKeyFrameInterval").value_or(10);
        }
    }
    if (audio.enabled)
    {
        if (!audio.sampleRate || audio.sampleFormat != ENC_SAMPLE_PCM16 || !audio.channelCode)
            return ENC_E_FORMAT_NOT_SUPPORTED;
        // A stream asking for this plugin makes the whole start fail with ENC_E_CODEC_NOT_FOUND.
        if (audioStream && audioStream->String("pluginName") == "rn-audiocodec-lossless")
            return ENC_E_CODEC_NOT_FOUND;
        settings.audio = true;
        settings.sampleRate = audio.sampleRate;
        settings.channels = audio.channelCode == ENC_CHANNELS_MONO ? 1 : 2;
        // RealAudio 1.0 when asked for; every other RealAudio codec is written as AC-3.
        if (audioStream)
        {
            auto codec = audioStream->String("codecName");
            if (SameText(codec, "real_144") || SameText(codec, "ra_144") || SameText(codec, "lpcJ"))
                settings.audioCodec = AudioCodec::Ra144;
        }
    }
    // At least one pin must be enabled.
    if (!settings.video && !settings.audio)
        return ENC_E_INVALID_SETTINGS;

    // The rm header has room for these four; Keywords has no place in it.
    static const std::pair<const char*, const char*> kTags[] = {{"Title", "title"},
                                                                {"Author", "author"},
                                                                {"Copyright", "copyright"},
                                                                {"Description", "comment"}};
    // Empty or missing metadata values are left out; the rest are added under the header keys in
    // this order.
    for (const auto& [property, key] : kTags)
        if (auto value = metadata_->props.String(property); value && !value->empty())
            settings.metadata.emplace_back(key, *value);
    return S_OK;
}

HRESULT JobCore::StartEncoding()
{
    // notify receives the sinks under the lock; the started event goes out only after the lock is
    // released.
    Sinks notify;
    try
    {
        std::lock_guard guard(lock_);
        if (phase_ != Phase::Setup)
            return E_FAIL;
        RmSettings settings;
        if (HRESULT hr = GatherSettings(settings); EncFailed(hr))
            return hr;
        if (HRESULT hr = RmWriter::Open(settings, writer_); EncFailed(hr))
            return hr;
        // Index 0 is video and index 1 is audio, matching the StreamKind values that Encode uses
        // as indexes.
        streams_[0] = settings.video;
        streams_[1] = settings.audio;
        phase_ = Phase::Running;
        notify = sinks_;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    Send(notify, ENC_EVENT_STARTED, S_OK, "started");
    return S_OK;
}

// Requires lock_ to be held. Finishes the writer if one is open, always moves to Finished, and
// returns the writer's result along with the sinks to notify.
HRESULT JobCore::FinishLocked(Sinks& notify)
{
    HRESULT hr = writer_ ? writer_->Finish() : S_OK;
    writer_.reset();
    phase_ = Phase::Finished;
    notify = sinks_;
    return hr;
}

HRESULT JobCore::Encode(StreamKind kind, const MediaSample& sample)
{
    // StreamKind values 0 and 1 index streams_ and ended_.
    const int stream = static_cast<int>(kind);
    const bool ends = (sample.Flags() & ENC_SAMPLE_END_OF_STREAM) != 0;
    Sinks failed;
    Sinks done;
    HRESULT hr = S_OK;
    HRESULT finished = S_OK;
    bool completed = false;
    try
    {
        std::lock_guard guard(lock_);
        if (phase_ == Phase::Setup)
            return E_FAIL;
        // A stream ends once; a second end (a stop after the natural end) is harmless.
        if (phase_ == Phase::Finished || !streams_[stream] || ended_[stream])
            return ends ? S_OK : E_FAIL;
        // An empty sample writes nothing, so an end-of-stream sample with no data only closes the
        // stream.
        if (sample.Size() > 0)
            hr = kind == StreamKind::Video
                     ? writer_->WriteVideo(sample.Data(), sample.Size(), sample.Buffer(),
                                           sample.Start(), sample.End(), sample.Timed())
                     : writer_->WriteAudio(sample.Data(), sample.Size(), sample.Start(),
                                           sample.End(), sample.Timed());
        if (ends)
        {
            HRESULT closed = kind == StreamKind::Video
                                 ? writer_->EndVideo(sample.End(), sample.Timed())
                                 : writer_->EndAudio();
            ended_[stream] = true;
            // The first failure is kept: a write error outranks the close error, and either one
            // outranks the finish result.
            if (EncSucceeded(hr))
                hr = closed;
            // The file is finished once every enabled stream has ended. With video and audio both
            // enabled, the first end only marks its stream and the second one finishes the file.
            if ((!streams_[0] || ended_[0]) && (!streams_[1] || ended_[1]))
            {
                finished = FinishLocked(done);
                completed = true;
                if (EncSucceeded(hr))
                    hr = finished;
            }
        }
        // Sinks are copied under the lock so the error event can be sent after it is released.
        if (EncFailed(hr))
            failed = sinks_;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // When both apply, the error event is sent before the done event.
    if (EncFailed(hr))
        Send(failed, ENC_EVENT_ERROR, hr, "encoding failed");
    if (completed)
        Send(done, ENC_EVENT_DONE, finished, "done");
    return hr;
}

void JobCore::Shutdown()
{
    Sinks done;
    Sinks kept;
    RefPtr<Input> input;
    std::vector<RefPtr<OutputProfile>> outputs;
    RefPtr<PropertyBag> metadata;
    RefPtr<IEncEventManager> events;
    HRESULT finished = S_OK;
    bool completed = false;
    {
        std::lock_guard guard(lock_);
        // Only a job that was running is finished and reports done; one still in setup or already
        // finished sends nothing.
        completed = phase_ == Phase::Running;
        if (completed)
            finished = FinishLocked(done);
        // Setting Finished makes any later Encode from a pin return E_FAIL, or S_OK for an
        // end-of-stream sample.
        phase_ = Phase::Finished;
        kept = std::move(sinks_);
        input = std::move(input_);
        outputs = std::move(outputs_);
        metadata = std::move(metadata_);
        events = std::move(events_);
        writer_.reset();
    }
    // Released outside the lock: a sink's or a bag's last release runs foreign code.
    if (completed)
        Send(done, ENC_EVENT_DONE, finished, "done");
}

void JobCore::Send(const Sinks& sinks, uint32_t event, HRESULT status, const char* text)
{
    // A withheld event is still recorded but reaches no sink.
    const bool withheld = CallLog::EventWithheld(event);
    CallLog::Note("EncJob", "Event",
                  std::to_string(event) + " " + Hex(status) + (withheld ? " withheld" : ""));
    if (withheld)
        return;
    for (const auto& sink : sinks)
        sink->OnEvent(event, status, text, nullptr);
}

Job::~Job()
{
    // Shutdown finishes a running encode and drops the core's references before the job goes away.
    core_->Shutdown();
}

void* Job::Find(const GUID& iid)
{
    return iid == IID_IEncJob ? static_cast<IEncJob*>(this) : nullptr;
}

HRESULT Job::SetInput(IEncInput* input)
{
    HRESULT hr = CallLog::Enter(role_, "SetInput", {}, [] { return std::string(); });
    // A failing log result is returned as is; otherwise the core decides.
    return EncFailed(hr) ? hr : core_->SetInput(input);
}

HRESULT Job::AddOutputProfile(IEncOutputProfile* profile)
{
    HRESULT hr = CallLog::Enter(role_, "AddOutputProfile", {}, [] { return std::string(); });
    return EncFailed(hr) ? hr : core_->AddOutputProfile(profile);
}

HRESULT Job::GetOutputProfile(uint32_t index, IEncOutputProfile** profile)
{
    HRESULT hr =
        CallLog::Enter(role_, "GetOutputProfile", {}, [&] { return std::to_string(index); });
    // Each getter validates and clears its out-pointer before the log check, so the core only ever
    // receives a valid pointer.
    if (!profile)
        return E_POINTER;
    *profile = nullptr;
    return EncFailed(hr) ? hr : core_->GetOutputProfile(index, profile);
}

HRESULT Job::GetInput(IEncInput** input)
{
    HRESULT hr = CallLog::Enter(role_, "GetInput", {}, [] { return std::string(); });
    if (!input)
        return E_POINTER;
    *input = nullptr;
    return EncFailed(hr) ? hr : core_->GetInput(input);
}

HRESULT Job::GetMetadata(IEncPropertyBag** metadata)
{
    HRESULT hr = CallLog::Enter(role_, "GetMetadata", {}, [] { return std::string(); });
    if (!metadata)
        return E_POINTER;
    *metadata = nullptr;
    return EncFailed(hr) ? hr : core_->GetMetadata(metadata);
}

HRESULT Job::GetEventManager(IEncEventManager** manager)
{
    HRESULT hr = CallLog::Enter(role_, "GetEventManager", {}, [] { return std::string(); });
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    return EncFailed(hr) ? hr : core_->GetEventManager(manager);
}

HRESULT Job::StartEncoding(uint32_t flags)
{
    HRESULT hr = CallLog::Enter(role_, "StartEncoding", {}, [&] { return std::to_string(flags); });
    if (EncFailed(hr))
        return hr;
    // Only a flags value of zero is accepted.
    if (flags != 0)
        return E_INVALIDARG;
    return core_->StartEncoding();
}

} // namespace encsession
