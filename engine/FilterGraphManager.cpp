/*
 * Drives a three-filter chain. The owner stores, connects and runs it under m_lock. Filters'
 * streaming threads call Notify, which only fills a one-slot mailbox under m_noticeLock and
 * signals the control event. Execute, on the graph's private thread, takes that notice, and
 * HandleNotice stops and releases the chain under m_lock, then reports to the listener after
 * dropping it. Whenever the lock is dropped for a listener call, a Stop or Report sequence records
 * its owning thread: other threads wait on m_sequenceEnded while that thread may re-enter. A job
 * number, advanced on each start from stopped, lets stale notices be discarded.
 */
#include "engine/FilterGraphManager.h"

#include "engine/FilterClose.h"
#include "engine/threads/Thread.h"

#include <new>

namespace
{
// Drops a held lock for a listener call and takes it again, also when the call throws.
class ScopedUnlock
{
public:
    explicit ScopedUnlock(std::unique_lock<std::mutex>& lock) : m_lock(lock) { m_lock.unlock(); }
    ~ScopedUnlock() { m_lock.lock(); }
    ScopedUnlock(const ScopedUnlock&) = delete;
    ScopedUnlock& operator=(const ScopedUnlock&) = delete;

private:
    // A reference to the caller's lock, so the guard must not outlive it and the lock must be
    // owned when the guard is built.
    std::unique_lock<std::mutex>& m_lock;
};
} // namespace

CMMFilterGraphManager::CMMFilterGraphManager()
{
    // A failure here is not final: Run tries once more and fails rather than wait for a
    // control task that would never come.
    StartControl();
}

// m_quit is set under m_noticeLock, the lock Execute reads it under, before the event is
// signalled, so the woken loop sees the flag instead of waiting again.
CMMFilterGraphManager::~CMMFilterGraphManager()
{
    {
        std::lock_guard guard(m_noticeLock);
        m_quit = true;
    }
    m_controlEvent.Set();
    // The thread's Stop waits for the control task to return before the members go.
    m_thread.reset();
}

// Returns true at once while the control task runs. Each failure leaves m_controlRunning false, so
// the next call retries and reuses a CThread already allocated. Both Start and Event must answer
// 1.
bool CMMFilterGraphManager::StartControl()
{
    if (m_controlRunning.load())
        return true;
    // Without the event no notice could wake the task, so the thread is not started.
    if (!m_controlEvent.IsCreated())
        return false;
    if (!m_thread)
    {
        m_thread.reset(new (std::nothrow) CThread);
        if (!m_thread)
            return false;
    }
    if (m_thread->Start() != 1 || m_thread->Event(this) != 1)
        return false;
    m_controlRunning.store(true);
    return true;
}

// Touches only m_noticeLock, never m_lock, so a filter may call this while the owner holds m_lock
// inside one of that filter's calls.
int CMMFilterGraphManager::Notify(int senderKind, int code, int cause, int)
{
    Notice notice;
    int answer = 0;
    IMMAVParameter* params = m_params.load();
    // Only a conversion keeps its muxer for the next file; a preview's renderer must stop,
    // and a transform's failure is a failure whatever the merge setting.
    if (senderKind == MM_FILTER_TRANSFORM && code >= 0 && params && params->GetMerge() != 0 &&
        params->IsConverting() != 0)
    {
        // Example: a transform reporting code 0 during a merging conversion gets
        // MM_NOTIFY_ANSWER_MERGE back and the sink is kept; every other case answers 0.
        notice.command = MM_GRAPH_COMPLETE_KEEP_SINK;
        answer = MM_NOTIFY_ANSWER_MERGE;
    }
    else if (code == MM_NOTIFY_COMPLETE)
        notice.command = MM_GRAPH_COMPLETE;
    else if (code == MM_NOTIFY_STREAM_ERROR)
        notice.command = MM_GRAPH_ERROR;

    // Codes other than complete and stream error store nothing but still wake the control task,
    // which then finds an empty slot or an earlier notice.
    if (notice.command != MM_GRAPH_NONE)
    {
        // Read before the lock is taken; a notice tagged with a job that has since closed or been
        // replaced is dropped by HandleNotice.
        notice.job = m_job.load();
        std::lock_guard guard(m_noticeLock);
        // Keeps the first positive cause per job: a cause from a new job replaces an older job's
        // cause, while a second cause in the same job is ignored once one is stored.
        if (code == MM_NOTIFY_STREAM_ERROR && cause > 0 &&
            (m_causeJob != notice.job || m_cause.error == 0))
        {
            m_cause = FailureCause{senderKind, cause};
            m_causeJob = notice.job;
        }
        // A failure waiting to be handled is never turned into a success by a later notice.
        const bool failurePending =
            m_notice.command == MM_GRAPH_ERROR && m_notice.job == notice.job;
        // Otherwise the single slot is overwritten, so an unhandled older notice, even one from a
        // previous job, is lost to the newer one.
        if (!failurePending)
            m_notice = notice;
    }
    m_controlEvent.Set();
    return answer;
}

