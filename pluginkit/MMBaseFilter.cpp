#include "pluginkit/MMBaseFilter.h"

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
    if (m_state.load() == MM_STATE_RUNNING)
        return MM_E_FAIL;
    m_state = MM_STATE_RUNNING;
    return 0;
}

int CMMBaseFilter::Pause()
{
    if (m_state.load() == MM_STATE_PAUSED)
        return MM_E_FAIL;
    m_state = MM_STATE_PAUSED;
    return 0;
}

int CMMBaseFilter::Stop()
{
    if (m_state.load() == MM_STATE_STOPPED)
        return MM_E_FAIL;
    m_state = MM_STATE_STOPPED;
    return 0;
}

int CMMBaseFilter::GetPinCount(int* count)
{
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
