/*
 * Loads the encoder library with dlopen, drives one encoding job through its interfaces and
 * inspects the written file with ffprobe and ffmpeg. SdkLibrary resolves the two exports, and
 * SdkJob uses them in a fixed order: Setup builds the factory, job, input, output profile,
 * destination, media profile and audience; ConfigurePins fetches and formats the pins; Start
 * begins encoding and creates the sample allocator. Only after that can the Push, End and Encode
 * calls hand over samples. TestSink records each event and status the job reports, and the Make
 * generators return the same bytes for the same arguments.
 */
#include "tests/encsession/SdkHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace enctest
{

SdkLibrary::SdkLibrary()
{
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved references fails
    // here rather than at its first call. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    handle = dlopen(QV_ENCSESSION_PATH, RTLD_NOW | RTLD_LOCAL);
    // Throwing from the constructor means the destructor never runs with a null handle.
    if (!handle)
        throw std::runtime_error(std::string("cannot load encsession.so: ") + dlerror());
    setAccessPath = reinterpret_cast<SetDLLAccessPathFunc>(dlsym(handle, "SetDLLAccessPath"));
    createFactory = reinterpret_cast<HXTCreateJobFactoryFunc>(dlsym(handle, "HXTCreateJobFactory"));
    // Both exports are needed by SdkJob::Setup, so a library missing either is refused at
    // construction.
    if (!setAccessPath || !createFactory)
        throw std::runtime_error("encsession.so lacks its exports");
}

SdkLibrary::~SdkLibrary()
{
    dlclose(handle);
}

// Hands out the sink only as the event-sink interface or the base interface. The out pointer is
// cleared first so a refusal never leaves a stale value, and a successful answer adds a reference
// the caller must release.
HRESULT TestSink::QueryInterface(const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IHXTEventSink) && !(iid == IID_IEncUnknown))
        return E_NOINTERFACE;
    AddRef();
    *object = this;
    return S_OK;
}

