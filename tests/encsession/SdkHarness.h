#pragma once
// Drives encsession.so as the RealMedia plug-in does: loaded with dlopen, a job built from
// bags, pins configured from media formats, samples handed over with millisecond times.
// Also generates YV12 pictures and PCM tones and reads results back with ffprobe/ffmpeg.

#include "encsession/EncSdk.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace enctest
{

// An owned reference for the test side.
template <class T> class Ref
{
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    void Reset()
    {
        if (ptr_)
            ptr_->Release();
        ptr_ = nullptr;
    }
    T** Out()
    {
        Reset();
        return &ptr_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

class SdkLibrary
{
public:
    SdkLibrary();
    ~SdkLibrary();
    SdkLibrary(const SdkLibrary&) = delete;
    SdkLibrary& operator=(const SdkLibrary&) = delete;

    void* handle = nullptr;
    SetDLLAccessPathFunc setAccessPath = nullptr;
    HXTCreateJobFactoryFunc createFactory = nullptr;
};

// Counts the job's events in the order they come.
class TestSink final : public IHXTEventSink
{
public:
    HRESULT QueryInterface(const GUID& iid, void** object) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;
    HRESULT OnEvent(uint32_t type, HRESULT status, const char* text, void* context) override;

    std::vector<uint32_t> Events() const;
    std::vector<HRESULT> Statuses() const;

private:
    std::atomic<uint32_t> refs_{1};
    mutable std::mutex lock_;
    std::vector<uint32_t> events_;
    std::vector<HRESULT> statuses_;
};

struct JobSettings
{
    std::string path;

    bool video = true;
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t fpsNum = 25;
    uint32_t fpsDen = 1;
    std::string videoCodec = "rv9";
    double maxFrameRate = 30.0;
    double maxKeyFrameInterval = 10.0; // seconds

    bool audio = true;
    uint32_t sampleRate = 44100;
    uint32_t channels = 2;
    std::string audioCodec = "cook";

    uint32_t avgBitrate = 1000000;
    std::vector<std::pair<std::string, std::string>> metadata;

    // Encode() hands over grainy pictures (MakeGrainyYv12) instead of plain ones.
    bool grainyPictures = false;
};

// One job, built in the plug-in's order. Each step returns the first failing HRESULT.
class SdkJob
{
public:
    SdkJob(SdkLibrary& library, JobSettings settings);
    ~SdkJob();

    HRESULT Setup();
    HRESULT ConfigurePins();
    HRESULT Start();
    // Times in microseconds, handed over in milliseconds as the plug-in does.
    HRESULT PushVideo(const std::vector<uint8_t>& frame, int64_t startUs, int64_t durationUs);
    HRESULT PushAudio(const std::vector<uint8_t>& pcm, int64_t startUs, int64_t durationUs);
    HRESULT EndVideo(int64_t endUs);
    HRESULT EndAudio(int64_t endUs);
    // Releases every reference in the plug-in's shutdown order.
    void Release();

    // Generates and hands over [fromUs, toUs) of both enabled streams, interleaved in time,
    // with the sample times shifted by offsetUs; ends the streams when asked.
    HRESULT Encode(int64_t fromUs, int64_t toUs, bool end, int64_t offsetUs = 0);

    const JobSettings& Settings() const { return settings_; }
    TestSink& Sink() { return *sink_; }
    IEncJobFactory* Factory() const { return factory_.get(); }
    IEncJob* Job() const { return job_.get(); }
    IEncInputPin* VideoPin() const { return videoPin_.get(); }
    IEncInputPin* AudioPin() const { return audioPin_.get(); }

private:
    HRESULT Deliver(IEncInputPin* pin, const uint8_t* data, size_t size, int64_t startMs,
                    int64_t endMs, uint32_t flags);
    HRESULT AddVideoStream(IEncAudience* audience);
    HRESULT AddAudioStream(IEncAudience* audience);

    SdkLibrary& library_;
    JobSettings settings_;
    TestSink* sink_;
    Ref<IEncJobFactory> factory_;
    Ref<IEncJob> job_;
    Ref<IEncInputPin> videoPin_;
    Ref<IEncInputPin> audioPin_;
    Ref<IEncSampleAllocator> allocator_;
    bool subscribed_ = false;
};

// A picture that moves with its index: Y, then V, then U.
std::vector<uint8_t> MakeYv12(uint32_t width, uint32_t height, int64_t index);
// Every byte random: no encoder compresses it.
std::vector<uint8_t> MakeNoiseYv12(uint32_t width, uint32_t height, uint32_t seed);
// MakeYv12's picture with fresh grain in every frame: it costs bits at every quantiser, from
// about 0.1 bit per pixel at the coarsest to 5 at the finest, so a rate control can reach any
// target in between.
std::vector<uint8_t> MakeGrainyYv12(uint32_t width, uint32_t height, int64_t index);
// A 440 Hz tone, 16-bit interleaved, starting at sample `first`.
std::vector<uint8_t> MakeTone(uint32_t rate, uint32_t channels, int64_t first, int64_t count);

// ffprobe's view of a file: one map per stream and the format (tags as "tag:<key>").
struct ProbeResult
{
    bool ok = false;
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;
    const std::map<std::string, std::string>* Stream(const std::string& type) const;
    double Duration() const;
};
ProbeResult Probe(const std::string& path);
// Sizes of every packet of the file, in file order.
std::vector<int> PacketSizes(const std::string& path);
struct PacketInfo
{
    int stream = -1;
    double time = 0; // seconds; NaN when the file gives none
    int size = 0;
    bool key = false;
};
// Every packet of the file, in file order.
std::vector<PacketInfo> Packets(const std::string& path);
// What the RealVideo decoder reads from each picture header, in decoding order.
struct PictureHeader
{
    int number = -1; // the header's 8-bit picture number, counted on by the decoder past 255
    bool intra = false;
};
std::vector<PictureHeader> PictureHeaders(const std::string& path);
// The luma plane of every picture the file decodes to, in order; width x height bytes each.
std::vector<std::vector<uint8_t>> DecodedLuma(const std::string& path, uint32_t width,
                                              uint32_t height);
// Output of a full decode with errors shown; empty when the file decodes cleanly.
std::string DecodeErrors(const std::string& path);
// Runs a shell command, returns its output (stdout and stderr) and exit status.
std::pair<std::string, int> Run(const std::string& command);

} // namespace enctest
