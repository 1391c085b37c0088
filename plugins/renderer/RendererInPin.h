#pragma once
// An input pin of the renderer: video (I420) or audio (16-bit PCM). It keeps its own copy of
// the agreed type and hands samples and stream events to its filter, which guards the pin's
// flags with its lock. Unconnected, it shows the type it asks for.

#include "pluginkit/MMBaseInPin.h"

class CRendererFilter;

class CRendererInPin final : public CMMBaseInPin
{
public:
    CRendererInPin(CRendererFilter& owner, MMMajorType major);

    // An input pin is connected to; it does not connect.
    int Connect(IMMPin* receiver) override;
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int Disconnect() override;
    int CheckMediaType(const MMMediaType* type) override;
    int GetMediaType(MMMediaType** type) override;
    int EndOfStream() override;
    int BeginFlush() override;
    int EndFlush() override;
    int IsConnected() override;
    int Receive(MMMediaSample* sample) override;

    // 0 when a pin of that major type can show or play the type.
    static int CheckType(MMMajorType major, const MMMediaType* type);

private:
    friend class CRendererFilter;

    // Drops the connection and the agreed type; under the owner's lock.
    void Forget();

    CRendererFilter& m_filter;
    const MMMajorType m_major;
    CMediaTypeHolder m_preferred;
    // Guarded by the owner's lock: set by a seek until a sample from the new position
    // arrives.
    bool m_seekPending = false;
};
