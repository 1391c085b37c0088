#include "pluginkit/MMBaseInPin.h"

CMMBaseInPin::CMMBaseInPin(IMMFilter* owner) : CMMBasePin(owner, MM_PIN_INPUT) {}

int CMMBaseInPin::Active()
{
    m_sampleInFlight = nullptr;
    return CMMBasePin::Active();
}

int CMMBaseInPin::Inactive()
{
    WaitForSampleDone();
    m_active = 0;
    return 0;
}

int CMMBaseInPin::ReceiveDone()
{
    m_sampleInFlight.store(nullptr);
    m_sampleInFlight.notify_all();
    return 0;
}

void CMMBaseInPin::WaitForSampleDone()
{
    for (MMMediaSample* sample = m_sampleInFlight.load(); sample; sample = m_sampleInFlight.load())
    {
        OnWaitForSample(sample);
        m_sampleInFlight.wait(sample);
    }
}

int CMMBaseInPin::Receive(MMMediaSample* sample)
{
    // Recorded before the state is read: a stopping thread that sets the state and then finds
    // no sample in flight knows that every later Receive sees the stopped state.
    m_sampleInFlight.store(sample);
    if (!m_owner || m_owner->GetState() == MM_STATE_STOPPED)
        return MM_E_FAIL;
    if (m_flushing.load() || m_ended.load() || !m_active.load())
        return MM_E_FAIL;
    return 0;
}
