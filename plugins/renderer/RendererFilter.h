#pragma once
// The preview's renderer (filter kind 4). Video frames wait in a short queue until the
// playback clock reaches them and are then drawn into the player panel's window by the
// filter's render thread. Audio buffers are taken when the clock comes near their time; when
// a sound device opens (see CSoundOutput), the filter's sound thread plays them there with
// the volume applied, and the clock keeps time by the sound played: it never runs ahead of
// what the device has played. Receive holds the upstream streaming thread back until there is
// room or the sample's time has come, so the whole chain runs at the clock's pace. The clock
// is a monotonic timer started by the first sample of a run, stopped by Pause and moved by
// Seek.

#include "engine/interfaces/MMContract.h"
#include "pluginkit/MMBaseFilter.h"
#include "plugins/renderer/PlaybackClock.h"
#include "plugins/renderer/RendererInPin.h"
#include "plugins/renderer/RendererProbe.h"
#include "plugins/renderer/SoundOutput.h"
#include "plugins/renderer/VideoFrame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CX11VideoPainter;

class CRendererFilter : public CMMBaseFilter,
                        public IMMRenderFilter,
                        public IMMSeek,
                        public IRendererProbe
{
public:
    CRendererFilter();
    CRendererFilter(const CRendererFilter&) = delete;
    CRendererFilter& operator=(const CRendererFilter&) = delete;

    // IMMFilter; Run, Pause and Stop are the base's transitions under the renderer's own lock,
    // and every Stop returns only once the renderer's threads have ended.
    int Reset() override;
    int Close() override;
    int Run() override;
    int Pause() override;
    int Stop() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;

    // IMMRenderFilter
    int SetVideoWindow(MMVideoWindow* window) override;
    int SetVolume(int volume) override;
    int64_t GetCurrentTime() override;

    // IMMSeek
    int Seek(int64_t position) override;

    // IRendererProbe
    RendererProbeState GetProbeState() override;
    bool WaitForProbe(const std::function<bool(const RendererProbeState&)>& condition,
                      int timeoutMs) override;
    uint64_t Nudge() override;

    ~CRendererFilter() override;

    static constexpr size_t kMaxQueuedFrames = kRendererMaxQueuedFrames;
    static constexpr int64_t kAudioLead = kRendererAudioLead;
    // After a seek, samples further than this beyond the new position are leftovers from
    // before it.
    static constexpr int64_t kSeekSlack = 1000000;

protected:
    // For the test build's filter, whose tests move the clock by hand. With manual time the
    // monotonic time behind the playback clock stands still until AdvanceManualTime moves it
    // (it starts at 0); without, it is the steady clock. Switched between jobs, while stopped.
    void UseManualTime(bool manual);
    // Returns a nudge, as Nudge does.
    uint64_t AdvanceManualTime(int64_t microseconds);
    // For the test build's filter too, whose tests play the sound to an output of their own.
    // Runs with a connected audio input play to what the factory makes instead of the sound
    // device (whatever QV_RENDERER_SOUND_DEVICE says); an empty factory brings the device
    // back. Switched between jobs, while stopped.
    void UseSoundStandIn(SoundOutputFactory factory);

private:
    friend class CRendererInPin;

    // Under the lock. Leaving stopped starts the threads; the clock runs only while running.
    int OnRun(int from) override;
    int OnPause(int from) override;
    int OnStop(int from) override;

    // Called by the pins.
    int ReceiveSample(CRendererInPin& pin, const MMMediaSample* sample);
    int ReceiveVideo(CRendererInPin& pin, const MMMediaSample& sample);
    int ReceiveAudio(CRendererInPin& pin, const MMMediaSample& sample);
    int PinEndOfStream(CRendererInPin& pin);
    int PinBeginFlush(CRendererInPin& pin);
    int PinEndFlush(CRendererInPin& pin);
    std::mutex& Mutex() { return m_mutex; }

    // Under the lock.
    int StartStreaming();
    void JoinThread(std::unique_lock<std::mutex>& lock);
    // Joins what a stopped filter left running; the lock is let go meanwhile.
    void JoinStoppedThreads(std::unique_lock<std::mutex>& lock);
    // Whether a sample [start, end) that comes after a seek is a leftover from before it.
    bool DropAfterSeek(CRendererInPin& pin, int64_t start, int64_t end);
    void AnchorClock(int64_t start);
    bool AllInputsEnded() const;
    bool CompletionDue() const;
    void RecycleQueue();
    void Recycle(std::unique_ptr<CVideoFrame> frame);
    std::unique_ptr<CVideoFrame> TakeFreeFrame();
    void WaitUntil(std::unique_lock<std::mutex>& lock, int64_t monotonicMicroseconds);
    // Monotonic microseconds behind the playback clock; under the lock.
    int64_t Now() const;

    void RenderLoop();
    void RenderUntilQuit(CX11VideoPainter& painter);
    void SoundLoop(const SoundOutputFactory& factory, int channels, int rate);
    void PlayUntilQuit(ISoundOutput& output);
    void NotifyGraph(int code);

    std::mutex m_mutex;
    // One condition for every change: new frames, room, clock, state, window, probe.
    std::condition_variable m_changed;

    CRendererInPin m_videoPin;
    CRendererInPin m_audioPin;
    CPlaybackClock m_clock{[this] { return Now(); }};
    std::deque<std::unique_ptr<CVideoFrame>> m_queue;
    std::vector<std::unique_ptr<CVideoFrame>> m_freeFrames;
    // Raised by every seek, so a Receive that waited across one drops its old sample.
    uint64_t m_seekGeneration = 0;
    int64_t m_seekTarget = 0;
    // A seek made while stopped is where the next run starts.
    bool m_hasStartPosition = false;
    int64_t m_startPosition = 0;
    // End time of the latest sample let through; MM_TIME_NONE before the first.
    int64_t m_lastEnd = MM_TIME_NONE;
    bool m_completed = false;

    // Raised by every Stop, so a Receive that waited across one refuses its sample.
    uint64_t m_runCount = 0;
    bool m_quit = false;
    std::thread m_thread;
    // Set while one caller joins the thread; other callers wait for it.
    bool m_joining = false;
    MMVideoWindow m_window{};
    bool m_windowChanged = false;
    std::atomic<int> m_volume{256};

    // Sound: a run with a connected audio pin tries a sound device on its sound thread.
    enum class Sound
    {
        None,    // no sound thread
        Opening, // the sound thread is opening the device: buffers are kept for it
        Open,    // the device plays the buffers
        Failed,  // no device: the clock alone keeps time
    };
    struct SoundChunk
    {
        std::vector<int16_t> samples;
        int frames = 0;
        int64_t start = 0;
        int64_t end = 0;
    };
    Sound m_sound = Sound::None;
    std::deque<SoundChunk> m_soundQueue;
    // Raised when what the device holds must go (pause, seek, flush).
    uint64_t m_soundDrops = 0;
    std::thread m_soundThread;
    // Stands in for the sound device when set.
    SoundOutputFactory m_soundFactory;

    RendererProbeState m_probe;
    uint64_t m_nudges = 0;
    bool m_manualClock = false;
    int64_t m_manualNow = 0;
};
