/*
 * Provides the base filter's defaults. Run, Pause and Stop each pass through Transition, which
 * holds m_lock only for FilterLock filters, and then through ChangeState, which calls the derived
 * hooks and sets m_state.
 */
#include "pluginkit/MMBaseFilter.h"

#include "engine/threads/MutexLock.h"

CMMBaseFilter::CMMBaseFilter(TransitionLock transitionLock) : m_transitionLock(transitionLock) {}

CMMBaseFilter::~CMMBaseFilter() = default;

int CMMBaseFilter::SetGraph(IMMGraphManager* graph)
{
    m_graph = graph;
    return 0;
}

int CMMBaseFilter::GetState()
{
    return m_state.load();
}

int CMMBaseFilter::Reset()
{
    return 0;
}

int CMMBaseFilter::Close()
{
    return 0;
}

int CMMBaseFilter::Run()
{
    return Transition(MM_STATE_RUNNING);
}

int CMMBaseFilter::Pause()
{
    return Transition(MM_STATE_PAUSED);
}

int CMMBaseFilter::Stop()
{
    return Transition(MM_STATE_STOPPED);
}

int CMMBaseFilter::Transition(int to)
{
    if (m_transitionLock == TransitionLock::None)
        return ChangeState(to);
    CMutexLock lock(m_lock);
    return ChangeState(to);
}

int CMMBaseFilter::ChangeState(int to)
{
    const int from = m_state.load();
    if (to == MM_STATE_STOPPED)
    {
        // The state is set before OnStop, so samples arriving during the stop work already see the
        // stopped state.
        m_state = MM_STATE_STOPPED;
        const int result = OnStop(from);
        return from == MM_STATE_STOPPED ? 0 : result;
    }
    if (from == to)
        return 0;
    // A failing hook returns before m_state changes, so the filter keeps its old state.
    if (const int result = to == MM_STATE_RUNNING ? OnRun(from) : OnPause(from); result != 0)
        return result;
    m_state = to;
    return 0;
}

int CMMBaseFilter::OnRun(int)
{
    return 0;
}

int CMMBaseFilter::OnPause(int)
{
    return 0;
}

int CMMBaseFilter::OnStop(int)
{
    return 0;
}

int CMMBaseFilter::GetPinCount(int* count)
{
    // The base filter has no pins: the count is 0, and any index yields a null pin.
    if (!count)
        return MM_E_FAIL;
    *count = 0;
    return 0;
}

int CMMBaseFilter::GetPin(int, IMMPin** pin)
{
    if (!pin)
        return MM_E_FAIL;
    *pin = nullptr;
    return 0;
}

int CMMBaseFilter::GetGraph(IMMGraphManager** graph)
{
    if (!graph)
        return MM_E_FAIL;
    *graph = m_graph.load();
    return 0;
}
