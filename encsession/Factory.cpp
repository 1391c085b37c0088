/*
 * Builds the SDK's objects on request and holds the two exported entry points. HXTCreateJobFactory
 * hands out a Factory. Its CreateInstance and BuildInstance both record the call through CallLog,
 * clear the out-pointer, and then pass to Make. Make picks the class from the interface id, and
 * for inputs, destinations and streams it checks the property bag's pluginType first.
 * InterfaceName turns an id into a readable name for those records, and SetDLLAccessPath parses
 * the caller's block of name=value entries only to validate and record it.
 */
#include "encsession/Factory.h"

#include "encsession/Input.h"
#include "encsession/Job.h"
#include "encsession/PropertyBag.h"
#include "encsession/Samples.h"

extern "C"
{
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace encsession
{
namespace
{

// Pairs an interface id with the name InterfaceName prints for it.
struct NamedInterface
{
    const GUID* iid;
    const char* name;
};

// InterfaceName searches this in order; an id absent here is printed in its braced hex form
// instead.
constexpr NamedInterface kInterfaces[] = {
    {&IID_IEncUnknown, "EncUnknown"},
    {&IID_IEncJobFactory, "EncJobFactory"},
    {&IID_IEncJob, "EncJob"},
    {&IID_IEncPropertyBag, "EncPropertyBag"},
    {&IID_IEncInput, "EncInput"},
    {&IID_IEncDestination, "EncDestination"},
    {&IID_IEncOutputProfile, "EncOutputProfile"},
    {&IID_IEncMediaProfile, "EncMediaProfile"},
    {&IID_IEncAudience, "EncAudience"},
    {&IID_IEncStream, "EncStream"},
    {&IID_IEncInputPin, "EncInputPin"},
    {&IID_IEncVideoPinFormat, "EncVideoPinFormat"},
    {&IID_IEncAudioPinFormat, "EncAudioPinFormat"},
    {&IID_IEncSampleAllocator, "EncSampleAllocator"},
    {&IID_IEncMediaSample, "EncMediaSample"},
    {&IID_IEncEventManager, "EncEventManager"},
    {&IID_IHXTEventSink, "IHXTEventSink"},
};

// The block the caller passes is 2048 bytes: "name=value" entries, each ended by a NUL, and
// an empty entry after the last.
constexpr size_t kAccessBlockBytes = 2048;

// Appends each entry of the block to entries and succeeds only on reaching the empty terminating
// entry within kAccessBlockBytes. For example, "a=1\0b=2\0\0" yields two entries and true. An
// entry without '=', or a block with no empty entry inside the limit, gives false and keeps any
// entries already appended.
bool ParseAccessBlock(const char* block, std::vector<std::string>& entries)
{
    size_t at = 0;
    while (at < kAccessBlockBytes)
    {
        // The search is bounded by the bytes left, so a missing NUL is caught here rather than
        // read past the block.
        const void* end = std::memchr(block + at, '\0', kAccessBlockBytes - at);
        if (!end)
            return false;
        const size_t length = static_cast<const char*>(end) - (block + at);
        if (length == 0)
            return true;
        std::string entry(block + at, length);
        if (entry.find('=') == std::string::npos)
            return false;
        entries.push_back(std::move(entry));
        // Skips the entry and its NUL: after "a=1" at offset 0, the next entry starts at offset 4.
        at += length + 1;
    }
    return false;
}

// Converts to the named interface first, so the void pointer handed out is that interface's
// address within the object, which is what a caller casting back to Interface needs.
template <class Object, class Interface> void* Hand(Object* made)
{
    return static_cast<Interface*>(made);
}

} // namespace

std::string InterfaceName(const GUID& iid)
{
    for (const auto& known : kInterfaces)
        if (*known.iid == iid)
            return known.name;
    // A GUID prints as 38 characters (32 hex digits, four dashes and two braces), so 40 bytes hold
    // it with its NUL.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  iid.data1, iid.data2, iid.data3, iid.data4[0], iid.data4[1], iid.data4[2],
                  iid.data4[3], iid.data4[4], iid.data4[5], iid.data4[6], iid.data4[7]);
    return text;
}

void* Factory::Find(const GUID& iid)
{
    // The factory answers only for its own interface; any other id yields null.
    return iid == IID_IEncJobFactory ? static_cast<IEncJobFactory*>(this) : nullptr;
}

HRESULT Factory::CreateInstance(const GUID& iid, void** object)
{
    // The log result is checked only after the out-pointer is validated and cleared, so a failing
    // CallLog result still leaves *object null.
    HRESULT hr = CallLog::Enter(role_, "CreateInstance", {}, [&] { return InterfaceName(iid); });
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // With no bag, Make refuses inputs, destinations and streams with E_INVALIDARG, so those can
    // only come from BuildInstance.
    return EncFailed(hr) ? hr : Make(iid, nullptr, object);
}

HRESULT Factory::BuildInstance(const GUID& iid, IEncPropertyBag* bag, void** object,
                               uint32_t reserved1, uint32_t reserved2)
{
    HRESULT hr = CallLog::Enter(role_, "BuildInstance", {},
                                [&]
                                {
                                    return InterfaceName(iid) + (bag ? " bag " : " none ") +
                                           std::to_string(reserved1) + " " +
                                           std::to_string(reserved2);
                                });
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (EncFailed(hr))
        return hr;
    // Both reserved values must be zero; anything else is rejected before any object is made.
    if (reserved1 != 0 || reserved2 != 0)
        return E_INVALIDARG;
    return Make(iid, bag, object);
}

HRESULT Factory::Make(const GUID& iid, IEncPropertyBag* bag, void** object)
{
    // A bag from which PropertiesOf gets no properties is refused rather than treated as absent.
    const Properties* values = bag ? PropertiesOf(bag) : nullptr;
    if (bag && !values)
        return E_INVALIDARG;
    try
    {
        // Each new object is handed out as the requested interface. An id not listed here, such as
        // EncJobFactory or EncInputPin, gets E_NOINTERFACE with *object still null.
        if (iid == IID_IEncJob)
            *object = Hand<Job, IEncJob>(new Job);
        else if (iid == IID_IEncPropertyBag)
            *object = Hand<PropertyBag, IEncPropertyBag>(new PropertyBag);
        else if (iid == IID_IEncAudience)
            *object = Hand<Audience, IEncAudience>(new Audience);
        else if (iid == IID_IEncMediaProfile)
            *object = Hand<MediaProfile, IEncMediaProfile>(new MediaProfile);
        else if (iid == IID_IEncOutputProfile)
            *object = Hand<OutputProfile, IEncOutputProfile>(new OutputProfile);
        else if (iid == IID_IEncSampleAllocator)
            *object = Hand<SampleAllocator, IEncSampleAllocator>(new SampleAllocator);
        else if (iid == IID_IEncInput || iid == IID_IEncDestination || iid == IID_IEncStream)
        {
            // These are described by a bag whose "pluginType" says what to build.
            if (!values)
                return E_INVALIDARG;
            const auto type = values->String("pluginType");
            if (iid == IID_IEncInput)
            {
                if (type != "mediaSinkInput")
                    return ENC_E_INVALID_SETTINGS;
                *object = Hand<Input, IEncInput>(new Input);
            }
            else if (iid == IID_IEncDestination)
            {
                // A destination also needs a non-empty filename, the value JobCore later uses as
                // the output path.
                const auto filename = values->String("filename");
                if (type != "fileDestination" || !filename || filename->empty())
                    return ENC_E_INVALID_SETTINGS;
                *object = Hand<Destination, IEncDestination>(
                    new Destination("EncDestination", *values, IID_IEncDestination));
            }
            else
            {
                if (type != "videoStream" && type != "audioStream")
                    return ENC_E_INVALID_SETTINGS;
                *object =
                    Hand<Stream, IEncStream>(new Stream("EncStream", *values, IID_IEncStream));
            }
        }
        else
            return E_NOINTERFACE;
    }
    catch (const std::bad_alloc&)
    {
        // An allocation failure while constructing an object leaves *object null and reports
        // E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace encsession

using encsession::CallLog;

extern "C" HRESULT SetDLLAccessPath(const char* block)
{
    CallLog::Reload();
    std::vector<std::string> entries;
    // Parsing happens before the call is recorded so the recorded text can list the entries; a
    // null block leaves entries empty.
    const bool parsed = block && encsession::ParseAccessBlock(block, entries);
    HRESULT hr = CallLog::Enter("", "SetDLLAccessPath", {},
                                [&]
                                {
                                    std::string shown;
                                    for (const auto& entry : entries)
                                        shown += (shown.empty() ? "" : " ") + entry;
                                    return shown;
                                });
    if (EncFailed(hr))
        return hr;
    // A null block is reported only after the log check, so a failing log result takes precedence
    // over E_POINTER.
    if (!block)
        return E_POINTER;
    // The block is checked and recorded only: every codec we use is built into FFmpeg.
    return parsed ? S_OK : E_INVALIDARG;
}

extern "C" HRESULT HXTCreateJobFactory(IEncJobFactory** factory)
{
    CallLog::Reload();
    // The codecs' notes (rate-control and clipping remarks) mean nothing to a user of the
    // program; keep errors only, unless the host chose a log level of its own.
    if (av_log_get_level() == AV_LOG_INFO)
        av_log_set_level(AV_LOG_ERROR);
    HRESULT hr = CallLog::Enter("", "HXTCreateJobFactory", {}, [] { return std::string(); });
    // Unlike SetDLLAccessPath, the null check here comes before the log result, so *factory is
    // cleared whenever it can be.
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    if (EncFailed(hr))
        return hr;
    // A nothrow new turns an allocation failure into E_OUTOFMEMORY instead of an exception leaving
    // this extern "C" function.
    auto* made = new (std::nothrow) encsession::Factory;
    if (!made)
        return E_OUTOFMEMORY;
    *factory = made;
    return S_OK;
}