uint32_t TestSink::Release()
{
    // refs_ starts at 1, so the creator owns one reference and the object deletes itself when the
    // last holder releases.
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// The text and context arguments are ignored; only type and status are kept, at the same index in
// the two vectors.
HRESULT TestSink::OnEvent(uint32_t type, HRESULT status, const char*, void*)
{
    // The lock lets Events and Statuses copy a consistent pair of vectors while events may still
    // be arriving.
    std::lock_guard guard(lock_);
    events_.push_back(type);
    statuses_.push_back(status);
    return S_OK;
}

std::vector<uint32_t> TestSink::Events() const
{
    std::lock_guard guard(lock_);
    return events_;
}

std::vector<HRESULT> TestSink::Statuses() const
{
    std::lock_guard guard(lock_);
    return statuses_;
}

namespace
{

// The do/while(false) wrapper makes the macro one statement, so it works as the body of an
// unbraced if, as in Setup and Encode.
#define RETURN_IF_FAILED(call)                                                                     \
    do                                                                                             \
    {                                                                                              \
        HRESULT hr_ = (call);                                                                      \
        if (EncFailed(hr_))                                                                        \
            return hr_;                                                                            \
    } while (false)

// Creates an empty property bag through the factory; the bag is written into the caller's Ref,
// which drops any earlier value first.
HRESULT NewBag(IEncJobFactory* factory, Ref<IEncPropertyBag>& bag)
{
    return factory->CreateInstance(IID_IEncPropertyBag, bag.OutVoid());
}

} // namespace

// The sink starts with the one reference this job holds; the job's destructor gives it back.
SdkJob::SdkJob(SdkLibrary& library, JobSettings settings)
    : library_(library), settings_(std::move(settings)), sink_(new TestSink)
{
}

SdkJob::~SdkJob()
{
    // Every interface of the job is dropped before the sink's own reference, so the sink is
    // released last.
    Release();
    sink_->Release();
}

HRESULT SdkJob::Setup()
{
    // The access-path block: "name=value" entries, each NUL-ended, then an empty one.
    char block[2048] = {};
    // The offset moves past each entry's NUL. The zero-filled buffer then supplies the empty entry
    // that ends the block, because nothing is written after the last one.
    size_t at = 0;
    for (const char* entry : {"DT_Plugins=/opt/qv/plugins", "DT_Codecs=/opt/qv/codecs",
                              "DT_EncSDK=/opt/qv/tools", "DT_Common=/opt/qv/common"})
    {
        std::strcpy(block + at, entry);
        at += std::strlen(entry) + 1;
    }
    // The access path is set before the factory is created, and each later object comes from that
    // factory.
    RETURN_IF_FAILED(library_.setAccessPath(block));
    RETURN_IF_FAILED(library_.createFactory(factory_.Out()));

    IEncJobFactory* factory = factory_.get();
    RETURN_IF_FAILED(factory->CreateInstance(IID_IEncJob, job_.OutVoid()));
    {
        Ref<IEncEventManager> events;
        RETURN_IF_FAILED(job_->GetEventManager(events.Out()));
        // Subscribing before any other object is built lets the sink record events from the rest
        // of the setup.
        RETURN_IF_FAILED(events->Subscribe(sink_));
        subscribed_ = true;
    }
    {
        Ref<IEncPropertyBag> bag;
        RETURN_IF_FAILED(NewBag(factory, bag));
        RETURN_IF_FAILED(bag->SetString("pluginType", "mediaSinkInput"));
        RETURN_IF_FAILED(bag->SetBool("isRealTime", false));
        Ref<IEncInput> input;
        // Zero-valued trailing arguments are passed the same way in every BuildInstance call in
        // this harness.
        RETURN_IF_FAILED(factory->BuildInstance(IID_IEncInput, bag.get(), input.OutVoid(), 0, 0));
        RETURN_IF_FAILED(job_->SetInput(input.get()));
    }
    {
        Ref<IEncOutputProfile> output;
        RETURN_IF_FAILED(
            factory->BuildInstance(IID_IEncOutputProfile, nullptr, output.OutVoid(), 0, 0));
        RETURN_IF_FAILED(job_->AddOutputProfile(output.get()));
        Ref<IEncPropertyBag> bag;
        RETURN_IF_FAILED(NewBag(factory, bag));
        RETURN_IF_FAILED(bag->SetString("pluginType", "fileDestination"));
        RETURN_IF_FAILED(bag->SetString("pluginName", "rn-file-realmedia"));
        RETURN_IF_FAILED(bag->SetString("filename", settings_.path.c_str()));
        Ref<IEncDestination> destination;
        RETURN_IF_FAILED(
            factory->BuildInstance(IID_IEncDestination, bag.get(), destination.OutVoid(), 0, 0));
        RETURN_IF_FAILED(output->AddDestination(destination.get()));
    }
    Ref<IEncOutputProfile> output;
    // The profile is fetched back from the job by index 0, the one just added, instead of reusing
    // the local that went out of scope.
    RETURN_IF_FAILED(job_->GetOutputProfile(0, output.Out()));
    {
        Ref<IEncMediaProfile> media;
        RETURN_IF_FAILED(
            factory->BuildInstance(IID_IEncMediaProfile, nullptr, media.OutVoid(), 0, 0));
        RETURN_IF_FAILED(output->SetMediaProfile(media.get()));
        RETURN_IF_FAILED(media->SetString("videoMode", "normal"));
        RETURN_IF_FAILED(media->SetString("audioMode", "music"));
    }
    {
        Ref<IEncMediaProfile> media;
        RETURN_IF_FAILED(output->GetMediaProfile(media.Out()));
        Ref<IEncAudience> audience;
        RETURN_IF_FAILED(factory->CreateInstance(IID_IEncAudience, audience.OutVoid()));
        RETURN_IF_FAILED(audience->Initialize(0, 0));
        // This call's result is not checked, unlike every other setter here.
        audience->SetString("name", "Real Media Plugin");
        RETURN_IF_FAILED(audience->SetUINT("avgBitrate", settings_.avgBitrate));
        // The maximum rate is always four times the average from the settings, e.g. 1000000 gives
        // 4000000.
        RETURN_IF_FAILED(audience->SetUINT("maxBitrate", settings_.avgBitrate * 4));
        if (settings_.video)
            RETURN_IF_FAILED(AddVideoStream(audience.get()));
        if (settings_.audio)
            RETURN_IF_FAILED(AddAudioStream(audience.get()));
        RETURN_IF_FAILED(media->AddAudience(audience.get()));
    }
    Ref<IEncPropertyBag> metadata;
    RETURN_IF_FAILED(job_->GetMetadata(metadata.Out()));
    // Metadata pairs are applied last, in vector order; a repeated name is set again with the
    // later value.
    for (const auto& [name, value] : settings_.metadata)
        RETURN_IF_FAILED(metadata->SetString(name.c_str(), value.c_str()));
    return S_OK;
}

HRESULT SdkJob::AddVideoStream(IEncAudience* audience)
{
    Ref<IEncPropertyBag> bag;
    RETURN_IF_FAILED(NewBag(factory_.get(), bag));
    RETURN_IF_FAILED(bag->SetString("pluginType", "videoStream"));
    RETURN_IF_FAILED(bag->SetString("pluginName", "rn-videocodec-realvideo"));
    RETURN_IF_FAILED(bag->SetString("codecName", settings_.videoCodec.c_str()));
    RETURN_IF_FAILED(bag->SetString("encodingType", "vbrBitrate"));
    RETURN_IF_FAILED(bag->SetString("encodingComplexity", "high"));
    RETURN_IF_FAILED(bag->SetUINT("quality", 90));
    RETURN_IF_FAILED(bag->SetDouble("maxStartupLatency", 4.0));
    RETURN_IF_FAILED(bag->SetDouble("maxFrameRate", settings_.maxFrameRate));
    RETURN_IF_FAILED(bag->SetDouble("maxKeyFrameInterval", settings_.maxKeyFrameInterval));
    RETURN_IF_FAILED(bag->SetBool("enableLossProtection", false));
    Ref<IEncStream> stream;
    RETURN_IF_FAILED(factory_->BuildInstance(IID_IEncStream, bag.get(), stream.OutVoid(), 0, 0));
    return audience->AddStream(stream.get());
}

HRESULT SdkJob::AddAudioStream(IEncAudience* audience)
{
    Ref<IEncPropertyBag> bag;
    RETURN_IF_FAILED(NewBag(factory_.get(), bag));
    RETURN_IF_FAILED(bag->SetString("pluginType", "audioStream"));
    RETURN_IF_FAILED(bag->SetString("codecName", settings_.audioCodec.c_str()));
    // Only the codec name "ralf" selects the lossless plug-in; every other name, including the
    // default "cook", selects the other audio plug-in.
    RETURN_IF_FAILED(bag->SetString("pluginName", settings_.audioCodec == "ralf"
                                                      ? "rn-audiocodec-lossless"
                                                      : "rn-audiocodec-realaudio"));
    RETURN_IF_FAILED(bag->SetUINT("codecFlavor", 14));
    RETURN_IF_FAILED(bag->SetString("encodingComplexity", "high"));
    Ref<IEncPropertyBag> context;
    RETURN_IF_FAILED(NewBag(factory_.get(), context));
    RETURN_IF_FAILED(context->SetString("presentationType", "audio-video"));
    RETURN_IF_FAILED(context->SetString("audioMode", "music"));
    // The context travels as a nested bag under the stream's properties rather than as separate
    // keys.
    RETURN_IF_FAILED(bag->SetPropertyBag("streamContext", context.get()));
    Ref<IEncStream> stream;
    RETURN_IF_FAILED(factory_->BuildInstance(IID_IEncStream, bag.get(), stream.OutVoid(), 0, 0));
    return audience->AddStream(stream.get());
}

// Needs Setup to have succeeded, because it reads the input and output profile Setup attached to
// the job.
HRESULT SdkJob::ConfigurePins()
{
    Ref<IEncInput> input;
    RETURN_IF_FAILED(job_->GetInput(input.Out()));
    if (settings_.video)
    {
        Ref<IEncUnknown> pin;
        // GetPin returns the base interface, which is then queried once for the input pin kept in
        // videoPin_ and once for the format interface.
        RETURN_IF_FAILED(input->GetPin("videoInputPin", pin.Out()));
        RETURN_IF_FAILED(pin->QueryInterface(IID_IEncInputPin, videoPin_.OutVoid()));
        RETURN_IF_FAILED(videoPin_->Enable(1));
        Ref<IEncVideoPinFormat> format;
        RETURN_IF_FAILED(pin->QueryInterface(IID_IEncVideoPinFormat, format.OutVoid()));
        RETURN_IF_FAILED(format->SetFrameSize(settings_.width, settings_.height));
        RETURN_IF_FAILED(format->SetColorFormat(ENC_COLOR_YV12));
        // The rate is passed as a double, e.g. 30000/1001 gives about 29.97.
        RETURN_IF_FAILED(format->SetFrameRate(double(settings_.fpsNum) / settings_.fpsDen));
        Ref<IEncOutputProfile> output;
        RETURN_IF_FAILED(job_->GetOutputProfile(0, output.Out()));
        Ref<IEncMediaProfile> media;
        RETURN_IF_FAILED(output->GetMediaProfile(media.Out()));
        // The output size is set equal to the input size, so no scaling is requested.
        RETURN_IF_FAILED(media->SetUINT("outputWidth", settings_.width));
        RETURN_IF_FAILED(media->SetUINT("outputHeight", settings_.height));
    }
    if (settings_.audio)
    {
        Ref<IEncUnknown> pin;
        RETURN_IF_FAILED(input->GetPin("audioInputPin", pin.Out()));
        RETURN_IF_FAILED(pin->QueryInterface(IID_IEncInputPin, audioPin_.OutVoid()));
        RETURN_IF_FAILED(audioPin_->Enable(1));
        Ref<IEncAudioPinFormat> format;
        RETURN_IF_FAILED(pin->QueryInterface(IID_IEncAudioPinFormat, format.OutVoid()));
        RETURN_IF_FAILED(format->SetSampleRate(settings_.sampleRate));
        RETURN_IF_FAILED(format->SetSampleFormat(ENC_SAMPLE_PCM16));
        // Only a count of 1 gives mono; any other count, including 6, is declared stereo.
        RETURN_IF_FAILED(format->SetChannelFormat(settings_.channels == 1 ? ENC_CHANNELS_MONO
                                                                          : ENC_CHANNELS_STEREO));
    }
    return S_OK;
}

HRESULT SdkJob::Start()
{
    RETURN_IF_FAILED(job_->StartEncoding(0));
    // The allocator exists only after encoding started successfully; until then Deliver refuses
    // every sample with E_FAIL.
    return factory_->CreateInstance(IID_IEncSampleAllocator, allocator_.OutVoid());
}

HRESULT SdkJob::Deliver(IEncInputPin* pin, const uint8_t* data, size_t size, int64_t startMs,
                        int64_t endMs, uint32_t flags)
{
    if (!pin || !allocator_)
        return E_FAIL;
    Ref<IEncMediaSample> sample;
    RETURN_IF_FAILED(allocator_->GetSample(static_cast<uint32_t>(size), sample.Out()));
    // A zero-size sample, as used for end of stream, skips the buffer, so a null data pointer is
    // never copied from.
    if (size > 0)
    {
        uint8_t* buffer = nullptr;
        RETURN_IF_FAILED(sample->GetBuffer(&buffer, nullptr));
        std::memcpy(buffer, data, size);
    }
    // Flags are set only when non-zero, so ordinary samples never call SetFlags.
    if (flags)
        RETURN_IF_FAILED(sample->SetFlags(flags));
    RETURN_IF_FAILED(sample->SetTime(startMs, endMs));
    return pin->EncodeSample(sample.get());
}

HRESULT SdkJob::PushVideo(const std::vector<uint8_t>& frame, int64_t startUs, int64_t durationUs)
{
    // Start and end are each truncated to milliseconds from the exact microsecond values, so
    // rounding never accumulates: start 33333 with duration 33334 gives 33 to 66 ms.
    return Deliver(videoPin_.get(), frame.data(), frame.size(), startUs / 1000,
                   (startUs + durationUs) / 1000, 0);
}

HRESULT SdkJob::PushAudio(const std::vector<uint8_t>& pcm, int64_t startUs, int64_t durationUs)
{
    return Deliver(audioPin_.get(), pcm.data(), pcm.size(), startUs / 1000,
                   (startUs + durationUs) / 1000, 0);
}

HRESULT SdkJob::EndVideo(int64_t endUs)
{
    // End of stream is an empty sample whose start and end are both the stream's end time.
    return Deliver(videoPin_.get(), nullptr, 0, endUs / 1000, endUs / 1000,
                   ENC_SAMPLE_END_OF_STREAM);
}

HRESULT SdkJob::EndAudio(int64_t endUs)
{
    return Deliver(audioPin_.get(), nullptr, 0, endUs / 1000, endUs / 1000,
                   ENC_SAMPLE_END_OF_STREAM);
}

// Hands over video frames and 20 ms audio chunks in start-time order until both reach toUs. The
// first frame index is fromUs rounded up to a frame boundary: at 25/1 fps, fromUs 50000 gives
// (1250000 + 999999) / 1000000 = 2, which starts at 80000. The first chunk is rounded down, so
// chunk 2 starts at 40000, before fromUs.
HRESULT SdkJob::Encode(int64_t fromUs, int64_t toUs, bool end, int64_t offsetUs)
{
    const int64_t num = settings_.fpsNum;
    const int64_t den = settings_.fpsDen;
    // Integer frame start, truncated: at 30000/1001 fps frame 1 starts at 1001000000 / 30000 =
    // 33366 µs.
    auto frameStart = [&](int64_t index) { return index * den * 1000000 / num; };
    int64_t frame = (fromUs * num + den * 1000000 - 1) / (den * 1000000);
    constexpr int64_t kChunkUs = 20000;
    int64_t chunk = fromUs / kChunkUs;
    for (;;)
    {
        const int64_t videoAt = settings_.video ? frameStart(frame) : INT64_MAX;
        const int64_t audioAt = settings_.audio ? chunk * kChunkUs : INT64_MAX;
        // A disabled stream's time is INT64_MAX, so the loop ends when the enabled streams both
        // reach toUs. With both disabled it hands over nothing.
        if (std::min(videoAt, audioAt) >= toUs)
            break;
        // On equal times the video frame goes first.
        if (videoAt <= audioAt)
        {
            // Each duration is the gap to the next frame's truncated start, so consecutive frames
            // tile the time line exactly.
            const int64_t duration = frameStart(frame + 1) - videoAt;
            const std::vector<uint8_t> picture =
                settings_.grainyPictures ? MakeGrainyYv12(settings_.width, settings_.height, frame)
                                         : MakeYv12(settings_.width, settings_.height, frame);
            RETURN_IF_FAILED(PushVideo(picture, videoAt + offsetUs, duration));
            ++frame;
        }
        else
        {
            // The last chunk is cut at toUs: with toUs 50000 and a chunk at 40000, its duration is
            // 10000.
            const int64_t duration = std::min(kChunkUs, toUs - audioAt);
            // Sample indices come from the absolute chunk time, so one chunk's last equals the
            // next chunk's first and the tone stays continuous: at 44100 Hz, 20000 to 40000 µs
            // gives samples 882 to 1764.
            const int64_t first = audioAt * settings_.sampleRate / 1000000;
            const int64_t last = (audioAt + duration) * settings_.sampleRate / 1000000;
            RETURN_IF_FAILED(
                PushAudio(MakeTone(settings_.sampleRate, settings_.channels, first, last - first),
                          audioAt + offsetUs, duration));
            ++chunk;
        }
    }
    // The end time carries the same offset as the samples, so streams end where the last shifted
    // sample ends.
    if (end && settings_.video)
        RETURN_IF_FAILED(EndVideo(toUs + offsetUs));
    if (end && settings_.audio)
        RETURN_IF_FAILED(EndAudio(toUs + offsetUs));
    return S_OK;
}

// Ref::Reset nulls each pointer, so a second call, as from the destructor after an explicit
// Release, does nothing more. The allocator and job go before the pins and factory.
void SdkJob::Release()
{
    allocator_.Reset();
    job_.Reset();
    audioPin_.Reset();
    videoPin_.Reset();
    factory_.Reset();
}

std::vector<uint8_t> MakeYv12(uint32_t width, uint32_t height, int64_t index)
{
    // Chroma planes round odd sizes up: 321x241 gives 77361 luma bytes and 161*121 = 19481 bytes
    // per chroma plane.
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t((width + 1) / 2) * ((height + 1) / 2);
    std::vector<uint8_t> frame(luma + 2 * chroma);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            frame[size_t(y) * width + x] = static_cast<uint8_t>((x + y + index * 4) & 0xff);
    // The first chroma plane is 100 plus index mod 50 and the second is 150 minus it, so both stay
    // within 100 to 150 and cycle every 50 frames.
    std::fill(frame.begin() + luma, frame.begin() + luma + chroma, uint8_t(100 + index % 50));
    std::fill(frame.begin() + luma + chroma, frame.end(), uint8_t(150 - index % 50));
    return frame;
}

std::vector<uint8_t> MakeNoiseYv12(uint32_t width, uint32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    // Sized as width*height*3/2 directly, without the per-plane rounding MakeYv12 uses.
    std::vector<uint8_t> frame(size_t(width) * height * 3 / 2);
    for (auto& byte : frame)
        byte = static_cast<uint8_t>(random());
    return frame;
}

std::vector<uint8_t> MakeGrainyYv12(uint32_t width, uint32_t height, int64_t index)
{
    std::vector<uint8_t> frame = MakeYv12(width, height, index);
    // The seed depends only on the index, so frame n gets the same grain on every call while
    // neighbouring frames differ.
    std::mt19937 random(static_cast<uint32_t>(index) * 7919u + 1u);
    std::uniform_int_distribution<int> grain(-24, 24);
    // Grain touches only the luma plane, and each value is clamped to 0 to 255.
    for (size_t i = 0; i < size_t(width) * height; ++i)
        frame[i] = static_cast<uint8_t>(std::clamp(frame[i] + grain(random), 0, 255));
    return frame;
}

std::vector<uint8_t> MakeTone(uint32_t rate, uint32_t channels, int64_t first, int64_t count)
{
    std::vector<uint8_t> pcm(size_t(count) * channels * 2);
    for (int64_t i = 0; i < count; ++i)
    {
        // The phase uses the absolute sample number first + i, so separate calls join without a
        // jump.
        const double phase = 2 * M_PI * 440.0 * double(first + i) / rate;
        // The amplitude is 8000 out of 32767, and every channel gets the same value in host byte
        // order.
        const int16_t value = static_cast<int16_t>(8000 * std::sin(phase));
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(&pcm[(size_t(i) * channels + c) * 2], &value, 2);
    }
    return pcm;
}

std::pair<std::string, int> Run(const std::string& command)
{
    std::string output;
    // stderr is redirected into the pipe, so the returned output holds both streams.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {"cannot run: " + command, -1};
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    // -1 stands for a failed popen or a command that did not exit normally, such as one killed by
    // a signal.
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Returns the first stream whose codec_type matches, or null. The pointer stays valid only while
// this result's streams vector is unchanged.
const std::map<std::string, std::string>* ProbeResult::Stream(const std::string& type) const
{
    for (const auto& stream : streams)
    {
        auto found = stream.find("codec_type");
        if (found != stream.end() && found->second == type)
            return &stream;
    }
    return nullptr;
}

double ProbeResult::Duration() const
{
    auto found = format.find("duration");
    // -1 when ffprobe gave no duration; a non-numeric value such as "N/A" reads as 0 through atof.
    return found == format.end() ? -1 : std::atof(found->second.c_str());
}

ProbeResult Probe(const std::string& path)
{
    ProbeResult result;
    auto [output, status] =
        Run("ffprobe -v error -show_entries "
            "stream=index,codec_type,codec_name,width,height,sample_rate,channels,bit_rate,"
            "nb_read_packets:"
            "format=duration:format_tags -count_packets -of compact=p=1:nk=0 '" +
            path + "'");
    // On a failed run the result stays empty with ok false.
    if (status != 0)
        return result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string section;
        // With compact=p=1 each line starts with its section name, e.g.
        // "stream|index=0|codec_type=video", and the remaining fields are key=value pairs.
        std::getline(parts, section, '|');
        std::string part;
        while (std::getline(parts, part, '|'))
        {
            const size_t equals = part.find('=');
            // Splitting at the first '=' keeps later '=' characters in the value, and format tags
            // arrive under keys such as "tag:title".
            if (equals != std::string::npos)
                fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        if (section == "stream")
            result.streams.push_back(std::move(fields));
        else if (section == "format")
            result.format = std::move(fields);
    }
    // Success means a format section was found, not that any stream was.
    result.ok = !result.format.empty();
    return result;
}

std::vector<int> PacketSizes(const std::string& path)
{
    auto [output, status] =
        Run("ffprobe -v error -show_entries packet=size -of csv=p=0 '" + path + "'");
    std::vector<int> sizes;
    std::istringstream lines(output);
    std::string line;
    // A failed run yields an empty list; blank lines are skipped.
    while (status == 0 && std::getline(lines, line))
        if (!line.empty())
            sizes.push_back(std::atoi(line.c_str()));
    return sizes;
}

std::vector<PacketInfo> Packets(const std::string& path)
{
    auto [output, status] =
        Run("ffprobe -v error -show_entries packet=stream_index,pts_time,size,flags "
            "-of compact=p=0:nk=0 '" +
            path + "'");
    std::vector<PacketInfo> packets;
    std::istringstream lines(output);
    std::string line;
    while (status == 0 && std::getline(lines, line))
    {
        if (line.empty())
            continue;
        // A time ffprobe cannot give ("N/A") reads as NaN and fails any comparison.
        PacketInfo packet;
        packet.time = std::nan("");
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|'))
        {
            const size_t equals = field.find('=');
            const std::string key = field.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
            if (key == "stream_index")
                packet.stream = std::atoi(value.c_str());
            else if (key == "pts_time" && value != "N/A")
                packet.time = std::atof(value.c_str());
            else if (key == "size")
                packet.size = std::atoi(value.c_str());
            else if (key == "flags")
                packet.key = value.find('K') != std::string::npos;
        }
        packets.push_back(packet);
    }
    return packets;
}

std::vector<PictureHeader> PictureHeaders(const std::string& path)
{
    // The decoder logs "num:<n> ... type:<t>" per picture: n is the header's number times 128,
    // carried on past the 8 bits, and t is 1 for an intra picture.
    auto [output, status] =
        Run("ffmpeg -nostdin -hide_banner -debug pict -i '" + path + "' -map 0:v -f null -");
    std::vector<PictureHeader> pictures;
    for (size_t at = output.find("num:"); status == 0 && at != std::string::npos;
         at = output.find("num:", at + 4))
    {
        const size_t type = output.find("type:", at);
        // A "num:" with no later "type:" ends the scan instead of pairing with a wrong type.
        if (type == std::string::npos)
            break;
        PictureHeader picture;
        // Dividing by 128 recovers the header number: "num:384" gives 3.
        picture.number = std::atoi(output.c_str() + at + 4) / 128;
        picture.intra = std::atoi(output.c_str() + type + 5) == 1;
        pictures.push_back(picture);
    }
    return pictures;
}

std::vector<std::vector<uint8_t>> DecodedLuma(const std::string& path, uint32_t width,
                                              uint32_t height)
{
    std::vector<std::vector<uint8_t>> pictures;
    FILE* pipe = popen(("ffmpeg -nostdin -v quiet -i '" + path +
                        "' -map 0:v -f rawvideo -pix_fmt gray - 2>/dev/null")
                           .c_str(),
                       "r");
    if (!pipe)
        return pictures;
    // gray output is one byte per pixel, so each picture is exactly width*height bytes.
    std::vector<uint8_t> picture(size_t(width) * height);
    // Only full pictures are kept: a short read at the end of the stream stops the loop and its
    // partial bytes are dropped.
    while (fread(picture.data(), 1, picture.size(), pipe) == picture.size())
        pictures.push_back(picture);
    pclose(pipe);
    return pictures;
}

std::string DecodeErrors(const std::string& path)
{
    auto [output, status] = Run("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
    // A failure that printed nothing still returns non-empty text, so the caller sees it was not a
    // clean decode.
    if (status != 0 && output.empty())
        output = "ffmpeg exited with " + std::to_string(status);
    return output;
}

} // namespace enctest
