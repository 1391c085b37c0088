#pragma once
// The defaults every filter shares: the graph link, the run state and a lock for the derived
// filter's own work. A derived filter overrides only what it changes.

#include "engine/MutexClass.h"
#include "engine/interfaces/MMContract.h"

#include <atomic>

class CMMBaseFilter : public IMMFilter
{
public:
    CMMBaseFilter() = default;
    CMMBaseFilter(const CMMBaseFilter&) = delete;
    CMMBaseFilter& operator=(const CMMBaseFilter&) = delete;

    int SetGraph(IMMGraphManager* graph) override;
    int GetState() override;
    int Reset() override;
    int Close() override;
    // Each refuses with -1 to enter the state the filter is already in.
    int Run() override;
    int Pause() override;
    int Stop() override;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;
    int GetGraph(IMMGraphManager** graph) override;
    virtual ~CMMBaseFilter();

protected:
    // Both are read on the streaming threads (Receive, Notify) while the host's thread sets
    // them.
    std::atomic<IMMGraphManager*> m_graph{nullptr}; // not owned
    std::atomic<int32_t> m_state{MM_STATE_STOPPED};
    CMutexClass m_lock;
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
    int Reset() final { return ResetJob(); }

protected:
    virtual int ResetJob() { return CMMBaseFilter::Reset(); }
};

class CMMBaseTransformFilter : public CMMJobResetFilter, public CMMTransformRole
{
};
