#pragma once
// An input pin of the transform: keeps its own copy of the connected type and hands every
// call to its filter, which does the work.

#include "pluginkit/MMBaseInPin.h"

class CTransformInPin;

// The filter side of an input pin. Receive, EndOfStream and the flushes come on the
// upstream filter's streaming thread.
class ITransformInPinHandler
{
public:
    virtual int OnCheckMediaType(CTransformInPin* pin, const MMMediaType* type) = 0;
    // The pin already holds the type; a non-zero answer refuses the connection.
    virtual int OnConnect(CTransformInPin* pin) = 0;
    virtual void OnDisconnect(CTransformInPin* pin) = 0;
    virtual int OnReceive(CTransformInPin* pin, MMMediaSample* sample) = 0;
    virtual int OnEndOfStream(CTransformInPin* pin) = 0;
    virtual int OnBeginFlush(CTransformInPin* pin) = 0;
    virtual int OnEndFlush(CTransformInPin* pin) = 0;

protected:
    ~ITransformInPinHandler() = default;
};

class CTransformInPin final : public CMMBaseInPin
{
public:
    CTransformInPin(IMMFilter* owner, ITransformInPinHandler* handler)
        : CMMBaseInPin(owner), m_handler(handler)
    {
    }

    const CMediaTypeHolder& ConnectedType() const { return m_mediaType; }

    // An input pin is connected to; it does not connect.
    int Connect(IMMPin* receiver) override;
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int Disconnect() override;
    int CheckMediaType(const MMMediaType* type) override;
    int EndOfStream() override;
    int BeginFlush() override;
    int EndFlush() override;
    int Receive(MMMediaSample* sample) override;

private:
    ITransformInPinHandler* const m_handler;
};
