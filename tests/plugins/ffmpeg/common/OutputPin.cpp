/*
 * The pin is only ever the connecting side. Connect offers the held type through the receiver's
 * ReceiveConnection, then keeps that receiver both as its peer and as its memory-input interface.
 * The Deliver methods read those atomics, so with nothing connected they do nothing and Deliver
 * returns 0. Calls that belong to an input pin (ReceiveConnection, CheckMediaType, EndOfStream and
 * the flushes) answer -1.
 */
#include "tests/plugins/ffmpeg/common/OutputPin.h"

int COutputPin::Deliver(MMMediaSample* sample)
{
    IMMMemInputPin* input = m_input.load();
    return input ? input->Receive(sample) : 0;
}

void COutputPin::DeliverEndOfStream()
{
    if (IMMPin* peer = m_peer.load())
        peer->EndOfStream();
}

void COutputPin::DeliverBeginFlush()
{
    if (IMMPin* peer = m_peer.load())
        peer->BeginFlush();
}

void COutputPin::DeliverEndFlush()
{
    if (IMMPin* peer = m_peer.load())
        peer->EndFlush();
}

int COutputPin::Connect(IMMPin* receiver)
{
    // Refused without a receiver, while already connected, or before the owner has set a type to
    // offer.
    if (!receiver || m_peer.load() || !m_type.IsSet())
        return -1;
    if (receiver->ReceiveConnection(this, m_type.Get()) != 0)
        return -1;
    // Samples go through the receiver's second base; a pin without it cannot take any.
    auto* input = dynamic_cast<IMMMemInputPin*>(receiver);
    if (!input)
    {
        // The receiver already accepted the type, so it is disconnected again and neither side is
        // left thinking it is connected.
        receiver->Disconnect();
        return -1;
    }
    // The input is stored before the peer, so a thread that sees IsConnected true also finds the
    // interface Deliver needs.
    m_input = input;
    m_peer = receiver;
    return 0;
}

int COutputPin::ReceiveConnection(IMMPin*, const MMMediaType*)
{
    return -1;
}

int COutputPin::Disconnect()
{
    // Only this side forgets the connection; the receiver is not told.
    m_peer = nullptr;
    m_input = nullptr;
    return 0;
}

int COutputPin::CheckMediaType(const MMMediaType*)
{
    return -1;
}

int COutputPin::GetOwner(IMMFilter** filter)
{
    if (!filter)
        return -1;
    *filter = m_owner;
    return 0;
}

int COutputPin::GetMediaType(MMMediaType** type)
{
    if (!type)
        return -1;
    *type = m_type.IsSet() ? m_type.Get() : nullptr;
    return m_type.IsSet() ? 0 : -1;
}

int COutputPin::GetDirection(int* direction)
{
    if (!direction)
        return -1;
    *direction = MM_PIN_OUTPUT;
    return 0;
}

int COutputPin::EndOfStream()
{
    return -1;
}

int COutputPin::BeginFlush()
{
    return -1;
}

int COutputPin::EndFlush()
{
    return -1;
}

int COutputPin::NewSegment(int64_t, int64_t, double)
{
    return 0;
}

int COutputPin::IsConnected()
{
    return m_peer.load() ? 1 : 0;
}
