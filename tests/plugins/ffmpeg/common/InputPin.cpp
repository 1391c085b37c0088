/*
 * An input pin that passes type checks, samples and stream events straight to its handler and
 * records the connected peer in an atomic pointer. A connection only forms through
 * ReceiveConnection, in a fixed order: the type is copied, then the handler's OnConnect sees it,
 * and the peer is stored last. That order means IsConnected reports 1 only after the handler has
 * accepted. Connect always fails.
 */
#include "tests/plugins/ffmpeg/common/InputPin.h"

int CInputPin::Connect(IMMPin*)
{
    return -1;
}

int CInputPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    // A second connection is refused while a peer is set, as is any type the handler rejects.
    if (!connector || !type || m_peer.load() || CheckMediaType(type) != 0)
        return -1;
    m_type.Assign(*type);
    if (m_handler->OnConnect(this) != 0)
    {
        // Clearing undoes the copy when the handler refuses, so no type from a failed connection
        // is left behind.
        m_type.Clear();
        return -1;
    }
    m_peer = connector;
    return 0;
}

int CInputPin::Disconnect()
{
    // The exchange clears the peer and notifies the handler only if one was set, so repeated
    // Disconnect calls notify once.
    if (m_peer.exchange(nullptr))
        m_handler->OnDisconnect(this);
    m_type.Clear();
    return 0;
}

int CInputPin::CheckMediaType(const MMMediaType* type)
{
    return m_handler->OnCheckMediaType(this, type);
}

int CInputPin::GetOwner(IMMFilter** filter)
{
    if (!filter)
        return -1;
    *filter = m_owner;
    return 0;
}

int CInputPin::GetMediaType(MMMediaType** type)
{
    if (!type)
        return -1;
    *type = m_type.Get();
    return 0;
}

int CInputPin::GetDirection(int* direction)
{
    if (!direction)
        return -1;
    *direction = MM_PIN_INPUT;
    return 0;
}

int CInputPin::EndOfStream()
{
    return m_handler->OnEndOfStream(this);
}

int CInputPin::BeginFlush()
{
    return m_handler->OnBeginFlush(this);
}

int CInputPin::EndFlush()
{
    return m_handler->OnEndFlush(this);
}

int CInputPin::NewSegment(int64_t, int64_t, double)
{
    return 0;
}

int CInputPin::IsConnected()
{
    return m_peer.load() ? 1 : 0;
}

int CInputPin::Receive(MMMediaSample* sample)
{
    if (!sample)
        return -1;
    return m_handler->OnReceive(this, sample);
}
