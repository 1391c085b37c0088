#pragma once
// The defaults every filter shares: the graph link, the run state and its transitions, and a
// lock for the derived filter's own work. A derived filter overrides only what it changes.

#include "engine/interfaces/MMContract.h"
#include "engine/threads/MutexClass.h"

#include <atomic>

class CMMBaseFilter : public IMMFilter
{
public:
    // Whether Run, Pause and Stop hold the filter's lock around the transition and its work:
    // for a filter whose other calls hold it too. By default the base takes no lock.
    enum class TransitionLock
    {
        None,
        FilterLock,
    };

    explicit CMMBaseFilter(TransitionLock transitionLock = TransitionLock::None);
    CMMBaseFilter(const CMMBaseFilter&) = delete;
    CMMBaseFilter& operator=(const CMMBaseFilter&) = delete;

    int SetGraph(IMMGraphManager* graph) override;
    int GetState() override;
    int Reset() override;
    int Close() override;
    // Move the filter between its three states, doing the derived filter's work through the
    // hooks below. Asked for the state it is in already, a filter answers 0 and stays: the
    // host runs a running muxer again for each merged file and stops its sink twice.
    int Run() override;
    int Pause() override;
    int Stop() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;
    int GetGraph(IMMGraphManager** graph) override;
    virtual ~CMMBaseFilter();

protected:
    // Moves to `to` (running, paused or stopped) by the rule above without taking the lock; for
    // a derived filter that holds it already (a Close that stops).
    int ChangeState(int to);

    // The work of leaving `from` for running or paused, before the state changes: a non-zero
    // result leaves the filter in `from` and is the answer.
    virtual int OnRun(int from);
    virtual int OnPause(int from);
    // The work of stopping, after the state has changed, so that samples are refused while
    // it waits for the one in flight. Called by every Stop, also on a filter that was stopped
    // already (`from` is then MM_STATE_STOPPED): a thread that was asked to stop from within
    // itself is waited for by the next Stop. Its result is the answer, except that a filter
    // that was stopped already answers 0.
    virtual int OnStop(int from);

    // Both are read on the streaming threads (Receive, Notify) while the host's thread sets
    // them.
    std::atomic<IMMGraphManager*> m_graph{nullptr}; // not owned
    std::atomic<int32_t> m_state{MM_STATE_STOPPED};
    CMutexClass m_lock;

private:
    int Transition(int to);

    const TransitionLock m_transitionLock;
};

// IMMFilter's Reset (forget the job) and IMMTransFilter's Reset (a new chain begins) share a
// name and a signature, so a transform filter gets each under a name of its own.
class CMMTransformRole : public IMMTransFilter
{
public:
    int Reset() final { return ResetChain(); }

protected:
    virtual int ResetChain() = 0;
    ~CMMTransformRole() = default;
};

// The base filter with IMMFilter's Reset handed on as ResetJob; a transform filter is built
// on it together with the transform role.
class CMMJobResetFilter : public CMMBaseFilter
{
public:
    using CMMBaseFilter::CMMBaseFilter;
    int Reset() final { return ResetJob(); }

protected:
    virtual int ResetJob() { return CMMBaseFilter::Reset(); }
};

class CMMBaseTransformFilter : public CMMJobResetFilter, public CMMTransformRole
{
public:
    using CMMJobResetFilter::CMMJobResetFilter;
};
