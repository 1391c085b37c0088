#include "plugins/renderer/RendererFilter.h"

#include "plugins/renderer/SoundOutput.h"
#include "plugins/renderer/X11VideoPainter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace
{
constexpr size_t kMaxFreeFrames = CRendererFilter::kMaxQueuedFrames + 2;
// While a window is shown its events are read at least this often (microseconds).
constexpr int64_t kEventPollInterval = 100000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// A wait is never longer than this; the loop looks again afterwards (microseconds).
constexpr int64_t kLongestWait = 3600LL * 1000000;

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// Stop and Close called from the render thread itself (a graph that stops its chain inside
// Notify) must not wait for the thread they run on.
thread_local bool t_onRenderThread = false;
} // namespace

CRendererFilter::CRendererFilter()
    : m_videoPin(*this, MM_MAJOR_VIDEO), m_audioPin(*this, MM_MAJOR_AUDIO)
{
    m_probe.volume = m_volume.load();
}

CRendererFilter::~CRendererFilter()
{
    Stop();
}

int CRendererFilter::Reset()
{
    Stop();
    std::lock_guard lock(m_mutex);
    m_graph = nullptr;
    m_clock.Clear();
    m_hasStartPosition = false;
    m_lastEnd = MM_TIME_NONE;
    m_completed = false;
    return 0;
}

int CRendererFilter::Close()
{
    Stop();
    std::unique_lock lock(m_mutex);
    JoinThread(lock);
    for (CRendererInPin* pin : {&m_videoPin, &m_audioPin})
        pin->Forget();
    RecycleQueue();
    m_freeFrames.clear();
    return 0;
}

int CRendererFilter::Run()
{
    std::unique_lock lock(m_mutex);
    JoinStoppedThreads(lock);
    return CMMBaseFilter::Run();
}

int CRendererFilter::Pause()
{
    std::unique_lock lock(m_mutex);
    JoinStoppedThreads(lock);
    return CMMBaseFilter::Pause();
}

int CRendererFilter::Stop()
{
    std::unique_lock lock(m_mutex);
    const int result = CMMBaseFilter::Stop();
    // Also when already stopped: a second Stop returns only once the thread has gone.
    JoinThread(lock);
    RecycleQueue();
    return result;
}

void CRendererFilter::JoinStoppedThreads(std::unique_lock<std::mutex>& lock)
{
    // A Stop made on the render thread could not wait for it; the next start does. The lock
    // is let go while joining, so the base reads the state afterwards.
    if (m_state == MM_STATE_STOPPED)
        JoinThread(lock);
}

int CRendererFilter::OnRun(int from)
{
    const int result = from == MM_STATE_STOPPED ? StartStreaming() : 0;
    if (result == 0)
    {
        m_clock.Start();
        m_changed.notify_all();
    }
    return result;
}

int CRendererFilter::OnPause(int from)
{
    const int result = from == MM_STATE_STOPPED ? StartStreaming() : 0;
    if (result == 0)
    {
        m_clock.Pause();
        ++m_soundDrops;
        m_changed.notify_all();
    }
    return result;
}

int CRendererFilter::OnStop(int from)
{
    if (from == MM_STATE_STOPPED)
        return 0;
    ++m_runCount;
    m_quit = true;
    m_videoPin.m_active = false;
    m_audioPin.m_active = false;
    m_clock.Pause();
    m_changed.notify_all();
    return 0;
}