// Reads the atomics without m_lock, so a count taken during SetFilters may mix old and new
// filters.
int CMMFilterGraphManager::GetFilterCount()
{
    int count = 0;
    for (const std::atomic<IMMFilter*>* field : {&m_source, &m_transform, &m_sink})
    {
        if (field->load())
            ++count;
    }
    return count;
}

int CMMFilterGraphManager::SetListener(IMMGraphListener* listener)
{
    m_listener.store(listener);
    return 0;
}

int CMMFilterGraphManager::SetParameter(IMMAVParameter* params)
{
    m_params.store(params);
    return 0;
}

// Waits out another thread's Stop or report so the chain is not replaced beneath it; the filters
// stored before are not closed here.
void CMMFilterGraphManager::SetFilters(IMMFilter* source, IMMFilter* transform, IMMFilter* sink)
{
    Lock lock(m_lock);
    WaitForOtherSequence(lock);
    m_source.store(source);
    m_transform.store(transform);
    m_sink.store(sink);
}

int CMMFilterGraphManager::GetState() const
{
    return m_state.load();
}

// A cause stored for an earlier job is hidden once m_job advances, so after a new Run no cause
// shows until that job fails.
CMMFilterGraphManager::FailureCause CMMFilterGraphManager::GetFailureCause() const
{
    std::lock_guard guard(m_noticeLock);
    return m_causeJob == m_job.load() ? m_cause : FailureCause{};
}

bool CMMFilterGraphManager::IsConnected() const
{
    return m_connected.load();
}

IMMFilter* CMMFilterGraphManager::GetSource() const
{
    return m_source.load();
}

IMMFilter* CMMFilterGraphManager::GetTransform() const
{
    return m_transform.load();
}

IMMFilter* CMMFilterGraphManager::GetSink() const
{
    return m_sink.load();
}

// Passes at once when no sequence runs or the caller owns it. Waiting releases m_lock and
// reacquires it before returning.
void CMMFilterGraphManager::WaitForOtherSequence(Lock& lock)
{
    const kernel::ThreadId self = kernel::CurrentThreadId();
    m_sequenceEnded.wait(lock,
                         [&] { return m_sequence == Sequence::None || m_sequenceThread == self; });
}

// Called under m_lock; returning the previous sequence lets a nested sequence on the same thread
// restore the outer one.
CMMFilterGraphManager::Sequence CMMFilterGraphManager::BeginSequence(Sequence sequence)
{
    const Sequence previous = m_sequence;
    m_sequence = sequence;
    m_sequenceThread = kernel::CurrentThreadId();
    return previous;
}

// Only the outermost end clears the owner and wakes waiters. Example: a Report nested in a Stop
// restores Stop, and other threads keep waiting until the Stop ends.
void CMMFilterGraphManager::EndSequence(Sequence previous)
{
    m_sequence = previous;
    if (previous == Sequence::None)
    {
        m_sequenceThread = 0;
        m_sequenceEnded.notify_all();
    }
}

int CMMFilterGraphManager::ReleaseFilters()
{
    Lock lock(m_lock);
    WaitForOtherSequence(lock);
    ReleaseLocked();
    return 0;
}

