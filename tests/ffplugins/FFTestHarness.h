#pragma once
// What the FFmpeg plug-in tests share: the plug-ins loaded the way the host loads them,
// media generated with the ffmpeg program, a graph stand-in that records Notify calls, a
// recording sink filter and a chain driven in the host's calling order.

#include "engine/ParameterManager.h"
#include "engine/interfaces/MMContract.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fftest
{
namespace fs = std::filesystem;

// The plug-in's filter of that kind; the library stays loaded for the whole test program.
IMMFilter* LoadFilter(const char* library, int kind);
IMMFilter* Decoder();
IMMFilter* Transform();
IMMSourceFilter* DecoderRole();
IMMTransFilter* TransformRole();

// Runs the ffmpeg program with these arguments (quiet, overwriting); true on success.
bool RunFfmpeg(const std::string& arguments);

// The colour (0xRRGGBB) of the "solid_<w>x<h>_<pixel format>.avi" files.
constexpr uint32_t kSolidColour = 0xC03060;

// The media files of the suite, each generated on first use into one temporary folder.
class Media
{
public:
    static const Media& Get();
    // The file's path; it exists unless generating it failed.
    fs::path operator/(const std::string& name) const;
    // The ffmpeg program runs.
    bool Ready() const { return m_ready; }

private:
    Media();
    bool Ensure(const std::string& name) const;
    bool Make(const std::string& name) const;

    qvtest::TempDir m_dir{"qv-ffplugins"};
    bool m_ready = false;
    mutable std::mutex m_mutex;
    mutable std::set<std::string> m_made;
};

MediaFileInfo MakeInfo(const fs::path& path);

// Both the graph stand-in and the sink wake waiters through one signal.
struct Signal
{
    std::mutex mutex;
    std::condition_variable changed;

    void Notify()
    {
        {
            std::lock_guard lock(mutex);
        }
        changed.notify_all();
    }
    // Waits until the predicate holds; false when it did not within the (generous) limit.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(60));
};

struct NotifyCall
{
    int kind;
    int code;
};

class CFakeGraph final : public IMMGraphManager
{
public:
    explicit CFakeGraph(Signal& signal) : m_signal(signal) {}

    int Notify(int senderKind, int code, int, int) override;
    int GetFilterCount() override { return 3; }
    int SetListener(IMMGraphListener*) override { return 0; }
    int SetParameter(IMMAVParameter*) override { return 0; }

    std::vector<NotifyCall> Calls();
    bool Has(int kind, int code);
    // The answer to a transform's end of input (99 keeps the muxer for a merged file).
    std::atomic<int> m_mergeAnswer{0};

private:
    Signal& m_signal;
    std::mutex m_mutex;
    std::vector<NotifyCall> m_calls;
};

struct ReceivedSample
{
    int64_t start;
    int64_t duration;
    int32_t size;
};

// A sink with one video and one audio input pin that records what it receives.
class CRecordingSink final : public IMMFilter
{
public:
    explicit CRecordingSink(Signal& signal);

    class Pin final : public IMMPin, public IMMMemInputPin
    {
    public:
        Pin(CRecordingSink& owner, int major) : m_owner(owner), m_major(major) {}

        int Connect(IMMPin*) override { return -1; }
        int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
        int Disconnect() override;
        int CheckMediaType(const MMMediaType* type) override;
        int GetOwner(IMMFilter** filter) override;
        int GetMediaType(MMMediaType** type) override;
        int GetDirection(int* direction) override;
        int EndOfStream() override;
        int BeginFlush() override { return 0; }
        int EndFlush() override { return 0; }
        int NewSegment(int64_t, int64_t, double) override { return 0; }
        int IsConnected() override { return m_connected.load() ? 1 : 0; }
        int Receive(MMMediaSample* sample) override;

        MMMediaType m_type{};
        MMBitmapInfoHeader m_video{};
        MMWaveFormat m_audio{};

    private:
        CRecordingSink& m_owner;
        int m_major;
        std::atomic<bool> m_connected{false};
    };

    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return m_state.load(); }
    int Reset() override { return 0; }
    int Close() override;
    int Run() override;
    int Pause() override;
    int Stop() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;
    int GetGraph(IMMGraphManager** graph) override;

    // True once every connected pin has had its end of stream.
    bool Ended();
    int EndCount(int major);

    Pin m_videoPin{*this, MM_MAJOR_VIDEO};
    Pin m_audioPin{*this, MM_MAJOR_AUDIO};

    // Recorded on the streaming thread; read after the stream ended or stopped.
    std::mutex m_mutex;
    std::vector<ReceivedSample> m_videoSamples;
    std::vector<ReceivedSample> m_audioSamples;
    std::vector<uint8_t> m_firstPicture;
    int64_t m_audioBytes = 0;
    bool m_audioAllZero = true;
    int m_videoEnds = 0;
    int m_audioEnds = 0;
    // When set, Receive throws this text after that many samples, as a failing muxer does.
    const wchar_t* m_throwText = nullptr;
    int m_throwAfter = 0;
    // When set, Receive holds the streaming thread after that many samples until the sink
    // is stopped, as a renderer waiting for its clock does.
    int m_holdAfter = 0;
    bool m_holding = false;
    // False: the sink has only its audio pin, as a muxer of a sound-only profile.
    bool m_offerVideo = true;

private:
    Signal& m_signal;
    std::atomic<int> m_state{MM_STATE_STOPPED};
    std::condition_variable m_released;
    int m_received = 0;
};

// Connects every output pin of `up` to the first input pin of `down` that takes its type,
// as the graph does; 0 when `down` ends with a connected input.
int ConnectFilters(IMMFilter* up, IMMFilter* down);

// decoder -> transform -> recording sink, driven in the host's order.
class CChain
{
public:
    CChain();
    ~CChain();

    // Source SetParameter and Open(file, 0); transform Reset (unless appending a merged
    // file) and SetParameter; connection; SetGraph. 0 or the failing step's result.
    int Build(MediaFileInfo& file, bool appendMerged = false);
    void Run();
    // Until the sink ended or a Notify ended or failed the job.
    bool WaitForEnd();
    // The graph's teardown: Stop sink, transform, source; Close and Reset source and
    // transform (the sink too unless it is kept for a merged file).
    void Teardown(bool keepSink = false);

    Signal m_signal;
    CFakeGraph m_graph{m_signal};
    CRecordingSink m_sink{m_signal};
    CParameterManager m_params;
    IMMFilter* m_source;
    IMMFilter* m_transform;
};
} // namespace fftest
