// A minimal encoding SDK for the cases the stand-in cannot show: a job that never reports
// "started" or "done", and calls that succeed without handing out their object. Every object
// is one class that answers every role. Behaviour comes from QV_FAKESDK, a comma-separated
// list read when the factory is made: no-started, no-done, null-output-profile,
// null-media-profile, null-audience.
#include "encsession/EncSdk.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// One flag per word that QV_FAKESDK may list.
struct Behaviour
{
    bool noStarted = false;
    bool noDone = false;
    bool nullOutputProfile = false;
    bool nullMediaProfile = false;
    bool nullAudience = false;
};

// All the objects of one job share this state; the mutex guards the sinks and pin counters, and
// behaviour is written under it only when a factory is created.
struct JobState
{
    std::mutex mutex;
    Behaviour behaviour;
    std::vector<IHXTEventSink*> sinks;
    // Net count of Enable calls: +1 for each enable and -1 for each disable.
    int enabledPins = 0;
    int endedPins = 0;
    // Set by the first end of stream that completes the job, so at most one done event is sent per
    // factory.
    bool done = false;
};

JobState g_job;

// Wrapping both sides in commas matches only whole words: ",no-started,no-done," contains
// ",no-done," but not ",no,". An empty list never matches, and blanks are not trimmed, so "
// no-done" doesn't count.
bool Has(const std::string& list, const char* word)
{
    return ("," + list + ",").find("," + std::string(word) + ",") != std::string::npos;
}

// The sink list is copied under the lock and the events are sent outside it, so a sink that
// subscribes or unsubscribes inside OnEvent doesn't block on the non-recursive mutex.
void Send(uint32_t event)
{
    std::vector<IHXTEventSink*> sinks;
    {
        std::lock_guard<std::mutex> lock(g_job.mutex);
        sinks = g_job.sinks;
    }
    for (IHXTEventSink* sink : sinks)
        sink->OnEvent(event, S_OK, "", nullptr);
}

