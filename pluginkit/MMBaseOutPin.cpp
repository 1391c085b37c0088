/*
 * Pushes samples and stream events to the connected peer and refuses every call that only an input
 * pin takes. Connect links a peer through the base pin, then keeps its IMMMemInputPin side in
 * m_input, which Deliver reads.
 */
#include "pluginkit/MMBaseOutPin.h"

CMMBaseOutPin::CMMBaseOutPin(IMMFilter* owner) : CMMBasePin(owner, MM_PIN_OUTPUT) {}

int CMMBaseOutPin::Deliver(MMMediaSample* sample)
{
    IMMMemInputPin* input = m_input.load();
    return input ? input->Receive(sample) : 0;
}

int CMMBaseOutPin::DeliverEndOfStream()
{
    IMMPin* peer = m_peer.load();
    return peer ? peer->EndOfStream() : 0;
}

int CMMBaseOutPin::DeliverBeginFlush()
{
    IMMPin* peer = m_peer.load();
    return peer ? peer->BeginFlush() : 0;
}

int CMMBaseOutPin::DeliverEndFlush()
{
    IMMPin* peer = m_peer.load();
    return peer ? peer->EndFlush() : 0;
}

int CMMBaseOutPin::Connect(IMMPin* receiver)
{
    if (!m_mediaType.IsSet())
        return MM_E_FAIL;
    const int result = CMMBasePin::Connect(receiver);
    if (result != 0)
        return result;
    // Samples go through the receiver's second base; a pin without it cannot take any.
    auto* input = dynamic_cast<IMMMemInputPin*>(receiver);
    if (!input)
    {
        receiver->Disconnect();
        Disconnect();
        return MM_E_FAIL;
    }
    // m_input is set last, so Deliver returns 0 and passes nothing until the check has succeeded.
    m_input = input;
    return 0;
}

int CMMBaseOutPin::Disconnect()
{
    m_connected = 0;
    m_input = nullptr;
    m_peer = nullptr;
    return 0;
}

int CMMBaseOutPin::GetMediaType(MMMediaType** type)
{
    if (!type)
        return MM_E_FAIL;
    *type = m_mediaType.Get();
    return *type ? 0 : MM_E_FAIL;
}

// An output pin only starts connections, so it refuses an incoming one, any type check and the
// stream events that follow.
int CMMBaseOutPin::ReceiveConnection(IMMPin*, const MMMediaType*)
{
    return MM_E_FAIL;
}

int CMMBaseOutPin::CheckMediaType(const MMMediaType*)
{
    return MM_E_FAIL;
}

int CMMBaseOutPin::EndOfStream()
{
    return MM_E_FAIL;
}

int CMMBaseOutPin::BeginFlush()
{
    return MM_E_FAIL;
}

int CMMBaseOutPin::EndFlush()
{
    return MM_E_FAIL;
}
