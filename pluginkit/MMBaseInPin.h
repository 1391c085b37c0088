#pragma once
// A pin that receives media samples. The sample being handled is recorded, so that stopping
// can wait for it instead of taking a lock that the streaming thread holds.

#include "pluginkit/MMBasePin.h"

class CMMBaseInPin : public CMMBasePin, public IMMMemInputPin
{
public:
    explicit CMMBaseInPin(IMMFilter* owner);

    int Active() override;
    // Returns once no sample is in flight; then the pin stops receiving.
    int Inactive() override;
    // Clears the sample in flight; every way out of a derived Receive calls it.
    virtual int ReceiveDone();

    // Admission only: records the sample as in flight, then refuses it (-1) when the owner is
    // stopped or the pin is flushing, ended or not active. The sample stays in flight.
    int Receive(MMMediaSample* sample) override;

    // Waits until no sample is in flight.
    void WaitForSampleDone();
    MMMediaSample* GetSampleInFlight() const { return m_sampleInFlight.load(); }

protected:
    // Called on the waiting thread each time it finds this sample still in flight, right
    // before it waits for the sample to be done.
    virtual void OnWaitForSample(MMMediaSample* /*sample*/) {}

    std::atomic<MMMediaSample*> m_sampleInFlight{nullptr};
};