// Every role is the same class, so any object can be asked for any listed interface, and each
// object starts with one reference.
class Everything final : public IEncJobFactory,
                         public IEncJob,
                         public IEncAudience,
                         public IEncMediaProfile,
                         public IEncInput,
                         public IEncDestination,
                         public IEncStream,
                         public IEncOutputProfile,
                         public IEncInputPin,
                         public IEncVideoPinFormat,
                         public IEncAudioPinFormat,
                         public IEncSampleAllocator,
                         public IEncMediaSample,
                         public IEncEventManager
{
public:
    // The size is the sample buffer in bytes; objects made for other roles keep an empty buffer.
    explicit Everything(uint32_t size = 0) : m_buffer(size) {}

    // Cast returns null for an unknown interface, so the caller's pointer is cleared before
    // E_NOINTERFACE is returned; success adds a reference.
    HRESULT QueryInterface(const GUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = Cast(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // Factory
    HRESULT CreateInstance(const GUID& iid, void** object) override
    {
        // With null-audience set, the audience request reports success yet hands back no object.
        if (iid == IID_IEncAudience && g_job.behaviour.nullAudience)
        {
            *object = nullptr;
            return S_OK;
        }
        return Make(iid, object);
    }
    // The property bag and both numbers are ignored; a fresh object is made as with
    // CreateInstance.
    HRESULT BuildInstance(const GUID& iid, IEncPropertyBag*, void** object, uint32_t,
                          uint32_t) override
    {
        return Make(iid, object);
    }

    // Job
    HRESULT SetInput(IEncInput*) override { return S_OK; }
    HRESULT AddOutputProfile(IEncOutputProfile*) override { return S_OK; }
    HRESULT GetOutputProfile(uint32_t, IEncOutputProfile** profile) override
    {
        return Hand(g_job.behaviour.nullOutputProfile, IID_IEncOutputProfile, profile);
    }
    HRESULT GetInput(IEncInput** input) override { return Hand(false, IID_IEncInput, input); }
    HRESULT GetMetadata(IEncPropertyBag** metadata) override
    {
        return Hand(false, IID_IEncPropertyBag, metadata);
    }
    HRESULT GetEventManager(IEncEventManager** manager) override
    {
        return Hand(false, IID_IEncEventManager, manager);
    }
    // The started event is sent on the caller's thread before StartEncoding returns, unless
    // no-started is set.
    HRESULT StartEncoding(uint32_t) override
    {
        if (!g_job.behaviour.noStarted)
            Send(ENC_EVENT_STARTED);
        return S_OK;
    }

    // Bags, audience, media profile
    HRESULT SetBool(const char*, bool) override { return S_OK; }
    HRESULT SetUINT(const char*, uint32_t) override { return S_OK; }
    HRESULT SetDouble(const char*, double) override { return S_OK; }
    HRESULT SetString(const char*, const char*) override { return S_OK; }
    HRESULT SetPropertyBag(const char*, IEncPropertyBag*) override { return S_OK; }
    HRESULT Initialize(uint32_t, uint32_t) override { return S_OK; }
    HRESULT AddStream(IEncStream*) override { return S_OK; }
    HRESULT AddAudience(IEncAudience*) override { return S_OK; }

    // Input, output profile
    HRESULT GetPin(const char*, IEncUnknown** pin) override
    {
        return Hand(false, IID_IEncInputPin, reinterpret_cast<IEncInputPin**>(pin));
    }
    HRESULT AddDestination(IEncDestination*) override { return S_OK; }
    HRESULT SetMediaProfile(IEncMediaProfile*) override { return S_OK; }
    HRESULT GetMediaProfile(IEncMediaProfile** profile) override
    {
        return Hand(g_job.behaviour.nullMediaProfile, IID_IEncMediaProfile, profile);
    }

    // Pins
    HRESULT Enable(uint32_t enabled) override
    {
        std::lock_guard<std::mutex> lock(g_job.mutex);
        g_job.enabledPins += enabled ? 1 : -1;
        return S_OK;
    }
    // Samples whose flags are not exactly the end-of-stream value are accepted and dropped; the
    // cast relies on the sample having come from GetSample. With one enabled pin, the first end of
    // stream makes endedPins 1 >= 1, so the job is marked done, and a second one finds done
    // already set.
    HRESULT EncodeSample(IEncMediaSample* sample) override
    {
        if (static_cast<Everything*>(sample)->m_flags != ENC_SAMPLE_END_OF_STREAM)
            return S_OK;
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(g_job.mutex);
            ++g_job.endedPins;
            finished = g_job.endedPins >= g_job.enabledPins && !g_job.done;
            // done becomes true even under no-done, so the event is withheld instead of being sent
            // later.
            g_job.done = g_job.done || finished;
        }
        // Send takes the lock itself, so it is called only after the lock block has ended.
        if (finished && !g_job.behaviour.noDone)
            Send(ENC_EVENT_DONE);
        return S_OK;
    }
    HRESULT SetFrameSize(uint32_t, uint32_t) override { return S_OK; }
    HRESULT SetColorFormat(uint32_t) override { return S_OK; }
    HRESULT SetFrameRate(double) override { return S_OK; }
    HRESULT SetSampleRate(uint32_t) override { return S_OK; }
    HRESULT SetSampleFormat(uint32_t) override { return S_OK; }
    HRESULT SetChannelFormat(uint32_t) override { return S_OK; }

    // Samples
    HRESULT GetSample(uint32_t size, IEncMediaSample** sample) override
    {
        *sample = new Everything(size);
        return S_OK;
    }
    // The size pointer may be null, in which case only the data pointer is filled.
    HRESULT GetBuffer(uint8_t** data, uint32_t* size) override
    {
        *data = m_buffer.data();
        if (size)
            *size = uint32_t(m_buffer.size());
        return S_OK;
    }
    HRESULT SetFlags(uint32_t flags) override
    {
        m_flags = flags;
        return S_OK;
    }
    HRESULT SetTime(int64_t, int64_t) override { return S_OK; }

    // Events
    HRESULT Subscribe(IHXTEventSink* sink) override
    {
        // The sink keeps the reference taken here until Unsubscribe releases it.
        sink->AddRef();
        std::lock_guard<std::mutex> lock(g_job.mutex);
        g_job.sinks.push_back(sink);
        return S_OK;
    }
    HRESULT Unsubscribe(IHXTEventSink* sink) override
    {
        {
            std::lock_guard<std::mutex> lock(g_job.mutex);
            std::erase(g_job.sinks, sink);
        }
        sink->Release();
        return S_OK;
    }

private:
    // The property bag is reached through IEncAudience so the conversion follows a single base
    // path.
    void* Cast(const GUID& iid)
    {
        if (iid == IID_IEncJobFactory)
            return static_cast<IEncJobFactory*>(this);
        if (iid == IID_IEncJob)
            return static_cast<IEncJob*>(this);
        if (iid == IID_IEncPropertyBag)
            return static_cast<IEncPropertyBag*>(static_cast<IEncAudience*>(this));
        if (iid == IID_IEncAudience)
            return static_cast<IEncAudience*>(this);
        if (iid == IID_IEncMediaProfile)
            return static_cast<IEncMediaProfile*>(this);
        if (iid == IID_IEncInput)
            return static_cast<IEncInput*>(this);
        if (iid == IID_IEncDestination)
            return static_cast<IEncDestination*>(this);
        if (iid == IID_IEncStream)
            return static_cast<IEncStream*>(this);
        if (iid == IID_IEncOutputProfile)
            return static_cast<IEncOutputProfile*>(this);
        if (iid == IID_IEncInputPin)
            return static_cast<IEncInputPin*>(this);
        if (iid == IID_IEncVideoPinFormat)
            return static_cast<IEncVideoPinFormat*>(this);
        if (iid == IID_IEncAudioPinFormat)
            return static_cast<IEncAudioPinFormat*>(this);
        if (iid == IID_IEncSampleAllocator)
            return static_cast<IEncSampleAllocator*>(this);
        if (iid == IID_IEncEventManager)
            return static_cast<IEncEventManager*>(this);
        return nullptr;
    }
    // The new object starts at 1, QueryInterface raises it to 2 and Release leaves the caller's 1;
    // if QueryInterface fails, Release drops it to 0 and deletes it.
    static HRESULT Make(const GUID& iid, void** object)
    {
        auto* made = new Everything;
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }
    // When null is set, this reports success with no object, which is how the null-output-profile
    // and null-media-profile cases are shown.
    template <class T> static HRESULT Hand(bool null, const GUID& iid, T** object)
    {
        if (null)
        {
            *object = nullptr;
            return S_OK;
        }
        return Make(iid, reinterpret_cast<void**>(object));
    }

    // Starts at 1 for the creator's reference; it is atomic because references may be released on
    // another thread.
    std::atomic<uint32_t> m_refs{1};
    std::vector<uint8_t> m_buffer;
    uint32_t m_flags = 0;
};
} // namespace

// Any path is accepted and ignored.
extern "C" ENCSDK_EXPORT HRESULT SetDLLAccessPath(const char*)
{
    return S_OK;
}

extern "C" ENCSDK_EXPORT HRESULT HXTCreateJobFactory(IEncJobFactory** factory)
{
    // The variable is read again on each call, so every new factory takes the behaviour of the
    // current environment.
    const char* text = std::getenv("QV_FAKESDK");
    const std::string list = text ? text : "";
    {
        std::lock_guard<std::mutex> lock(g_job.mutex);
        g_job.behaviour = {Has(list, "no-started"), Has(list, "no-done"),
                           Has(list, "null-output-profile"), Has(list, "null-media-profile"),
                           Has(list, "null-audience")};
        // Sinks and counters from an earlier job are dropped, so each factory starts a new job
        // with no pins enabled.
        g_job.sinks.clear();
        g_job.enabledPins = 0;
        g_job.endedPins = 0;
        g_job.done = false;
    }
    *factory = new Everything;
    return S_OK;
}
