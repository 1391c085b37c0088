/*
 * Drives one job of the encoding SDK, loaded at run time from a process-wide folder or from the
 * plug-in's own folder. Setup builds the job in order, each step only after the one before
 * succeeded: library and factory, job and event sink, input, file output, media profile, audience
 * with its streams, and metadata. ConfigureVideoPin and ConfigureAudioPin then enable the SDK's
 * input pins. StartEncoding starts the job and makes the sample allocator, the Encode methods feed
 * samples until a null sample ends each stream, and WaitForCompletion waits for the sink's end
 * report. Pins, allocator and sink are shared with the streaming threads under m_objectsMutex.
 */
#include "realmedia_plugin/RMEncoder.h"

#include "realmedia_plugin/AnsiText.h"
#include "realmedia_plugin/PluginFolder.h"

#include <dlfcn.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace
{
// Wait limits shared by every encoder in the process; they are atomic because SetWaitLimits may
// store them while another encoder's thread loads one for a wait.
std::atomic<int64_t> g_startLimitMs{CRMEncoder::DEFAULT_START_LIMIT.count()};
std::atomic<int64_t> g_doneLimitMs{CRMEncoder::DEFAULT_DONE_LIMIT.count()};
// Guards g_sdkFolder, which SetSdkFolder writes and LoadSdk copies; an empty folder means the
// plug-in's own folder.
std::mutex g_sdkFolderMutex;
std::string g_sdkFolder;

// Bits per second, used when no file bitrate text can be read.
constexpr uint32_t DEFAULT_AVG_BITRATE = 1000000;

// A call that succeeded but handed out no object is a failure too: nothing may use it. The
// reference is read here, after the call that fills it has run.
template <class T> HRESULT Got(HRESULT hr, const CEncRef<T>& object)
{
    // Example: S_OK with the reference still null becomes E_POINTER; a failed hr is passed on
    // unchanged.
    if (EncFailed(hr))
        return hr;
    return object ? hr : E_POINTER;
}

// Ends the enclosing function with the failed HRESULT; the expression is evaluated once.
#define RM_RETURN_IF_FAILED(expression)                                                            \
    do                                                                                             \
    {                                                                                              \
        const HRESULT hr_ = (expression);                                                          \
        if (EncFailed(hr_))                                                                        \
            return hr_;                                                                            \
    } while (0)

// A wide text in UTF-8; nothing for a null text or one that has no UTF-8 form.
std::optional<std::string> Narrow(const wchar_t* text)
{
    // ToAnsi's error code is dropped: the caller only learns that there is no text, and then
    // chooses its default.
    std::unique_ptr<char[]> ansi;
    if (!text || EncFailed(ToAnsi(text, &ansi)))
        return std::nullopt;
    return std::string(ansi.get());
}

// The leading decimal number of a text as the C library reads it (0 when there is none);
// a number beyond the 64-bit range reads as the nearest end of it.
int64_t LeadingInteger(const std::string& text)
{
    // Example: "128 kbps" reads 128, "abc" reads 0 and "-5" reads -5.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The leading floating-point number of a text (0 when there is none), read the same way
// whatever the locale's decimal separator.
double LeadingDouble(const std::string& text)
{
    const char* first = text.c_str();
    const char* last = first + text.size();
    // from_chars accepts neither leading white space nor a '+', so both are skipped first, as
    // strtod would skip them; " +29.97fps" reads 29.97 and "fps" reads 0.
    while (first < last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() ? value : 0.0;
}

// Example: -5 gives 0, and 5000000000 gives 4294967295.
uint32_t ClampToUint32(int64_t value)
{
    if (value < 0)
        return 0;
    if (value > int64_t(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// factor * value without leaving the 64-bit range; the result is clamped afterwards anyway.
int64_t Scale(int64_t value, int64_t factor)
{
    // Clamping to plus or minus 2^32 first keeps the product inside int64 for the factors used
    // here. For example, 10^12 with factor 1000 becomes 4294967296000, which ClampToUint32 then
    // turns into 4294967295.
    constexpr int64_t limit = int64_t(std::numeric_limits<uint32_t>::max()) + 1;
    if (value > limit)
        value = limit;
    if (value < -limit)
        value = -limit;
    return value * factor;
}

// A custom value of the parameter set in UTF-8; nothing when it is absent, empty or has no
// UTF-8 form.
std::optional<std::string> CustomValue(IMMAVParameter* params, const wchar_t* name)
{
    // The buffer is zeroed and its last character forced to NUL, so Narrow reads a terminated text
    // even when GetValueString fills the whole buffer; any non-zero return counts as absent.
    wchar_t buffer[MM_VALUE_BUFFER_CHARS] = {};
    if (params->GetValueString(name, buffer) != 0)
        return std::nullopt;
    buffer[MM_VALUE_BUFFER_CHARS - 1] = L'\0';
    return Narrow(buffer);
}

int64_t CustomInteger(IMMAVParameter* params, const wchar_t* name, int64_t fallback)
{
    const auto value = CustomValue(params, name);
    // The fallback applies only when the value is absent or unconvertible; a present but
    // non-numeric value reads 0, e.g. quality "best" gives 0.
    return value ? LeadingInteger(*value) : fallback;
}

double CustomDouble(IMMAVParameter* params, const wchar_t* name, double fallback)
{
    const auto value = CustomValue(params, name);
    return value ? LeadingDouble(*value) : fallback;
}

// Only 0 and 1 have their own names; every other level, negatives included, is "high", as is the
// default 2 that the callers pass.
const char* ComplexityName(int64_t level)
{
    switch (level)
    {
    case 0:
        return "low";
    case 1:
        return "medium";
    default:
        return "high";
    }
}

// Closes a dlopen handle, both for the unique_ptr in LoadSdk and for Shutdown.
struct LibraryCloser
{
    void operator()(void* library) const { dlclose(library); }
};
} // namespace

CRMEncoder::CRMEncoder()
{
    std::memset(m_accessPath, 0, sizeof(m_accessPath));
}

CRMEncoder::~CRMEncoder()
{
    // Releases whatever Setup and StartEncoding built, in Shutdown's order.
    Shutdown();
}

// Process-wide: the new limits apply to the next wait of every encoder, not only this one's.
void CRMEncoder::SetWaitLimits(std::chrono::milliseconds started, std::chrono::milliseconds done)
{
    g_startLimitMs = started.count();
    g_doneLimitMs = done.count();
}

void CRMEncoder::SetSdkFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_sdkFolderMutex);
    g_sdkFolder = folder;
}

// Only these SDK codes have their own engine code. Any other failure becomes MM_E_OTHER, and any
// success code, not only S_OK, becomes MM_OK.
int CRMEncoder::EngineCodeFromHResult(HRESULT hr)
{
    switch (hr)
    {
    case ENC_E_CODEC_NOT_FOUND:
        return MM_E_CODEC_NOT_FOUND;
    case ENC_E_FORMAT_NOT_SUPPORTED:
        return MM_E_CODEC_OPEN1;
    case ENC_E_CODEC_INIT_FAILED:
        return MM_E_CODEC_OPEN2;
    case ENC_E_INVALID_SETTINGS:
        return MM_E_OUTPUT_FORMAT;
    case E_OUTOFMEMORY:
        return MM_E_STREAMING;
    default:
        return EncFailed(hr) ? MM_E_OTHER : MM_OK;
    }
}

// A failed step leaves what the earlier steps built in place, for Shutdown to release. Setup needs
// m_params, and LoadSdk refuses a second call, so one encoder is set up once.
int CRMEncoder::Setup(const char* path)
{
    if (!path || !m_params)
        return MM_E_FAIL;
    HRESULT hr = LoadSdk();
    if (EncSucceeded(hr))
        hr = CreateJob();
    if (EncSucceeded(hr))
        hr = SetupInput();
    if (EncSucceeded(hr))
        hr = SetupOutput(path);
    if (EncSucceeded(hr))
        hr = SetupMediaProfile();
    if (EncSucceeded(hr))
        hr = SetupAudience();
    if (EncSucceeded(hr))
        hr = SetupMetadata();
    return EncFailed(hr) ? MM_E_FAIL : MM_OK;
}

// Builds the block SetDLLAccessPath reads: NUL-terminated KEY=VALUE entries followed by one more
// NUL. With folder "/p/" it holds "DT_Plugins=/p/plugins", "DT_Codecs=/p/codecs",
// "DT_EncSDK=/p/tools" and "DT_Common=/p/common", each ended by a NUL, then the closing zero.
HRESULT CRMEncoder::WriteAccessPathBlock(const std::string& folder)
{
    static const char* const entries[][2] = {{"DT_Plugins", "plugins"},
                                             {"DT_Codecs", "codecs"},
                                             {"DT_EncSDK", "tools"},
                                             {"DT_Common", "common"}};
    // Zeroing first supplies the closing zero, whatever an earlier block left in the buffer.
    std::memset(m_accessPath, 0, sizeof(m_accessPath));
    size_t used = 0;
    for (const auto& entry : entries)
    {
        // Each entry with its NUL, and one more zero after the last one, must fit.
        const size_t room = sizeof(m_accessPath) - used - 1;
        const int written =
            std::snprintf(m_accessPath + used, room, "%s=%s%s", entry[0], folder.c_str(), entry[1]);
        // snprintf reports the length it wanted, so a length of room or more means the entry was
        // cut; the whole block is then cleared and the load fails instead of passing a partial
        // path.
        if (written < 0 || size_t(written) >= room)
        {
            std::memset(m_accessPath, 0, sizeof(m_accessPath));
            return E_FAIL;
        }
        // The +1 steps over the entry's NUL, so the next entry starts right after it.
        used += size_t(written) + 1;
    }
    return S_OK;
}

HRESULT CRMEncoder::LoadSdk()
{
    // A second call is refused while the library is held.
    if (m_library)
        return E_FAIL;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_sdkFolderMutex);
        folder = g_sdkFolder;
    }
    if (folder.empty())
        folder = GetPluginFolder();
    if (folder.empty())
        return E_FAIL;
    // The subfolder names are appended directly, so the folder must end in '/'.
    if (folder.back() != '/')
        folder += '/';

    RM_RETURN_IF_FAILED(WriteAccessPathBlock(folder));

    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // SDK's symbols out of later lookups. Until it is released, the unique_ptr closes the library
    // on each early return.
    std::unique_ptr<void, LibraryCloser> library(
        dlopen((folder + "tools/encsession.so").c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        return E_FAIL;
    auto setAccessPath =
        reinterpret_cast<SetDLLAccessPathFunc>(dlsym(library.get(), "SetDLLAccessPath"));
    if (!setAccessPath)
        return E_FAIL;
    // From here on the handle belongs to m_library, so a later failure leaves the library for
    // Shutdown to close.
    m_library = library.release();
    // m_accessPath is a member and stays unchanged until Shutdown clears it, after the library is
    // closed.
    RM_RETURN_IF_FAILED(setAccessPath(m_accessPath));

    auto createFactory =
        reinterpret_cast<HXTCreateJobFactoryFunc>(dlsym(m_library, "HXTCreateJobFactory"));
    if (!createFactory)
        return E_FAIL;
    // Every later step needs the factory; Got turns a null factory into a failure.
    return Got(createFactory(m_factory.Out()), m_factory);
}

HRESULT CRMEncoder::CreateJob()
{
    RM_RETURN_IF_FAILED(Got(m_factory->CreateInstance(IID_IEncJob, m_job.OutVoid()), m_job));

    // The reference taken by AddRef is the one m_sink adopts and releases on Reset.
    auto* sink = new CRMEventSink;
    sink->AddRef();
    m_sink = CEncRef<CRMEventSink>(sink);

    CEncRef<IEncEventManager> events;
    RM_RETURN_IF_FAILED(Got(m_job->GetEventManager(events.Out()), events));
    RM_RETURN_IF_FAILED(events->Subscribe(m_sink.Get()));
    // Tells Unsubscribe that there is a subscription to undo.
    m_subscribed = true;
    return S_OK;
}

// The input takes samples through its input pins (see EnableSdkPin), not in real time.
HRESULT CRMEncoder::SetupInput()
{
    CEncRef<IEncPropertyBag> bag;
    RM_RETURN_IF_FAILED(Got(m_factory->CreateInstance(IID_IEncPropertyBag, bag.OutVoid()), bag));
    RM_RETURN_IF_FAILED(bag->SetString("pluginType", "mediaSinkInput"));
    RM_RETURN_IF_FAILED(bag->SetBool("isRealTime", false));

    CEncRef<IEncInput> input;
    RM_RETURN_IF_FAILED(
        Got(m_factory->BuildInstance(IID_IEncInput, bag.Get(), input.OutVoid(), 0, 0), input));
    return m_job->SetInput(input.Get());
}

// The output profile joins the job first, so later steps find it as output profile 0; the
// destination writes the file at path.
HRESULT CRMEncoder::SetupOutput(const char* path)
{
    CEncRef<IEncOutputProfile> output;
    RM_RETURN_IF_FAILED(Got(
        m_factory->BuildInstance(IID_IEncOutputProfile, nullptr, output.OutVoid(), 0, 0), output));
    RM_RETURN_IF_FAILED(m_job->AddOutputProfile(output.Get()));

    CEncRef<IEncPropertyBag> bag;
    RM_RETURN_IF_FAILED(Got(m_factory->CreateInstance(IID_IEncPropertyBag, bag.OutVoid()), bag));
    RM_RETURN_IF_FAILED(bag->SetString("pluginType", "fileDestination"));
    RM_RETURN_IF_FAILED(bag->SetString("pluginName", "rn-file-realmedia"));
    RM_RETURN_IF_FAILED(bag->SetString("filename", path));

    CEncRef<IEncDestination> destination;
    RM_RETURN_IF_FAILED(
        Got(m_factory->BuildInstance(IID_IEncDestination, bag.Get(), destination.OutVoid(), 0, 0),
            destination));
    return output->AddDestination(destination.Get());
}

// The media profile is attached to output profile 0 before SetupAudience reads it back from there.
HRESULT CRMEncoder::SetupMediaProfile()
{
    CEncRef<IEncOutputProfile> output;
    RM_RETURN_IF_FAILED(Got(m_job->GetOutputProfile(0, output.Out()), output));

    CEncRef<IEncMediaProfile> media;
    RM_RETURN_IF_FAILED(
        Got(m_factory->BuildInstance(IID_IEncMediaProfile, nullptr, media.OutVoid(), 0, 0), media));
    RM_RETURN_IF_FAILED(output->SetMediaProfile(media.Get()));
    RM_RETURN_IF_FAILED(media->SetString("videoMode", "normal"));
    return media->SetString("audioMode", "music");
}

HRESULT CRMEncoder::SetupAudience()
{
    CEncRef<IEncOutputProfile> output;
    RM_RETURN_IF_FAILED(Got(m_job->GetOutputProfile(0, output.Out()), output));
    CEncRef<IEncMediaProfile> media;
    RM_RETURN_IF_FAILED(Got(output->GetMediaProfile(media.Out()), media));

    CEncRef<IEncAudience> audience;
    RM_RETURN_IF_FAILED(
        Got(m_factory->CreateInstance(IID_IEncAudience, audience.OutVoid()), audience));
    RM_RETURN_IF_FAILED(audience->Initialize(0, 0));
    // The audience's name is informative only; the job works without it.
    audience->SetString("name", "Real Media Plugin");

    // Typed in kilobits per second; the SDK wants bits.
    const auto average = Narrow(m_params->GetFileBitrate());
    // Example: a file bitrate of "128" gives 128000; when no text can be read, the default of
    // 1000000 applies.
    const uint32_t avgBitrate =
        average ? ClampToUint32(Scale(LeadingInteger(*average), 1000)) : DEFAULT_AVG_BITRATE;
    const auto maximum = Narrow(m_params->GetFileMaxBitrate());
    // A maximum text is scaled by 2000, e.g. "256" gives 512000; without one, the maximum is four
    // times the average, 4000000 for the default.
    const uint32_t maxBitrate = maximum ? ClampToUint32(Scale(LeadingInteger(*maximum), 2000))
                                        : ClampToUint32(Scale(avgBitrate, 4));
    RM_RETURN_IF_FAILED(audience->SetUINT("avgBitrate", avgBitrate));
    RM_RETURN_IF_FAILED(audience->SetUINT("maxBitrate", maxBitrate));

    // Each enabled kind adds one stream; with both kinds disabled, the audience is added with no
    // stream.
    if (m_params->GetVideoEnable())
        RM_RETURN_IF_FAILED(AddVideoStream(audience.Get()));
    if (m_params->GetAudioEnable())
        RM_RETURN_IF_FAILED(AddAudioStream(audience.Get()));
    return media->AddAudience(audience.Get());
}

HRESULT CRMEncoder::AddVideoStream(IEncAudience* audience)
{
    CEncRef<IEncPropertyBag> bag;
    RM_RETURN_IF_FAILED(Got(m_factory->CreateInstance(IID_IEncPropertyBag, bag.OutVoid()), bag));

    // The default applies when the codec text is null or has no UTF-8 form.
    const std::string codec = Narrow(m_params->GetVideoCodec()).value_or("rv9");
    // Only encodingType 1 selects constant bitrate; any other number, or none, selects vbrBitrate.
    const bool cbr = CustomInteger(m_params, L"encodingType", 0) == 1;
    const char* complexity = ComplexityName(CustomInteger(m_params, L"encodingComplexity_v", 2));
    const uint32_t quality = ClampToUint32(CustomInteger(m_params, L"quality", 90));
    const double latency = CustomDouble(m_params, L"maxStartupLatency", 4.0);
    const auto frameRateText = Narrow(m_params->GetVideoFrameRate());
    // Example: a frame rate text of "25" gives 25.0; when none can be read, 30.0 applies.
    const double frameRate = frameRateText ? LeadingDouble(*frameRateText) : 30.0;
    const double keyFrameInterval = CustomDouble(m_params, L"maxKeyFrameInterval", 10.0);
    const auto lossProtection = CustomValue(m_params, L"enableLossProtection");
    // Any present value other than exactly "0" turns protection on, e.g. "1" or "yes"; an absent
    // value turns it off.
    const bool protect = lossProtection && *lossProtection != "0";

    RM_RETURN_IF_FAILED(bag->SetString("pluginType", "videoStream"));
    RM_RETURN_IF_FAILED(bag->SetString("pluginName", "rn-videocodec-realvideo"));
    RM_RETURN_IF_FAILED(bag->SetString("codecName", codec.c_str()));
    RM_RETURN_IF_FAILED(bag->SetString("encodingType", cbr ? "cbr" : "vbrBitrate"));
    RM_RETURN_IF_FAILED(bag->SetString("encodingComplexity", complexity));
    RM_RETURN_IF_FAILED(bag->SetUINT("quality", quality));
    RM_RETURN_IF_FAILED(bag->SetDouble("maxStartupLatency", latency));
    RM_RETURN_IF_FAILED(bag->SetDouble("maxFrameRate", frameRate));
    RM_RETURN_IF_FAILED(bag->SetDouble("maxKeyFrameInterval", keyFrameInterval));
    RM_RETURN_IF_FAILED(bag->SetBool("enableLossProtection", protect));

    CEncRef<IEncStream> stream;
    RM_RETURN_IF_FAILED(
        Got(m_factory->BuildInstance(IID_IEncStream, bag.Get(), stream.OutVoid(), 0, 0), stream));
    return audience->AddStream(stream.Get());
}

HRESULT CRMEncoder::AddAudioStream(IEncAudience* audience)
{
    CEncRef<IEncPropertyBag> bag;
    RM_RETURN_IF_FAILED(Got(m_factory->CreateInstance(IID_IEncPropertyBag, bag.OutVoid()), bag));

    // The default applies when the codec text is null or has no UTF-8 form; the codec name also
    // chooses the plug-in below, where "ralf" takes the lossless one.
    const std::string codec = Narrow(m_params->GetAudioCodec()).value_or("cook");
    const uint32_t flavor = ClampToUint32(CustomInteger(m_params, L"codecFlavor", 14));
    const char* complexity = ComplexityName(CustomInteger(m_params, L"encodingComplexity_a", 2));
    // Only the value 1 selects audio-only presentation, and only 1 selects voice mode; anything
    // else keeps audio-video and music.
    const bool audioOnly = CustomInteger(m_params, L"presentationType", 0) == 1;
    const bool voice = CustomInteger(m_params, L"audioMode", 0) == 1;

    RM_RETURN_IF_FAILED(bag->SetString("pluginType", "audioStream"));
    RM_RETURN_IF_FAILED(bag->SetString("codecName", codec.c_str()));
    RM_RETURN_IF_FAILED(bag->SetString("pluginName", codec == "ralf" ? "rn-audiocodec-lossless"
                                                                     : "rn-audiocodec-realaudio"));
    RM_RETURN_IF_FAILED(bag->SetUINT("codecFlavor", flavor));
    RM_RETURN_IF_FAILED(bag->SetString("encodingComplexity", complexity));

    // The presentation type and audio mode go into a separate bag, nested under streamContext.
    CEncRef<IEncPropertyBag> context;
    RM_RETURN_IF_FAILED(
        Got(m_factory->CreateInstance(IID_IEncPropertyBag, context.OutVoid()), context));
    RM_RETURN_IF_FAILED(
        context->SetString("presentationType", audioOnly ? "audio-only" : "audio-video"));
    RM_RETURN_IF_FAILED(context->SetString("audioMode", voice ? "voice" : "music"));
    RM_RETURN_IF_FAILED(bag->SetPropertyBag("streamContext", context.Get()));

    CEncRef<IEncStream> stream;
    RM_RETURN_IF_FAILED(
        Got(m_factory->BuildInstance(IID_IEncStream, bag.Get(), stream.OutVoid(), 0, 0), stream));
    return audience->AddStream(stream.Get());
}

HRESULT CRMEncoder::SetupMetadata()
{
    CEncRef<IEncPropertyBag> metadata;
    RM_RETURN_IF_FAILED(Got(m_job->GetMetadata(metadata.Out()), metadata));

    // Only fields with a non-empty UTF-8 text are written; a null, empty or unconvertible field is
    // skipped without error.
    const struct
    {
        const char* name;
        const wchar_t* value;
    } fields[] = {{"Title", m_params->GetFileTitle()},
                  {"Author", m_params->GetFileAuthor()},
                  {"Copyright", m_params->GetFileCopyright()},
                  {"Keywords", m_params->GetFileKeywords()},
                  {"Description", m_params->GetFileComment()}};
    for (const auto& field : fields)
    {
        const auto value = Narrow(field.value);
        if (value && !value->empty())
            RM_RETURN_IF_FAILED(metadata->SetString(field.name, value->c_str()));
    }
    return S_OK;
}

// The job input's pin of that name, as its object and as an input pin, enabled.
HRESULT CRMEncoder::EnableSdkPin(const char* name, CEncRef<IEncUnknown>& pinObject,
                                 CEncRef<IEncInputPin>& pin)
{
    CEncRef<IEncInput> input;
    RM_RETURN_IF_FAILED(Got(m_job->GetInput(input.Out()), input));
    RM_RETURN_IF_FAILED(Got(input->GetPin(name, pinObject.Out()), pinObject));
    RM_RETURN_IF_FAILED(Got(pinObject->QueryInterface(IID_IEncInputPin, pin.OutVoid()), pin));
    return pin->Enable(1);
}

int CRMEncoder::ConfigureVideoPin(const MMMediaType* type)
{
    // The format block is read as a bitmap header, so the major type must be video and the block
    // present.
    if (!m_job || !type || type->majorType != MM_MAJOR_VIDEO || !type->format)
        return MM_E_FAIL;
    const auto* header = static_cast<const MMBitmapInfoHeader*>(type->format);
    // No frame rate without a denominator, and no frame without a size.
    if (type->frameRateDen == 0 || header->width <= 0 || header->height <= 0)
        return MM_E_FAIL;
    const uint32_t width = static_cast<uint32_t>(header->width);
    const uint32_t height = static_cast<uint32_t>(header->height);
    // Bytes of one 4:2:0 frame, a full-size luma plane and two quarter-size chroma planes: 640x480
    // gives 460800. Frames past the int32 range are refused, and every video sample is later
    // compared with this size.
    const int64_t frameBytes = int64_t(width) * int64_t(height) * 3 / 2;
    if (frameBytes > std::numeric_limits<int32_t>::max())
        return MM_E_FAIL;

    CEncRef<IEncUnknown> pinObject;
    CEncRef<IEncInputPin> pin;
    if (EncFailed(EnableSdkPin("videoInputPin", pinObject, pin)))
        return MM_E_FAIL;

    auto configure = [&]() -> HRESULT
    {
        CEncRef<IEncVideoPinFormat> format;
        RM_RETURN_IF_FAILED(
            Got(pinObject->QueryInterface(IID_IEncVideoPinFormat, format.OutVoid()), format));
        RM_RETURN_IF_FAILED(format->SetFrameSize(width, height));
        RM_RETURN_IF_FAILED(format->SetColorFormat(ENC_COLOR_YV12));
        // The quotient of the two integers, as the SDK has always been given it.
        RM_RETURN_IF_FAILED(format->SetFrameRate(double(type->frameRateNum / type->frameRateDen)));

        CEncRef<IEncOutputProfile> output;
        RM_RETURN_IF_FAILED(Got(m_job->GetOutputProfile(0, output.Out()), output));
        CEncRef<IEncMediaProfile> media;
        RM_RETURN_IF_FAILED(Got(output->GetMediaProfile(media.Out()), media));
        RM_RETURN_IF_FAILED(media->SetUINT("outputWidth", width));
        return media->SetUINT("outputHeight", height);
    };
    if (EncFailed(configure()))
    {
        // The stream stays out of the job, so the job does not wait for its end.
        pin->Enable(0);
        return MM_E_FAIL;
    }
    // Pin and frame size are stored together under the lock, because EncodeVideoSample reads both
    // on a streaming thread.
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    m_videoPin = std::move(pin);
    m_videoFrameBytes = frameBytes;
    return MM_OK;
}

int CRMEncoder::ConfigureAudioPin(const MMMediaType* type)
{
    if (!m_job || !type || type->majorType != MM_MAJOR_AUDIO || !type->format)
        return MM_E_FAIL;
    const auto* wave = static_cast<const MMWaveFormat*>(type->format);
    // Without channels or a sample rate there is no frame size or timing, so the type is refused.
    if (wave->channels == 0 || wave->samplesPerSec == 0)
        return MM_E_FAIL;

    CEncRef<IEncUnknown> pinObject;
    CEncRef<IEncInputPin> pin;
    if (EncFailed(EnableSdkPin("audioInputPin", pinObject, pin)))
        return MM_E_FAIL;

    auto configure = [&]() -> HRESULT
    {
        CEncRef<IEncAudioPinFormat> format;
        RM_RETURN_IF_FAILED(
            Got(pinObject->QueryInterface(IID_IEncAudioPinFormat, format.OutVoid()), format));
        RM_RETURN_IF_FAILED(format->SetSampleRate(wave->samplesPerSec));
        RM_RETURN_IF_FAILED(format->SetSampleFormat(ENC_SAMPLE_PCM16));
        // One channel is declared mono; two or more are declared stereo, and sound with more than
        // two channels is downmixed in EncodeSample.
        return format->SetChannelFormat(wave->channels == 1 ? ENC_CHANNELS_MONO
                                                            : ENC_CHANNELS_STEREO);
    };
    if (EncFailed(configure()))
    {
        pin->Enable(0);
        return MM_E_FAIL;
    }
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    m_audioPin = std::move(pin);
    // One frame holds a 16-bit sample of every channel.
    m_audioFrameBytes = int64_t(wave->channels) * 2;
    // Example: 6 channels give 12-byte frames and a downmix; 2 channels give 4-byte frames and no
    // downmix.
    m_downmix = wave->channels > 2 ? std::make_unique<CStereoDownmix>(wave->channels) : nullptr;
    return MM_OK;
}

// Needs a completed Setup. m_started is set before the start wait, so WaitForCompletion knows the
// job runs even when that wait times out.
int CRMEncoder::StartEncoding()
{
    if (!m_job || !m_factory || !m_sink)
        return MM_E_OTHER;
    HRESULT hr = m_job->StartEncoding(0);
    if (EncFailed(hr))
    {
        // The first failure is recorded before it is mapped to an engine code.
        Failed(hr);
        return EngineCodeFromHResult(hr);
    }
    m_started = true;
    // On a timeout no allocator is made, so every later EncodeSample call returns MM_E_FAIL.
    if (!m_sink->WaitStarted(std::chrono::milliseconds(g_startLimitMs.load())))
        return MM_E_OTHER;
    // The allocator is made under the lock because EncodeSample reads it on the streaming threads.
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    hr =
        Got(m_factory->CreateInstance(IID_IEncSampleAllocator, m_allocator.OutVoid()), m_allocator);
    if (EncFailed(hr))
        return EngineCodeFromHResult(hr);
    return MM_OK;
}

int CRMEncoder::EncodeVideoSample(const MMMediaSample* sample)
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    // The lock is held for the whole sample, so Shutdown cannot release the pin or the allocator
    // during it, and video and audio samples take turns.
    return EncodeSample(m_videoPin.Get(), sample, true, m_videoEndTime, m_videoEndDelivered);
}

int CRMEncoder::EncodeAudioSample(const MMMediaSample* sample)
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    return EncodeSample(m_audioPin.Get(), sample, false, m_audioEndTime, m_audioEndDelivered);
}

// Converts one engine sample into an SDK sample on the pin, or sends the stream's end for a null
// sample. endTime and endDelivered are the stream's own fields, passed in by the two public
// callers.
int CRMEncoder::EncodeSample(IEncInputPin* pin, const MMMediaSample* sample, bool video,
                             int64_t& endTime, bool& endDelivered)
{
    if (!pin || !m_allocator)
        return MM_E_FAIL;

    CEncRef<IEncMediaSample> out;
    if (!sample)
    {
        // The end marker is an empty sample stamped at the end time of the stream's last sample,
        // the engine's time divided by 1000.
        HRESULT hr = Got(m_allocator->GetSample(0, out.Out()), out);
        if (EncSucceeded(hr))
            hr = out->SetFlags(ENC_SAMPLE_END_OF_STREAM);
        if (EncSucceeded(hr))
            hr = out->SetTime(endTime / 1000, endTime / 1000);
        if (EncSucceeded(hr))
            hr = pin->EncodeSample(out.Get());
        if (EncFailed(hr))
            return Failed(hr);
        // Read by WaitForCompletion, which waits only when every configured stream has sent its
        // end.
        endDelivered = true;
        return MM_OK;
    }

    // Only what the agreed format promises is read: one whole frame, or whole audio frames.
    const int64_t size = sample->size;
    // Example for stereo audio (4-byte frames): 4096 bytes pass and 4098 are refused; a video
    // sample must be exactly m_videoFrameBytes long.
    if (size < 0 || (size > 0 && !sample->data))
        return MM_E_FAIL;
    if (video ? size != m_videoFrameBytes : size % m_audioFrameBytes != 0)
        return MM_E_FAIL;
    int64_t end = 0;
    // The end time is computed before any work, so a sample whose start plus duration overflows
    // int64 is refused.
    if (__builtin_add_overflow(sample->startTime, sample->duration, &end))
        return MM_E_FAIL;

    // The SDK was told stereo for sound of more channels: it gets two channels a frame.
    const bool downmix = !video && m_downmix;
    // Downmixed frames are 4 bytes, two 16-bit channels: 1200 bytes of 6-channel sound (100 frames
    // of 12 bytes) become 400.
    const int64_t outSize = downmix ? size / m_audioFrameBytes * 4 : size;
    if (EncFailed(Got(m_allocator->GetSample(uint32_t(outSize), out.Out()), out)))
        return MM_E_FAIL;
    uint8_t* buffer = nullptr;
    // capacity goes in as the size asked for and comes back as what the buffer holds; less than
    // outSize is refused.
    uint32_t capacity = uint32_t(outSize);
    if (EncFailed(out->GetBuffer(&buffer, &capacity)) || (outSize > 0 && !buffer) ||
        capacity < uint32_t(outSize))
        return MM_E_FAIL;

    const uint8_t* in = sample->data;
    if (video)
    {
        // I420 in, YV12 out: the two chroma planes change places during the one copy.
        const size_t luma = size_t(2 * size / 3);
        const size_t chroma = luma / 4;
        std::memcpy(buffer, in, luma);
        std::memcpy(buffer + luma, in + luma + chroma, chroma);
        std::memcpy(buffer + luma + chroma, in + luma, chroma);
        const size_t copied = luma + 2 * chroma;
        std::memcpy(buffer + copied, in + copied, size_t(size) - copied);
    }
    else if (downmix)
    {
        // Mix gets the frame count and writes two channels per frame into buffer.
        m_downmix->Mix(in, size_t(size / m_audioFrameBytes), buffer);
    }
    else if (size > 0)
    {
        std::memcpy(buffer, in, size_t(size));
    }

    // The stream's end time advances before this sample is encoded, so a later end marker carries
    // this sample's end even if the encode fails.
    endTime = end;
    HRESULT hr = out->SetTime(sample->startTime / 1000, end / 1000);
    if (EncSucceeded(hr))
        hr = pin->EncodeSample(out.Get());
    return EncFailed(hr) ? Failed(hr) : MM_OK;
}

// Only the first failure is kept, because the exchange succeeds only while m_failure is still
// S_OK. Always returns MM_E_FAIL for the caller to pass on.
int CRMEncoder::Failed(HRESULT hr)
{
    HRESULT none = S_OK;
    m_failure.compare_exchange_strong(none, hr);
    return MM_E_FAIL;
}

// The encoder's own failure wins; the sink's failure is known only after WaitForCompletion has
// copied it.
HRESULT CRMEncoder::Failure() const
{
    const HRESULT own = m_failure.load();
    return EncFailed(own) ? own : m_sinkFailure.load();
}

// A stream whose pin was never configured counts as ended. Whatever the wait gives, the sink's
// failure is copied and the sink and allocator are released; the job itself stays for Shutdown
// unless the wait timed out.
int CRMEncoder::WaitForCompletion()
{
    bool endsDelivered = false;
    {
        std::lock_guard<std::mutex> lock(m_objectsMutex);
        endsDelivered =
            (!m_videoPin || m_videoEndDelivered) && (!m_audioPin || m_audioEndDelivered);
    }
    bool timedOut = false;
    // Nothing is waited for when the job never started or the sink has already reported its end.
    if (m_started && m_sink && !m_sink->IsDone())
    {
        // A job that was refused the end of a stream cannot finish by itself: no waiting then.
        if (!endsDelivered || !m_sink->WaitDone(std::chrono::milliseconds(g_doneLimitMs.load())))
            timedOut = true;
    }

    std::lock_guard<std::mutex> lock(m_objectsMutex);
    if (m_sink)
        m_sinkFailure = m_sink->Failure();
    Unsubscribe();
    m_sink.Reset();
    m_allocator.Reset();
    // A job that never reported its end is given up: releasing it finalises what it wrote.
    if (timedOut)
        ReleaseJob();
    // A file whose end could not be written (a full disk) is no finished file either.
    return timedOut || EncFailed(m_sinkFailure.load()) ? MM_E_OTHER : MM_OK;
}

// The flag is cleared even when the event manager cannot be had, so a later call does not try
// again.
void CRMEncoder::Unsubscribe()
{
    if (m_subscribed && m_job && m_sink)
    {
        CEncRef<IEncEventManager> events;
        if (EncSucceeded(Got(m_job->GetEventManager(events.Out()), events)))
            events->Unsubscribe(m_sink.Get());
    }
    m_subscribed = false;
}

// The job reference goes first, then the pins taken from its input.
void CRMEncoder::ReleaseJob()
{
    m_job.Reset();
    m_audioPin.Reset();
    m_videoPin.Reset();
}

// Releases in the reverse order of Setup: the subscription while job and sink still exist, the
// SDK's objects before their factory, and all of them before the library that holds their code is
// closed. A second call finds everything already reset.
void CRMEncoder::Shutdown()
{
    std::lock_guard<std::mutex> lock(m_objectsMutex);
    Unsubscribe();
    m_allocator.Reset();
    m_sink.Reset();
    ReleaseJob();
    m_factory.Reset();
    if (m_library)
    {
        LibraryCloser()(m_library);
        m_library = nullptr;
    }
    std::memset(m_accessPath, 0, sizeof(m_accessPath));
}