int CRendererFilter::StartStreaming()
{
    // Only the render thread itself, starting again from inside Notify, finds it unjoined.
    if (m_thread.joinable())
        return MM_E_FAIL;
    RecycleQueue();
    for (CRendererInPin* pin : {&m_videoPin, &m_audioPin})
    {
        pin->m_active = true;
        pin->m_ended = false;
        pin->m_flushing = false;
        pin->m_seekPending = false;
    }
    m_clock.Clear();
    if (m_hasStartPosition)
        m_clock.SetPosition(m_startPosition);
    m_hasStartPosition = false;
    m_lastEnd = MM_TIME_NONE;
    m_completed = false;
    m_quit = false;
    m_windowChanged = true;
    const int volume = m_probe.volume;
    m_probe = RendererProbeState{};
    m_probe.volume = volume;
    m_soundQueue.clear();
    m_sound = Sound::None;
    try
    {
        m_thread = std::thread(&CRendererFilter::RenderLoop, this);
        m_probe.rendering = true;
    }
    catch (const std::exception&)
    {
        m_videoPin.m_active = false;
        m_audioPin.m_active = false;
        return MM_E_FAIL;
    }
    if (m_audioPin.m_connected && (m_soundFactory || CSoundOutput::DeviceName() != "none"))
    {
        const MMWaveFormat& format = m_audioPin.m_mediaType.Audio();
        try
        {
            m_soundThread = std::thread(&CRendererFilter::SoundLoop, this, m_soundFactory,
                                        int(format.channels), int(format.samplesPerSec));
            m_sound = Sound::Opening;
        }
        catch (const std::exception&)
        {
            // Without a sound thread the clock alone keeps time, as without a device.
        }
    }
    return 0;
}

void CRendererFilter::JoinThread(std::unique_lock<std::mutex>& lock)
{
    if (t_onRenderThread)
        return;
    // Only one caller joins; the others wait until it has, so every Stop returns after the
    // thread has ended.
    m_changed.wait(lock, [this] { return !m_joining; });
    if (!m_thread.joinable() && !m_soundThread.joinable())
        return;
    std::thread thread = std::move(m_thread);
    std::thread sound = std::move(m_soundThread);
    m_joining = true;
    lock.unlock();
    if (thread.joinable())
        thread.join();
    if (sound.joinable())
        sound.join();
    lock.lock();
    m_soundQueue.clear();
    m_sound = Sound::None;
    m_joining = false;
    m_probe.rendering = false;
    m_changed.notify_all();
}

int CRendererFilter::GetPinCount(int* count)
{
    if (!count)
        return -1;
    *count = 2;
    return 0;
}

int CRendererFilter::GetPin(int index, IMMPin** pin)
{
    if (!pin)
        return -1;
    *pin = index == 0 ? &m_videoPin : index == 1 ? &m_audioPin : nullptr;
    return *pin ? 0 : -1;
}

int CRendererFilter::SetVideoWindow(MMVideoWindow* window)
{
    std::lock_guard lock(m_mutex);
    m_window = window ? *window : MMVideoWindow{};
    m_windowChanged = true;
    m_changed.notify_all();
    return 0;
}

int CRendererFilter::SetVolume(int volume)
{
    volume = std::clamp(volume, 0, 256);
    m_volume.store(volume);
    std::lock_guard lock(m_mutex);
    m_probe.volume = volume;
    m_changed.notify_all();
    return 0;
}

int64_t CRendererFilter::GetCurrentTime()
{
    std::lock_guard lock(m_mutex);
    return m_clock.HasPosition() ? m_clock.Position() : -1;
}

int CRendererFilter::Seek(int64_t position)
{
    if (position < 0)
        return -1;
    std::lock_guard lock(m_mutex);
    ++m_seekGeneration;
    m_seekTarget = position;
    RecycleQueue();
    m_soundQueue.clear();
    ++m_soundDrops;
    for (CRendererInPin* pin : {&m_videoPin, &m_audioPin})
    {
        // The source starts again from the new position, so an end already seen is undone.
        pin->m_seekPending = pin->m_connected;
        pin->m_ended = false;
    }
    m_lastEnd = MM_TIME_NONE;
    if (m_state == MM_STATE_STOPPED)
    {
        m_hasStartPosition = true;
        m_startPosition = position;
    }
    m_clock.SetPosition(position);
    m_changed.notify_all();
    return 0;
}

RendererProbeState CRendererFilter::GetProbeState()
{
    std::lock_guard lock(m_mutex);
    return m_probe;
}

void CRendererFilter::UseManualTime(bool manual)
{
    std::lock_guard lock(m_mutex);
    m_manualClock = manual;
    m_manualNow = 0;
    m_changed.notify_all();
}

uint64_t CRendererFilter::AdvanceManualTime(int64_t microseconds)
{
    std::lock_guard lock(m_mutex);
    m_manualNow += microseconds;
    m_changed.notify_all();
    return ++m_nudges;
}

void CRendererFilter::UseSoundStandIn(SoundOutputFactory factory)
{
    std::lock_guard lock(m_mutex);
    m_soundFactory = std::move(factory);
}

