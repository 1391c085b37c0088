#pragma once
// An output pin: offers the media type its filter sets while it is not connected, and pushes
// samples, end of stream and flushes to the input pin it is connected to, on the filter's
// streaming thread. It takes no connection, type or stream event itself.

#include "pluginkit/MMBasePin.h"

class CMMBaseOutPin : public CMMBasePin
{
public:
    explicit CMMBaseOutPin(IMMFilter* owner);

    // The type offered at connection; set by the owner while the pin is not connected.
    CMediaTypeHolder& MediaType() { return m_mediaType; }
    const CMediaTypeHolder& MediaType() const { return m_mediaType; }

    // The receiver's answer; 0 when nothing is connected. A muxer's thrown text passes
    // through to the caller, which catches it.
    int Deliver(MMMediaSample* sample);
    // The receiver's answers; 0 when nothing is connected.
    int DeliverEndOfStream();
    int DeliverBeginFlush();
    int DeliverEndFlush();

    // Also -1 without a type to offer, and for a receiver that cannot take samples (it has no
    // IMMMemInputPin), which is disconnected again.
    int Connect(IMMPin* receiver) override;
    // Forgets the receiver; the offered type stays.
    int Disconnect() override;
    // -1 without a type to offer.
    int GetMediaType(MMMediaType** type) override;
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int CheckMediaType(const MMMediaType* type) override;
    int EndOfStream() override;
    int BeginFlush() override;
    int EndFlush() override;

protected:
    std::atomic<IMMMemInputPin*> m_input{nullptr}; // the receiver's second base
};
