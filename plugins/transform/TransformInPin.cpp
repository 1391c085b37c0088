/*
 * An input pin that never starts a connection itself. It accepts a connection only after its
 * handler approves the type, then holds a copy of that type and the peer. Every streaming call is
 * passed on to the handler.
 */
#include "plugins/transform/TransformInPin.h"

int CTransformInPin::Connect(IMMPin*)
{
    return MM_E_FAIL;
}

int CTransformInPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    // Refuses a null peer or type, a second connection while already connected, and any type the
    // handler rejects.
    if (!connector || !type || m_connected.load() || CheckMediaType(type) != 0)
        return MM_E_FAIL;
    // The type is stored before OnConnect so the handler can read it; a refusal clears it again.
    if (!m_mediaType.Assign(type) || m_handler->OnConnect(this) != 0)
    {
        m_mediaType.Clear();
        return MM_E_FAIL;
    }
    m_peer = connector;
    m_connected = 1;
    return 0;
}

int CTransformInPin::Disconnect()
{
    m_peer = nullptr;
    // exchange makes sure OnDisconnect runs only once, and only when a connection existed.
    if (m_connected.exchange(0))
        m_handler->OnDisconnect(this);
    m_mediaType.Clear();
    return 0;
}

int CTransformInPin::CheckMediaType(const MMMediaType* type)
{
    return m_handler->OnCheckMediaType(this, type);
}

int CTransformInPin::EndOfStream()
{
    return m_handler->OnEndOfStream(this);
}

int CTransformInPin::BeginFlush()
{
    return m_handler->OnBeginFlush(this);
}

int CTransformInPin::EndFlush()
{
    return m_handler->OnEndFlush(this);
}

int CTransformInPin::Receive(MMMediaSample* sample)
{
    if (!sample)
        return MM_E_FAIL;
    return m_handler->OnReceive(this, sample);
}