uint64_t CRendererFilter::Nudge()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
    return ++m_nudges;
}

int64_t CRendererFilter::Now() const
{
    return m_manualClock ? m_manualNow : CPlaybackClock::SteadyMicroseconds();
}

bool CRendererFilter::WaitForProbe(const std::function<bool(const RendererProbeState&)>& condition,
                                   int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return condition(m_probe); });
}

int CRendererFilter::ReceiveSample(CRendererInPin& pin, const MMMediaSample* sample)
{
    if (!sample || !sample->data || sample->size <= 0)
        return -1;
    try
    {
        return pin.m_major == MM_MAJOR_VIDEO ? ReceiveVideo(pin, *sample)
                                             : ReceiveAudio(pin, *sample);
    }
    catch (...)
    {
        // Out of memory for a copy: the sample is refused, the upstream thread goes on.
        return -1;
    }
}

// A sample the renderer was told to discard (flush, seek) answers 0; one it cannot take
// (stopped, unconnected, ended, malformed) answers -1.
int CRendererFilter::ReceiveVideo(CRendererInPin& pin, const MMMediaSample& sample)
{
    int width = 0;
    int height = 0;
    int64_t frameDuration = 0;
    uint64_t seekGeneration = 0;
    uint64_t runCount = 0;
    std::unique_ptr<CVideoFrame> frame;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == MM_STATE_STOPPED || !pin.m_connected || !pin.m_active || pin.m_ended)
            return -1;
        if (pin.m_flushing)
            return 0;
        const CMediaTypeHolder& type = pin.m_mediaType;
        width = type.Video().width;
        height = type.Video().height;
        if (sample.size < I420FrameSize(width, height))
            return -1;
        if (type.Type().frameRateNum > 0 && type.Type().frameRateDen > 0)
            frameDuration = int64_t(1000000) * type.Type().frameRateDen / type.Type().frameRateNum;
        if (DropAfterSeek(pin, sample.startTime,
                          SaturatingAdd(sample.startTime,
                                        sample.duration > 0 ? sample.duration : frameDuration)))
            return 0;
        AnchorClock(sample.startTime);
        frame = TakeFreeFrame();
        seekGeneration = m_seekGeneration;
        runCount = m_runCount;
    }

    // The copy is made outside the lock; the frame belongs to this call until queued.
    if (!frame->Assign(sample.data, width, height))
        return -1;
    frame->m_start = sample.startTime;
    frame->m_end =
        SaturatingAdd(sample.startTime, sample.duration > 0 ? sample.duration : frameDuration);

    std::unique_lock lock(m_mutex);
    const auto ready = [&]
    {
        return m_runCount != runCount || seekGeneration != m_seekGeneration || pin.m_flushing ||
               m_queue.size() < kMaxQueuedFrames;
    };
    if (!ready())
    {
        ++m_probe.waitingReceives;
        m_changed.notify_all();
        m_changed.wait(lock, ready);
        --m_probe.waitingReceives;
    }
    if (m_runCount != runCount)
    {
        Recycle(std::move(frame));
        return -1;
    }
    if (seekGeneration != m_seekGeneration || pin.m_flushing)
    {
        Recycle(std::move(frame));
        return 0;
    }
    m_lastEnd = std::max(m_lastEnd, frame->m_end);
    m_queue.push_back(std::move(frame));
    ++m_probe.samplesTaken;
    m_changed.notify_all();
    return 0;
}

