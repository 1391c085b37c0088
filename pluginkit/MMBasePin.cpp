/*
 * Implements the default pin: the connection handshake, the media-type and owner queries, and the
 * atomic streaming flags. Connect offers this pin's kept type to the receiver, whose
 * ReceiveConnection deep-copies it; each side then records the other as peer and marks itself
 * connected. Active, Inactive, EndOfStream and the flush calls only move flags that streaming code
 * reads, and an end of stream or a flush is accepted only after Active.
 */
#include "pluginkit/MMBasePin.h"

CMMBasePin::CMMBasePin(IMMFilter* owner, int direction) : m_owner(owner), m_direction(direction) {}

CMMBasePin::~CMMBasePin() = default;

int CMMBasePin::Connect(IMMPin* receiver)
{
    if (m_connected.load() || !receiver)
        return MM_E_FAIL;
    // The receiver decides. On its 0 this pin records the peer; on any other result it stays
    // unconnected and the receiver's code is passed back.
    const int result = receiver->ReceiveConnection(this, m_mediaType.Get());
    if (result == 0)
    {
        m_peer = receiver;
        m_connected = 1;
    }
    return result;
}

int CMMBasePin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    if (m_connected.load())
        return MM_E_FAIL;
    m_mediaType = CopyMediaType(type);
    // A type without a video or audio format block leaves the holder empty, so the connection is
    // refused and no peer is recorded.
    if (!m_mediaType.IsSet())
        return MM_E_FAIL;
    m_peer = connector;
    m_connected = 1;
    return 0;
}

int CMMBasePin::Disconnect()
{
    m_connected = 0;
    m_mediaType.Clear();
    return 0;
}

int CMMBasePin::CheckMediaType(const MMMediaType*)
{
    return 0;
}

int CMMBasePin::GetOwner(IMMFilter** filter)
{
    if (!filter)
        return MM_E_FAIL;
    *filter = m_owner;
    return 0;
}

int CMMBasePin::GetMediaType(MMMediaType** type)
{
    if (!type)
        return MM_E_FAIL;
    *type = m_mediaType.Get();
    return 0;
}

int CMMBasePin::GetDirection(int* direction)
{
    if (!direction)
        return MM_E_FAIL;
    *direction = m_direction;
    return 0;
}

int CMMBasePin::EndOfStream()
{
    // Refused unless the pin is active and not already ended, so a second end of stream in one
    // activation fails.
    if (m_ended.load() || !m_active.load())
        return MM_E_FAIL;
    m_ended = 1;
    return 0;
}

int CMMBasePin::BeginFlush()
{
    if (m_ended.load() || !m_active.load())
        return MM_E_FAIL;
    m_flushing = 1;
    return 0;
}

int CMMBasePin::EndFlush()
{
    if (m_ended.load() || !m_active.load())
        return MM_E_FAIL;
    m_flushing = 0;
    return 0;
}

int CMMBasePin::NewSegment(int64_t, int64_t, double)
{
    return 0;
}

int CMMBasePin::IsConnected()
{
    return m_connected.load() ? 1 : 0;
}

int CMMBasePin::Active()
{
    // Each activation clears the end mark, so the next run can end again.
    m_ended = 0;
    m_active = 1;
    return 0;
}

int CMMBasePin::Inactive()
{
    m_active = 0;
    return 0;
}

int CMMBasePin::IsFlushing()
{
    return m_flushing.load() ? 1 : 0;
}

int CMMBasePin::IsEndOfStream()
{
    return m_ended.load() ? 1 : 0;
}

int CMMBasePin::IsActive()
{
    return m_active.load() ? 1 : 0;
}
