#pragma once
// The defaults every filter of this plug-in shares: the graph link, the run state and a lock
// for the derived filter's own work.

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
    IMMGraphManager* m_graph = nullptr; // not owned
    // Read by the streaming threads' Receive while the host's thread stops the filter.
    std::atomic<int32_t> m_state{MM_STATE_STOPPED};
    CMutexClass m_lock;
};