// Caller holds m_lock. Closes source, then transform, then sink, clearing each field; a sink field
// already set to null is skipped, so that sink keeps running.
void CMMFilterGraphManager::ReleaseLocked()
{
    for (std::atomic<IMMFilter*>* field : {&m_source, &m_transform, &m_sink})
    {
        IMMFilter* filter = field->load();
        if (!filter)
            continue;
        // One filter's failure must not keep the others, or itself, in the chain.
        CloseQuietly(filter);
        field->store(nullptr);
    }
    m_connected.store(false);
}

// A missing source or transform fails before any pin is touched. A missing sink is noticed only
// after source and transform were joined, leaving m_connected false. An exception from any filter
// call becomes -1.
int CMMFilterGraphManager::Connect()
{
    Lock lock(m_lock);
    WaitForOtherSequence(lock);
    IMMFilter* source = m_source.load();
    IMMFilter* transform = m_transform.load();
    IMMFilter* sink = m_sink.load();
    if (!source || !transform)
        return -1;
    try
    {
        if (const int result = ConnectFilters(source, transform); result != 0)
            return result;
        if (!sink)
            return -1;
        if (const int result = ConnectFilters(transform, sink); result != 0)
            return result;
    }
    catch (...)
    {
        return -1;
    }
    m_connected.store(true);
    return 0;
}

// Success is judged by finding at least one connected input pin on down, not by ConnectPins; only
// then are both filters attached to this graph.
int CMMFilterGraphManager::ConnectFilters(IMMFilter* up, IMMFilter* down)
{
    if (!up || !down)
        return -1;
    if (const int result = ConnectPins(up, down); result != 0)
        return result;
    int count = 0;
    // A failed pin count counts as no pins, which ends in -1.
    if (down->GetPinCount(&count) != 0)
        count = 0;
    for (int index = 0; index < count; ++index)
    {
        IMMPin* pin = nullptr;
        if (down->GetPin(index, &pin) != 0 || !pin)
            continue;
        if (pin->IsConnected() != 0)
        {
            up->SetGraph(this);
            down->SetGraph(this);
            return 0;
        }
    }
    return -1;
}

// Skips pins whose direction or media type cannot be read. Connect's own result is ignored, so 0
// means only that both filters had pins.
int CMMFilterGraphManager::ConnectPins(IMMFilter* up, IMMFilter* down)
{
    int upCount = 0;
    int downCount = 0;
    const int upResult = up->GetPinCount(&upCount);
    const int downResult = down->GetPinCount(&downCount);
    if (upResult != 0 || downResult != 0 || upCount == 0 || downCount == 0)
        return -1;
    for (int i = 0; i < upCount; ++i)
    {
        IMMPin* output = nullptr;
        int direction = -1;
        if (up->GetPin(i, &output) != 0 || !output || output->GetDirection(&direction) != 0 ||
            direction != MM_PIN_OUTPUT)
            continue;
        // Every accepted pair is tried; an output pin already connected answers -1.
        for (int j = 0; j < downCount; ++j)
        {
            IMMPin* input = nullptr;
            int inputDirection = -1;
            if (down->GetPin(j, &input) != 0 || !input ||
                input->GetDirection(&inputDirection) != 0 || inputDirection != MM_PIN_INPUT)
                continue;
            MMMediaType* type = nullptr;
            if (output->GetMediaType(&type) != 0 || !type)
                continue;
            if (input->CheckMediaType(type) == 0)
                output->Connect(input);
        }
    }
    return 0;
}

int CMMFilterGraphManager::Run()
{
    return RunOrPause(true);
}

int CMMFilterGraphManager::Pause()
{
    return RunOrPause(false);
}

