#include "tests/renderer/RendererHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace rendertest
{
IMMPlugInInfo* PluginInfo()
{
    // The lambda runs on the first call only; if it throws, the static is left uninitialised and
    // the next call tries again.
    static IMMPlugInInfo* const info = []
    {
        // No sound device unless a case asks for one: a desktop's sound would pace the
        // clock that a case moves by hand.
        ::setenv("QV_RENDERER_SOUND_DEVICE", "none", 1);
        // RTLD_NOW resolves every symbol at load, so a missing one fails here. The handle is never
        // closed, so the returned info stays valid for the whole program.
        void* library = dlopen(QV_RENDERER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(std::string("cannot load the renderer: ") + dlerror());
        auto init = reinterpret_cast<MMInitFunction>(dlsym(library, MM_INIT_SYMBOL));
        IMMPlugInInfo* loaded = nullptr;
        // Three ways to fail: a missing symbol, a nonzero result, or a null info.
        if (!init || init(&loaded) != 0 || !loaded)
            throw std::runtime_error("the renderer's Init failed");
        return loaded;
    }();
    return info;
}

IMMFilter* RendererFilter()
{
    return PluginInfo()->GetFilter(MM_FILTER_RENDERER);
}

// The position is read on entry, before the hook runs. The hook is copied under the lock but
// called outside it, so an action may call OnNotify or Calls without deadlocking on m_mutex.
int FakeGraph::Notify(int senderKind, int code, int, int)
{
    const int64_t position = m_renderer->GetCurrentTime();
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        action = m_onNotify;
    }
    if (action)
        action();
    std::lock_guard lock(m_mutex);
    // The call is recorded after the action, so a thread woken in WaitForCalls sees the action's
    // effects already done.
    m_calls.push_back({senderKind, code, std::this_thread::get_id(), position});
    m_changed.notify_all();
    return 0;
}

// Counts all calls so far, so once one has arrived a wait for 1 returns true at once; returns
// false on timeout.
bool FakeGraph::WaitForCalls(size_t count, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_calls.size() >= count; });
}

void FakeGraph::OnNotify(std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_onNotify = std::move(action);
}

std::vector<FakeGraph::Call> FakeGraph::Calls()
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

TestOutputPin TestOutputPin::Video(int width, int height, uint32_t rateNum, uint32_t rateDen)
{
    TestOutputPin pin;
    pin.m_type.majorType = MM_MAJOR_VIDEO;
    pin.m_type.frameRateNum = rateNum;
    pin.m_type.frameRateDen = rateDen;
    pin.m_format.video.size = MM_VIDEO_FORMAT_SIZE;
    pin.m_format.video.width = width;
    pin.m_format.video.height = height;
    pin.m_format.video.planes = 1;
    pin.m_format.video.bitCount = 12;
    pin.m_format.video.compression = MM_FOURCC_I420;
    // Full luma plane plus two quarter-size chroma planes; for example, 160x120 gives 19200 * 3 /
    // 2 = 28800 bytes.
    pin.m_format.video.sizeImage = uint32_t(width * height * 3 / 2);
    // The format points into this object, which is why the copy constructor points it again at the
    // copy's own union.
    pin.m_type.format = &pin.m_format;
    return pin;
}

TestOutputPin TestOutputPin::Audio(uint32_t rate, uint16_t channels)
{
    TestOutputPin pin;
    pin.m_type.majorType = MM_MAJOR_AUDIO;
    pin.m_format.audio.formatTag = MM_WAVE_FORMAT_PCM;
    pin.m_format.audio.channels = channels;
    pin.m_format.audio.samplesPerSec = rate;
    pin.m_format.audio.bitsPerSample = 16;
    // Two bytes per channel; for example, stereo at 48000 Hz gives blockAlign 4 and avgBytesPerSec
    // 192000.
    pin.m_format.audio.blockAlign = uint16_t(channels * 2);
    pin.m_format.audio.avgBytesPerSec = rate * channels * 2;
    pin.m_type.format = &pin.m_format;
    return pin;
}

