#pragma once
// What the renderer tests drive the plug-in with: the library loaded as the host loads it,
// a graph that records Notify, an output pin of a little source, and media made up in the
// test (solid-colour I420 pictures, silent PCM).

#include "engine/interfaces/MMContract.h"
#include "plugins/renderer/RendererProbe.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rendertest
{
// The plug-in's library, opened once for the whole test program and kept open.
IMMPlugInInfo* PluginInfo();
IMMFilter* RendererFilter();

class FakeGraph final : public IMMGraphManager
{
public:
    struct Call
    {
        int kind;
        int code;
        std::thread::id thread;
        int64_t position; // the renderer's position when the call came
    };

    explicit FakeGraph(IMMRenderFilter* renderer) : m_renderer(renderer) {}

    int Notify(int senderKind, int code, int, int) override;
    int GetFilterCount() override { return 3; }
    int SetListener(IMMGraphListener*) override { return 0; }
    int SetParameter(IMMAVParameter*) override { return 0; }

    bool WaitForCalls(size_t count, int timeoutMs);
    std::vector<Call> Calls();
    // Done inside each Notify, on the notifying thread, before the call is recorded.
    void OnNotify(std::function<void()> action);

private:
    IMMRenderFilter* m_renderer;
    std::function<void()> m_onNotify;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// The output pin of an upstream filter: offers its type and is connected to.
class TestOutputPin final : public IMMPin
{
public:
    static TestOutputPin Video(int width, int height, uint32_t rateNum = 25, uint32_t rateDen = 1);
    static TestOutputPin Audio(uint32_t rate, uint16_t channels);

    TestOutputPin(const TestOutputPin& other);
    TestOutputPin& operator=(const TestOutputPin&) = delete;

    int Connect(IMMPin* receiver) override;
    int ReceiveConnection(IMMPin*, const MMMediaType*) override { return -1; }
    int Disconnect() override;
    int CheckMediaType(const MMMediaType*) override { return -1; }
    int GetOwner(IMMFilter** filter) override;
    int GetMediaType(MMMediaType** type) override;
    int GetDirection(int* direction) override;
    int EndOfStream() override { return 0; }
    int BeginFlush() override { return 0; }
    int EndFlush() override { return 0; }
    int NewSegment(int64_t, int64_t, double) override { return 0; }
    int IsConnected() override { return m_peer ? 1 : 0; }

    MMMediaType& Type() { return m_type; }
    MMBitmapInfoHeader& VideoFormat() { return m_format.video; }
    MMWaveFormat& AudioFormat() { return m_format.audio; }
    IMMPin* Peer() const { return m_peer; }

private:
    TestOutputPin() = default;

    MMMediaType m_type{};
    union
    {
        MMBitmapInfoHeader video;
        MMWaveFormat audio;
    } m_format{};
    IMMPin* m_peer = nullptr;
};

struct Yuv
{
    uint8_t y, u, v;
};
// Studio-range values of the colours the tests paint.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kBlue{41, 240, 110};
constexpr Yuv kGreen{145, 54, 34};

std::vector<uint8_t> SolidI420(int width, int height, Yuv colour);
std::vector<uint8_t> SilentPcm(uint32_t rate, uint16_t channels, int64_t durationUs);

// Hands a buffer to an input pin as one sample.
int Push(IMMPin* pin, std::vector<uint8_t>& data, int64_t start, int64_t duration);

// One stream pushed from a thread of its own, as an upstream filter's streaming thread
// does: count samples of the same data, step apart from first, then optionally its end.
class Feeder
{
public:
    Feeder(IMMPin* pin, IMMRenderFilter* renderer, std::vector<uint8_t> data, int64_t first,
           int64_t step, int count, bool endOfStream);
    ~Feeder();
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    void Join();
    // Read after Join.
    const std::vector<int>& Results() const { return m_results; }
    // The renderer's position right after each Receive returned.
    const std::vector<int64_t>& PositionsAfter() const { return m_positions; }
    int EndOfStreamResult() const { return m_endResult; }
    std::thread::id ThreadId() const { return m_threadId; }

private:
    std::vector<uint8_t> m_data;
    std::vector<int> m_results;
    std::vector<int64_t> m_positions;
    int m_endResult = 1;
    std::thread::id m_threadId;
    std::thread m_thread;
};
} // namespace rendertest