// Shared by Run and Pause. Filters start sink first, then transform, then source, so each one
// starts after the filter it feeds.
int CMMFilterGraphManager::RunOrPause(bool run)
{
    Lock lock(m_lock);
    WaitForOtherSequence(lock);
    const int target = run ? MM_STATE_RUNNING : MM_STATE_PAUSED;
    // An unconnected chain fails with code 0 and is released, like every failure in this method.
    if (!m_connected.load())
        return FailStart(lock, 0);
    // Already in the target state: no filter call and no report.
    if (m_state.load() == target)
        return 0;
    if (!StartControl())
        return FailStart(lock, MM_E_OTHER);
    // Only a start from stopped opens a job. Example: Pause then Run stays in the same job, so
    // notices sent while paused still count.
    if (m_state.load() == MM_STATE_STOPPED)
    {
        // Set before the first filter runs: a source may complete before Run returns.
        m_job.fetch_add(1);
        m_jobOpen = true;
    }
    // Stored before the filter calls, so GetState shows the target while filters are still
    // starting.
    m_state.store(target);
    try
    {
        for (IMMFilter* filter : {m_sink.load(), m_transform.load(), m_source.load()})
        {
            if (!filter)
                continue;
            const int result = run ? filter->Run() : filter->Pause();
            if (result != 0)
                return FailStart(lock, result);
        }
    }
    catch (...)
    {
        return FailStart(lock, MM_E_OTHER);
    }

    IMMGraphListener* listener = m_listener.load();
    if (!listener)
        return 0;
    bool threw = false;
    // Until this report returns, the control task holds back a completion of this job.
    const Sequence previous = BeginSequence(Sequence::Report);
    {
        ScopedUnlock unlocked(lock);
        try
        {
            if (run)
                listener->OnStart();
            else
                listener->OnPause();
        }
        catch (...)
        {
            threw = true;
        }
    }
    EndSequence(previous);
    // An exception from OnStart or OnPause makes the call fail: the listener also gets OnError and
    // the chain is released.
    return threw ? FailStart(lock, MM_E_OTHER) : 0;
}

// Caller holds m_lock. Closes the job before OnError, so any notice of this job the control task
// takes meanwhile is dropped. Always returns -1, whatever code was reported.
int CMMFilterGraphManager::FailStart(Lock& lock, int code)
{
    m_state.store(MM_STATE_STOPPED);
    m_jobOpen = false;
    if (IMMGraphListener* listener = m_listener.load())
    {
        const Sequence previous = BeginSequence(Sequence::Report);
        {
            ScopedUnlock unlocked(lock);
            try
            {
                listener->OnError(code);
            }
            catch (...)
            {
            }
        }
        EndSequence(previous);
    }
    ReleaseLocked();
    m_state.store(MM_STATE_STOPPED);
    return -1;
}

// A Stop from another thread during a running Stop waits for it and returns 0 without stopping
// again. From the stopping thread itself (a re-entering listener) it returns 0 at once.
int CMMFilterGraphManager::Stop()
{
    Lock lock(m_lock);
    const kernel::ThreadId self = kernel::CurrentThreadId();
    if (m_sequence == Sequence::Stop)
    {
        // Overlapping a stop already under way: nothing more to do once it has finished.
        if (m_sequenceThread != self)
            WaitForOtherSequence(lock);
        return 0;
    }
    WaitForOtherSequence(lock);
    const Sequence previous = BeginSequence(Sequence::Stop);
    bool reportedError = false;
    const int result = StopLocked(lock, reportedError);
    EndSequence(previous);
    return result;
}

// Caller holds m_lock inside a Stop sequence. A filter whose Stop answers non-zero releases the
// chain and returns -1 with neither OnStop nor OnError. Only an exception reports OnError and sets
// reportedError.
int CMMFilterGraphManager::StopLocked(Lock& lock, bool& reportedError)
{
    reportedError = false;
    try
    {
        if (m_state.load() != MM_STATE_STOPPED)
        {
            m_state.store(MM_STATE_STOPPED);
            // The job closes before any filter stops, so notices filters send while stopping are
            // dropped.
            m_jobOpen = false;
            for (IMMFilter* filter : {m_sink.load(), m_transform.load(), m_source.load()})
            {
                if (filter && filter->Stop() != 0)
                    return FailStop(lock);
            }
            if (IMMGraphListener* listener = m_listener.load())
            {
                // m_lock is dropped for OnStop, but the Stop sequence stays marked, so other
                // threads stay out until the stop ends.
                ScopedUnlock unlocked(lock);
                listener->OnStop();
            }
        }
        // Stopped once more in every case; a sink that is already stopped answers 0.
        if (IMMFilter* sink = m_sink.load(); sink && sink->Stop() != 0)
            return FailStop(lock);
        return 0;
    }
    catch (...)
    {
    }
    // Reached only when a filter call or OnStop threw; the lock is owned again, because
    // ScopedUnlock relocked during unwinding.
    if (IMMGraphListener* listener = m_listener.load())
    {
        ScopedUnlock unlocked(lock);
        try
        {
            listener->OnError(MM_E_OTHER);
        }
        catch (...)
        {
        }
    }
    reportedError = true;
    return FailStop(lock);
}