int CRendererFilter::ReceiveAudio(CRendererInPin& pin, const MMMediaSample& sample)
{
    std::unique_lock lock(m_mutex);
    if (m_state == MM_STATE_STOPPED || !pin.m_connected || !pin.m_active || pin.m_ended)
        return -1;
    if (pin.m_flushing)
        return 0;
    const int64_t bytesPerFrame = int64_t(pin.m_mediaType.Audio().channels) * 2;
    const int64_t rate = pin.m_mediaType.Audio().samplesPerSec;
    if (sample.size < bytesPerFrame)
        return -1;
    const int64_t duration =
        sample.duration > 0 ? sample.duration : sample.size / bytesPerFrame * 1000000 / rate;
    const int64_t end = SaturatingAdd(sample.startTime, duration);
    if (DropAfterSeek(pin, sample.startTime, end))
        return 0;
    AnchorClock(sample.startTime);
    const int64_t due = SaturatingAdd(sample.startTime, -kAudioLead);
    const uint64_t seekGeneration = m_seekGeneration;
    const uint64_t runCount = m_runCount;

    const auto ready = [&]
    {
        return m_runCount != runCount || seekGeneration != m_seekGeneration || pin.m_flushing ||
               m_clock.Position() >= due;
    };
    if (!ready())
    {
        ++m_probe.waitingReceives;
        m_changed.notify_all();
        while (!ready())
            WaitUntil(lock, m_clock.MonotonicTimeOf(due));
        --m_probe.waitingReceives;
    }
    if (m_runCount != runCount)
        return -1;
    if (seekGeneration != m_seekGeneration || pin.m_flushing)
        return 0;
    m_lastEnd = std::max(m_lastEnd, end);
    ++m_probe.samplesTaken;
    if (m_sound == Sound::Opening || m_sound == Sound::Open)
    {
        SoundChunk chunk;
        chunk.frames = int(sample.size / bytesPerFrame);
        // Copied byte for byte: the sender's buffer need not be aligned for 16-bit reads.
        chunk.samples.resize(size_t(chunk.frames) * size_t(bytesPerFrame / 2));
        std::memcpy(chunk.samples.data(), sample.data, chunk.samples.size() * 2);
        chunk.start = sample.startTime;
        chunk.end = end;
        m_soundQueue.push_back(std::move(chunk));
    }
    m_changed.notify_all();
    return 0;
}

int CRendererFilter::PinEndOfStream(CRendererInPin& pin)
{
    std::lock_guard lock(m_mutex);
    if (!pin.m_connected || !pin.m_active || pin.m_ended)
        return -1;
    pin.m_ended = true;
    m_changed.notify_all();
    return 0;
}

int CRendererFilter::PinBeginFlush(CRendererInPin& pin)
{
    std::lock_guard lock(m_mutex);
    if (!pin.m_active || pin.m_ended)
        return -1;
    pin.m_flushing = true;
    if (pin.m_major == MM_MAJOR_VIDEO)
        RecycleQueue();
    else
    {
        m_soundQueue.clear();
        ++m_soundDrops;
    }
    m_changed.notify_all();
    return 0;
}

int CRendererFilter::PinEndFlush(CRendererInPin& pin)
{
    std::lock_guard lock(m_mutex);
    if (!pin.m_active || pin.m_ended)
        return -1;
    pin.m_flushing = false;
    m_changed.notify_all();
    return 0;
}

bool CRendererFilter::DropAfterSeek(CRendererInPin& pin, int64_t start, int64_t end)
{
    if (!pin.m_seekPending)
        return false;
    // The upstream filters hear of a seek after the renderer and go on delivering from the
    // old position until they do. A sample that ends before the new position is such a
    // leftover: shown or played, it would take the picture, the sound and (through the
    // sound) the clock back to before the seek. The source's first sample from the new
    // position covers it.
    if (end <= m_seekTarget)
        return true;
    // Leftovers from before a seek backwards lie far beyond the new position; waiting for
    // their time would hold the upstream thread for the whole distance. Once the clock has
    // moved on past the window, everything counts again.
    const int64_t limit = SaturatingAdd(m_seekTarget, kSeekSlack);
    if (start > limit && m_clock.Position() <= limit)
        return true;
    pin.m_seekPending = false;
    return false;
}

void CRendererFilter::AnchorClock(int64_t start)
{
    // The first sample of a run sets the clock: a source whose range begins later than 0,
    // or that is slow to start, is neither waited for nor skipped.
    if (!m_clock.HasPosition())
        m_clock.SetPosition(start);
}

bool CRendererFilter::AllInputsEnded() const
{
    const bool anyConnected = m_videoPin.m_connected || m_audioPin.m_connected;
    return anyConnected && (!m_videoPin.m_connected || m_videoPin.m_ended) &&
           (!m_audioPin.m_connected || m_audioPin.m_ended);
}

