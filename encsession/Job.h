#pragma once

#include "encsession/ComObject.h"
#include "encsession/Input.h"
#include "encsession/PropertyBag.h"
#include "encsession/RmWriter.h"

#include <memory>
#include <mutex>
#include <vector>

namespace encsession
{

class MediaSample;

class OutputProfile final : public ComObject<IEncOutputProfile>
{
public:
    OutputProfile() : ComObject("EncOutputProfile") {}

    HRESULT AddDestination(IEncDestination* destination) override;
    HRESULT SetMediaProfile(IEncMediaProfile* profile) override;
    HRESULT GetMediaProfile(IEncMediaProfile** profile) override;

    std::vector<RefPtr<Destination>> Destinations() const;
    RefPtr<MediaProfile> Media() const;

private:
    void* Find(const GUID& iid) override;

    mutable std::mutex lock_;
    std::vector<RefPtr<Destination>> destinations_;
    RefPtr<MediaProfile> media_;
};

// The state of one encoding job. Every call that changes it holds its one lock; events are
// sent after the lock is let go, so a sink may call back into the job.
class JobCore : public std::enable_shared_from_this<JobCore>
{
public:
    JobCore();

    HRESULT SetInput(IEncInput* input);
    HRESULT AddOutputProfile(IEncOutputProfile* profile);
    HRESULT GetOutputProfile(uint32_t index, IEncOutputProfile** profile);
    HRESULT GetInput(IEncInput** input);
    HRESULT GetMetadata(IEncPropertyBag** metadata);
    HRESULT GetEventManager(IEncEventManager** manager);
    HRESULT StartEncoding();

    HRESULT Subscribe(IHXTEventSink* sink);
    HRESULT Unsubscribe(IHXTEventSink* sink);

    HRESULT Encode(StreamKind kind, const MediaSample& sample);

    // The job's last reference is gone: a running file is completed, "done" is sent.
    void Shutdown();

private:
    enum class Phase
    {
        Setup,
        Running,
        Finished
    };
    using Sinks = std::vector<RefPtr<IHXTEventSink>>;

    HRESULT GatherSettings(RmSettings& settings);
    // Completes the file; the caller sends "done" to the returned sinks.
    HRESULT FinishLocked(Sinks& notify);
    static void Send(const Sinks& sinks, uint32_t event, HRESULT status, const char* text);

    std::mutex lock_;
    Phase phase_ = Phase::Setup;
    RefPtr<Input> input_;
    std::vector<RefPtr<OutputProfile>> outputs_;
    RefPtr<PropertyBag> metadata_;
    RefPtr<IEncEventManager> events_;
    Sinks sinks_;
    std::unique_ptr<RmWriter> writer_;
    bool streams_[2] = {false, false};
    bool ended_[2] = {false, false};
};

class Job final : public ComObject<IEncJob>
{
public:
    Job() : ComObject("EncJob"), core_(std::make_shared<JobCore>()) {}

    HRESULT SetInput(IEncInput* input) override;
    HRESULT AddOutputProfile(IEncOutputProfile* profile) override;
    HRESULT GetOutputProfile(uint32_t index, IEncOutputProfile** profile) override;
    HRESULT GetInput(IEncInput** input) override;
    HRESULT GetMetadata(IEncPropertyBag** metadata) override;
    HRESULT GetEventManager(IEncEventManager** manager) override;
    HRESULT StartEncoding(uint32_t flags) override;

private:
    ~Job() override;
    void* Find(const GUID& iid) override;

    std::shared_ptr<JobCore> core_;
};

} // namespace encsession