// The common end of every stop failure: chain closed and cleared, state stopped, job closed.
int CMMFilterGraphManager::FailStop(Lock&)
{
    ReleaseLocked();
    m_state.store(MM_STATE_STOPPED);
    m_jobOpen = false;
    return -1;
}

// Returns at once on the control thread, because waiting there for the report it is itself making
// would never end. CPendingReport signals m_sequenceEnded after decrementing the count.
void CMMFilterGraphManager::WaitForReports()
{
    if (m_controlThread.load() == kernel::CurrentThreadId())
        return;
    Lock lock(m_lock);
    m_sequenceEnded.wait(lock, [this] { return m_reportsPending == 0; });
}

// Returns 1 only once m_quit is seen. The slot is read and cleared under m_noticeLock, so each
// notice is handled at most once.
int CMMFilterGraphManager::Execute()
{
    m_controlThread.store(kernel::CurrentThreadId());
    for (;;)
    {
        m_controlEvent.Wait();
        // Reset follows Wait, so a Set arriving while a notice is handled wakes the next round
        // instead of being lost.
        m_controlEvent.Reset();
        Notice notice;
        {
            std::lock_guard guard(m_noticeLock);
            if (m_quit)
                return 1;
            notice = m_notice;
            m_notice = Notice{};
        }
        // A wake with an empty slot does nothing: the notice was already taken, or Notify produced
        // no command.
        if (notice.command == MM_GRAPH_NONE)
            continue;
        try
        {
            HandleNotice(notice);
        }
        catch (...)
        {
            // The control task must outlive any one job.
        }
    }
}

// The pending count rises before the stop and falls only when this function leaves. WaitForReports
// therefore returns after the listener report, not merely after the chain has stopped.
void CMMFilterGraphManager::HandleNotice(const Notice& notice)
{
    // Counts the report from before the job shows as stopped until it has been made.
    class CPendingReport
    {
    public:
        explicit CPendingReport(CMMFilterGraphManager& graph) : m_graph(graph) {}
        ~CPendingReport()
        {
            if (!m_counted)
                return;
            {
                std::lock_guard guard(m_graph.m_lock);
                --m_graph.m_reportsPending;
            }
            m_graph.m_sequenceEnded.notify_all();
        }
        CPendingReport(const CPendingReport&) = delete;
        CPendingReport& operator=(const CPendingReport&) = delete;
        // Under m_lock.
        void Count()
        {
            ++m_graph.m_reportsPending;
            m_counted = true;
        }

    private:
        CMMFilterGraphManager& m_graph;
        bool m_counted = false;
    };

    CPendingReport pending(*this);
    bool reportedError = false;
    {
        Lock lock(m_lock);
        // Waits for a Run's OnStart (so completion never comes first) and for an owner's Stop.
        WaitForOtherSequence(lock);
        // Example: with m_job at 4, a notice tagged 3 is dropped, and so is one tagged 4 after a
        // Stop has closed job 4.
        if (!m_jobOpen || notice.job != m_job.load())
            return; // left over from a job that has already ended
        pending.Count();
        // With the field cleared, neither StopLocked nor ReleaseLocked makes any call on this
        // sink.
        if (notice.command == MM_GRAPH_COMPLETE_KEEP_SINK)
            m_sink.store(nullptr); // still running, for the next file
        const Sequence previous = BeginSequence(Sequence::Stop);
        StopLocked(lock, reportedError);
        // Releases even after a successful stop, so every handled notice leaves an empty,
        // unconnected chain.
        ReleaseLocked();
        EndSequence(previous);
    }
    // A job whose stop failed with an exception has had its one report: OnError(-10001).
    if (reportedError)
        return;
    IMMGraphListener* listener = m_listener.load();
    if (!listener)
        return;
    try
    {
        // A stream error reports OnError(0) and leaves the cause to GetFailureCause; either kind
        // of completion reports OnComplete.
        if (notice.command == MM_GRAPH_ERROR)
            listener->OnError(0);
        else
            listener->OnComplete();
    }
    catch (...)
    {
    }
}