bool CRendererFilter::CompletionDue() const
{
    // Sound still waiting for the device is still to be heard.
    if (!AllInputsEnded() || !m_queue.empty() || !m_soundQueue.empty())
        return false;
    if (m_lastEnd == MM_TIME_NONE || !m_clock.HasPosition())
        return true;
    return m_clock.Position() >= m_lastEnd;
}

void CRendererFilter::RecycleQueue()
{
    while (!m_queue.empty())
    {
        Recycle(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    m_changed.notify_all();
}

void CRendererFilter::Recycle(std::unique_ptr<CVideoFrame> frame)
{
    if (frame && m_freeFrames.size() < kMaxFreeFrames)
        m_freeFrames.push_back(std::move(frame));
}

std::unique_ptr<CVideoFrame> CRendererFilter::TakeFreeFrame()
{
    if (m_freeFrames.empty())
        return std::make_unique<CVideoFrame>();
    std::unique_ptr<CVideoFrame> frame = std::move(m_freeFrames.back());
    m_freeFrames.pop_back();
    return frame;
}

void CRendererFilter::WaitUntil(std::unique_lock<std::mutex>& lock, int64_t monotonicMicroseconds)
{
    // Manual time moves only by AdvanceManualTime, which wakes every waiter.
    if (monotonicMicroseconds == kNever || m_manualClock)
    {
        m_changed.wait(lock);
        return;
    }
    const int64_t latest = CPlaybackClock::SteadyMicroseconds() + kLongestWait;
    const std::chrono::steady_clock::time_point deadline{
        std::chrono::microseconds(std::min(monotonicMicroseconds, latest))};
    m_changed.wait_until(lock, deadline);
}

void CRendererFilter::RenderLoop()
{
    t_onRenderThread = true;
    try
    {
        CX11VideoPainter painter;
        RenderUntilQuit(painter);
    }
    catch (...)
    {
        // Nothing may leave the thread; the graph hears of the failure and stops the chain.
        bool report = false;
        {
            std::lock_guard lock(m_mutex);
            report = !m_quit && !m_completed;
            m_completed = true;
        }
        if (report)
            NotifyGraph(MM_NOTIFY_STREAM_ERROR);
    }
}

void CRendererFilter::RenderUntilQuit(CX11VideoPainter& painter)
{
    // The picture on the screen, kept to draw again after a resize or an uncovering.
    std::unique_ptr<CVideoFrame> shown;
    const auto countPaint = [&]
    {
        ++m_probe.paints;
        m_probe.paintWidth = painter.Width();
        m_probe.paintHeight = painter.Height();
        m_changed.notify_all();
    };

    std::unique_lock lock(m_mutex);
    while (!m_quit)
    {
        if (m_windowChanged)
        {
            const MMVideoWindow window = m_window;
            m_windowChanged = false;
            lock.unlock();
            painter.SetTarget(window.handle, window.width, window.height);
            const bool painted = shown && painter.Paint(*shown);
            lock.lock();
            if (painted)
                countPaint();
            continue;
        }

        lock.unlock();
        const bool repainted = painter.TakeExposed() && shown && painter.Paint(*shown);
        lock.lock();
        if (repainted)
            countPaint();
        if (m_quit || m_windowChanged)
            continue;

        int64_t wake = kNever;
        if (!m_queue.empty())
        {
            const int64_t now = m_clock.Position();
            if (m_clock.HasPosition() && m_queue.front()->m_start <= now)
            {
                // Behind the clock only the newest frame that is due is worth drawing.
                while (m_queue.size() > 1 && m_queue[1]->m_start <= now)
                {
                    Recycle(std::move(m_queue.front()));
                    m_queue.pop_front();
                }
                std::unique_ptr<CVideoFrame> frame = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
                lock.unlock();
                const bool painted = painter.Paint(*frame);
                lock.lock();
                Recycle(std::move(shown));
                shown = std::move(frame);
                ++m_probe.framesShown;
                m_probe.lastShownStart = shown->m_start;
                if (painted)
                    countPaint();
                m_changed.notify_all();
                continue;
            }
            wake = m_clock.MonotonicTimeOf(m_queue.front()->m_start);
        }

        if (!m_completed && m_queue.empty() && AllInputsEnded())
        {
            if (CompletionDue())
            {
                // The position stays at the end from here on.
                m_completed = true;
                m_clock.Pause();
                IMMGraphManager* graph = m_graph.load();
                lock.unlock();
                if (graph)
                    graph->Notify(MM_FILTER_RENDERER, MM_NOTIFY_COMPLETE, 0, 0);
                lock.lock();
                m_changed.notify_all();
                continue;
            }
            if (m_lastEnd != MM_TIME_NONE)
                wake = std::min(wake, m_clock.MonotonicTimeOf(m_lastEnd));
        }
        if (painter.IsWatching())
            wake = std::min(wake, Now() + kEventPollInterval);
        if (m_probe.settled != m_nudges)
        {
            m_probe.settled = m_nudges;
            m_changed.notify_all();
        }
        WaitUntil(lock, wake);
    }
    Recycle(std::move(shown));
}

void CRendererFilter::SoundLoop(const SoundOutputFactory& factory, int channels, int rate)
{
    try
    {
        const std::unique_ptr<ISoundOutput> output =
            factory ? factory() : std::make_unique<CSoundOutput>();
        const bool opened = output && output->Open(CSoundOutput::DeviceName(), channels, rate);
        {
            std::lock_guard lock(m_mutex);
            m_sound = opened ? Sound::Open : Sound::Failed;
            m_probe.soundOpen = opened;
            if (!opened)
                m_soundQueue.clear();
            m_changed.notify_all();
        }
        if (opened)
            PlayUntilQuit(*output);
    }
    catch (...)
    {
        // Nothing may leave the thread: the clock alone keeps time from here on.
    }
    std::lock_guard lock(m_mutex);
    if (!m_quit)
    {
        // The device failed while playing.
        m_sound = Sound::Failed;
        m_probe.soundOpen = false;
        m_soundQueue.clear();
        m_changed.notify_all();
    }
}

void CRendererFilter::PlayUntilQuit(ISoundOutput& output)
{
    // A buffer goes to the device once the clock is within the device's buffer time of it,
    // so a device that takes sound faster than it plays it is not run ahead.
    const int64_t lead = output.BufferTime();
    std::vector<int16_t> scaled;
    std::unique_lock lock(m_mutex);
    uint64_t drops = m_soundDrops;
    while (!m_quit)
    {
        if (drops != m_soundDrops)
        {
            drops = m_soundDrops;
            lock.unlock();
            output.Drop();
            lock.lock();
            continue;
        }
        int64_t wake = kNever;
        if (m_state == MM_STATE_RUNNING && !m_soundQueue.empty() && m_clock.HasPosition())
        {
            const int64_t due = SaturatingAdd(m_soundQueue.front().start, -lead);
            if (m_clock.Position() < due)
                wake = m_clock.MonotonicTimeOf(due);
            else
            {
                SoundChunk chunk = std::move(m_soundQueue.front());
                m_soundQueue.pop_front();
                const int volume = m_volume.load();
                lock.unlock();
                const int16_t* samples = chunk.samples.data();
                if (volume != 256)
                {
                    scaled.resize(chunk.samples.size());
                    for (size_t i = 0; i < scaled.size(); ++i)
                        scaled[i] = int16_t(
                            std::clamp((int(chunk.samples[i]) * volume) >> 8, -32768, 32767));
                    samples = scaled.data();
                }
                const bool written = output.Write(samples, chunk.frames);
                const int64_t heard = chunk.end - output.Delay();
                lock.lock();
                if (!written)
                    return;
                m_probe.soundFrames += chunk.frames;
                // The clock keeps time by the sound: it never shows more than has been heard.
                if (drops == m_soundDrops && m_state == MM_STATE_RUNNING && m_clock.HasPosition() &&
                    heard < m_clock.Position())
                    m_clock.SetPosition(heard);
                m_changed.notify_all();
                continue;
            }
        }
        if (m_probe.soundSettled != m_nudges)
        {
            m_probe.soundSettled = m_nudges;
            m_changed.notify_all();
        }
        WaitUntil(lock, wake);
    }
}

void CRendererFilter::NotifyGraph(int code)
{
    IMMGraphManager* graph = nullptr;
    {
        std::lock_guard lock(m_mutex);
        graph = m_graph.load();
    }
    if (graph)
        graph->Notify(MM_FILTER_RENDERER, code, 0, 0);
}