// The peer is not copied, so a copy starts out disconnected.
TestOutputPin::TestOutputPin(const TestOutputPin& other)
    : m_type(other.m_type), m_format(other.m_format), m_peer(nullptr)
{
    m_type.format = &m_format;
}

int TestOutputPin::Connect(IMMPin* receiver)
{
    // A connected pin refuses a second Connect; the peer is remembered only when the receiver's
    // ReceiveConnection returns 0.
    if (m_peer)
        return -1;
    const int result = receiver->ReceiveConnection(this, &m_type);
    if (result == 0)
        m_peer = receiver;
    return result;
}

int TestOutputPin::Disconnect()
{
    // Only forgets the peer; the receiver is not told.
    m_peer = nullptr;
    return 0;
}

int TestOutputPin::GetOwner(IMMFilter** filter)
{
    *filter = nullptr;
    return 0;
}

int TestOutputPin::GetMediaType(MMMediaType** type)
{
    *type = &m_type;
    return 0;
}

int TestOutputPin::GetDirection(int* direction)
{
    *direction = MM_PIN_OUTPUT;
    return 0;
}

std::vector<uint8_t> SolidI420(int width, int height, Yuv colour)
{
    const size_t luma = size_t(width) * size_t(height);
    // Chroma sizes round up; for example, 161x121 gives 19481 luma bytes and 81*61 = 4941 bytes
    // for each of U and V.
    const size_t chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    std::vector<uint8_t> picture(luma + 2 * chroma);
    std::fill_n(picture.begin(), luma, colour.y);
    std::fill_n(picture.begin() + std::ptrdiff_t(luma), chroma, colour.u);
    std::fill_n(picture.begin() + std::ptrdiff_t(luma + chroma), chroma, colour.v);
    return picture;
}

std::vector<uint8_t> SilentPcm(uint32_t rate, uint16_t channels, int64_t durationUs)
{
    // Truncates; for example, 48000 Hz for 20000 us gives 960 frames, which at two channels is
    // 3840 zero bytes.
    const size_t frames = size_t(int64_t(rate) * durationUs / 1000000);
    return std::vector<uint8_t>(frames * channels * 2, 0);
}

int Push(IMMPin* pin, std::vector<uint8_t>& data, int64_t start, int64_t duration)
{
    auto* input = dynamic_cast<IMMMemInputPin*>(pin);
    // -999 marks a pin that takes no samples, apart from whatever Receive returns.
    if (!input)
        return -999;
    MMMediaSample sample{};
    // The sample points into the caller's buffer, which must outlive Receive.
    sample.data = data.data();
    sample.size = int32_t(data.size());
    sample.startTime = start;
    sample.position = start;
    sample.duration = duration;
    return input->Receive(&sample);
}

Feeder::Feeder(IMMPin* pin, IMMRenderFilter* renderer, std::vector<uint8_t> data, int64_t first,
               int64_t step, int count, bool endOfStream)
    : m_data(std::move(data))
{
    // The thread writes m_results, m_positions and m_endResult without a lock, so they are read
    // only after Join.
    m_thread = std::thread(
        [=, this]
        {
            for (int i = 0; i < count; ++i)
            {
                m_results.push_back(Push(pin, m_data, first + i * step, step));
                m_positions.push_back(renderer->GetCurrentTime());
            }
            if (endOfStream)
                m_endResult = pin->EndOfStream();
        });
    // Kept so that tests can compare it with FakeGraph::Call::thread.
    m_threadId = m_thread.get_id();
}

Feeder::~Feeder()
{
    // Joining here keeps the thread from outliving m_data and the result vectors it writes.
    Join();
}

void Feeder::Join()
{
    // After one join the thread is no longer joinable, so a later Join or the destructor does
    // nothing.
    if (m_thread.joinable())
        m_thread.join();
}
} // namespace rendertest
