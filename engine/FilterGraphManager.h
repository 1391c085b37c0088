#pragma once
// One chain of three filters (source, transform, sink: a muxer when converting, a renderer
// when previewing). The owner stores the filters, connects and runs them; the filters' own
// streaming threads report through Notify, and a control task on the graph's private thread
// stops, releases and reports to the listener.
//
// Every filter call is made under one lock that is never held while the listener is called;
// while a Stop or a report is under way, operations from other threads wait (a listener may
// call back into the graph on the same thread). Each Run or Pause from stopped opens a job: a
// notification counts only for the job it arrived in, a failure waiting to be handled is never
// replaced by a completion, and a job's OnComplete or OnError comes after its OnStart returned.
// Only a conversion (IsConverting non-zero) keeps its muxer when merging.
//
// A filter that fails (Notify with MM_NOTIFY_STREAM_ERROR) may pass the system error number
// behind the failure as Notify's third argument (a full disk, a folder it may not write); the
// first such cause of a job is kept for the owner, whose report can then say it.

#include "engine/interfaces/MMContract.h"
#include "engine/threads/EventClass.h"
#include "engine/threads/Task.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CThread;

// What the control task does when it wakes.
enum MMGraphCommand : int
{
    MM_GRAPH_NONE = 0,
    MM_GRAPH_COMPLETE = 1,
    MM_GRAPH_COMPLETE_KEEP_SINK = 2,
    MM_GRAPH_ERROR = -100,
    MM_GRAPH_QUIT = -1,
};

class CMMFilterGraphManager : public IMMGraphManager, public CTask
{
public:
    CMMFilterGraphManager();
    CMMFilterGraphManager(const CMMFilterGraphManager&) = delete;
    CMMFilterGraphManager& operator=(const CMMFilterGraphManager&) = delete;
    // Ends the control task; filters are neither stopped nor released (owners stop first).
    ~CMMFilterGraphManager() override;

    // The cause a filter gave with its failure: the sender's kind and the system error number.
    struct FailureCause
    {
        int senderKind = 0;
        int error = 0; // 0: none given
    };

    // IMMGraphManager
    int Notify(int senderKind, int code, int cause, int unused) override;
    int GetFilterCount() override;
    int SetListener(IMMGraphListener* listener) override;
    int SetParameter(IMMAVParameter* params) override;

    // The three filters of a job, stored in one step before Connect (any may be null).
    void SetFilters(IMMFilter* source, IMMFilter* transform, IMMFilter* sink);
    int Connect();
    int Run();
    int Pause();
    int Stop();
    int ReleaseFilters();

    int GetState() const; // MMState
    // The first cause given with a failure in the current (or last) job; none once the next
    // job starts.
    FailureCause GetFailureCause() const;
    bool IsConnected() const;
    IMMFilter* GetSource() const;
    IMMFilter* GetTransform() const;
    IMMFilter* GetSink() const;

    // Waits until the control task has no report of an ended job (OnComplete, OnError) on its
    // way to the listener or in it; at once on the control task's own thread. The job may
    // already show as stopped while its report is still to come.
    void WaitForReports();

    // CTask: the control loop, run on the graph's own thread for the graph's whole life.
    int Execute() override;

private:
    // A notification waiting for the control task, with the job it arrived in.
    struct Notice
    {
        int command = MM_GRAPH_NONE;
        uint64_t job = 0;
    };

    // A sequence of filter calls that drops the lock for a listener call: other threads'
    // operations wait for it to end, the same thread may re-enter.
    enum class Sequence
    {
        None,
        Stop,   // a Stop (or the control task's stop and release)
        Report, // OnStart, OnPause, or a failed Run's or Pause's OnError before the release
    };

    using Lock = std::unique_lock<std::mutex>;

    bool StartControl();
    void WaitForOtherSequence(Lock& lock);
    // Marks the calling thread's sequence; returns the one it nests in, for EndSequence.
    Sequence BeginSequence(Sequence sequence);
    void EndSequence(Sequence previous);
    int RunOrPause(bool run);
    int FailStart(Lock& lock, int code);
    int StopLocked(Lock& lock, bool& reportedError);
    int FailStop(Lock& lock);
    void ReleaseLocked();
    int ConnectFilters(IMMFilter* up, IMMFilter* down);
    int ConnectPins(IMMFilter* up, IMMFilter* down);
    void HandleNotice(const Notice& notice);

    // Filter fields, state and flags are written under m_lock; the atomics let the getters
    // and GetFilterCount answer without it, also from inside a filter call.
    std::atomic<IMMFilter*> m_source{nullptr};
    std::atomic<IMMFilter*> m_transform{nullptr};
    std::atomic<IMMFilter*> m_sink{nullptr};
    std::atomic<int> m_state{MM_STATE_STOPPED};
    std::atomic<bool> m_connected{false};
    std::atomic<IMMAVParameter*> m_params{nullptr};
    std::atomic<IMMGraphListener*> m_listener{nullptr};

    std::unique_ptr<CThread> m_thread;
    CEventClass m_controlEvent;
    std::atomic<bool> m_controlRunning{false};

    // Serialises every sequence of filter calls; never held while a listener is called.
    std::mutex m_lock;
    std::condition_variable m_sequenceEnded;
    Sequence m_sequence = Sequence::None;
    kernel::ThreadId m_sequenceThread = 0;
    // Each Run or Pause from stopped starts a job; a notice counts only for a job still open.
    std::atomic<uint64_t> m_job{0};
    bool m_jobOpen = false;
    // Reports of ended jobs the control task has taken on and not finished; under m_lock,
    // signalled through m_sequenceEnded.
    int m_reportsPending = 0;
    std::atomic<kernel::ThreadId> m_controlThread{0};

    // Notify's slot; guarded by its own lock, which is held for nothing but the slot.
    mutable std::mutex m_noticeLock;
    Notice m_notice;
    FailureCause m_cause; // the cause given in job m_causeJob
    uint64_t m_causeJob = 0;
    bool m_quit = false;
};
