/*
 * Implements the synthetic pins on top of the plug-in kit's pin classes, sending every contract
 * call through a SynthPinLog. An output pin holds the type its owner sets with SetOfferedType. Its
 * Connect copies that type under the pin's lock, offers it to the receiver's ReceiveConnection,
 * and records the peer only when the receiver accepts. An input pin accepts a connection only from
 * a non-null connector whose type passes Accepts and that its host does not refuse. It stores the
 * type, peer and flag under its lock, then calls the host's OnConnected. Samples and end-of-stream
 * go straight to the host, and Drop on either pin forgets the connection.
 */
#include "tests/plugins/synthetic/common/SynthPin.h"

#include "tests/plugins/synthetic/common/SynthLog.h"

namespace synth
{
namespace
{
// A type matches only when it is non-null, has the pin's major type and carries a format pointer;
// CheckMediaType and the input's ReceiveConnection both use this test.
bool Accepts(int majorType, const MMMediaType* type)
{
    return type && type->majorType == majorType && type->format;
}
} // namespace

// The "<pin>.<operation>" name is built only while LogEnabled is true, so a disabled log does no
// string concatenation per call.
template <typename... Args> void SynthPinLog::Call(const char* operation, const Args&... args) const
{
    if (LogEnabled())
        Log(m_host.LogName(), (m_name + '.' + operation).c_str(), args...);
}

SynthOutPin::SynthOutPin(SynthPinHost& host, int majorType, std::string name)
    : CMMBaseOutPin(host.PinOwner()), m_majorType(majorType), m_log(host, std::move(name))
{
}

int SynthOutPin::Connect(IMMPin* receiver)
{
    m_log.Call("Connect");
    if (!receiver)
        return -1;
    CMediaTypeHolder offered;
    {
        // The offered type is copied under the lock so that SetOfferedType cannot change it
        // mid-read, and the receiver is then called without the lock held; a pin that is already
        // connected returns -1.
        std::lock_guard guard(m_lock);
        if (m_connected.load())
            return -1;
        offered = m_mediaType;
    }
    // With no offered type (never set, or cleared by SetOfferedType(nullptr)) there is nothing to
    // connect with.
    if (!offered.IsSet())
        return -1;
    const int result = receiver->ReceiveConnection(this, offered.Get());
    // The receiver's refusal code is passed back unchanged and the pin stays unconnected.
    if (result != 0)
        return result;
    // The cast yields null for a receiver that is not a memory input pin.
    m_input = dynamic_cast<IMMMemInputPin*>(receiver);
    m_peer = receiver;
    m_connected = 1;
    return 0;
}

int SynthOutPin::ReceiveConnection(IMMPin*, const MMMediaType*)
{
    m_log.Call("ReceiveConnection");
    // Output pins only start connections, so one offered to them always fails.
    return -1;
}

int SynthOutPin::Disconnect()
{
    m_log.Call("Disconnect");
    Drop();
    return 0;
}

int SynthOutPin::CheckMediaType(const MMMediaType* type)
{
    m_log.Call("CheckMediaType", type ? type->majorType : 0);
    return Accepts(m_majorType, type) ? 0 : -1;
}

int SynthOutPin::GetOwner(IMMFilter** filter)
{
    m_log.Call("GetOwner");
    return CMMBaseOutPin::GetOwner(filter);
}

int SynthOutPin::GetMediaType(MMMediaType** type)
{
    m_log.Call("GetMediaType");
    std::lock_guard guard(m_lock);
    // The lock keeps SetOfferedType from replacing m_mediaType while the base hands it out.
    return CMMBaseOutPin::GetMediaType(type);
}

int SynthOutPin::GetDirection(int* direction)
{
    m_log.Call("GetDirection");
    return CMMBaseOutPin::GetDirection(direction);
}

int SynthOutPin::EndOfStream()
{
    m_log.Call("EndOfStream");
    // An output pin does not take end-of-stream calls; its owner ends the stream through the kit's
    // DeliverEndOfStream.
    return -1;
}

int SynthOutPin::BeginFlush()
{
    m_log.Call("BeginFlush");
    return 0;
}

int SynthOutPin::EndFlush()
{
    m_log.Call("EndFlush");
    return 0;
}

int SynthOutPin::NewSegment(int64_t start, int64_t stop, double rate)
{
    m_log.Call("NewSegment", start, stop, rate);
    return 0;
}

int SynthOutPin::IsConnected()
{
    m_log.Call("IsConnected");
    return Connected() ? 1 : 0;
}

void SynthOutPin::SetOfferedType(const MMMediaType* type)
{
    std::lock_guard guard(m_lock);
    if (!type)
        m_mediaType.Clear();
    else
        m_mediaType.Assign(type);
}

void SynthOutPin::Drop()
{
    CMMBaseOutPin::Disconnect();
}

SynthInPin::SynthInPin(SynthPinHost& host, int majorType, std::string name)
    : CMMBaseInPin(host.PinOwner()), m_host(host), m_majorType(majorType),
      m_log(host, std::move(name))
{
}

int SynthInPin::Connect(IMMPin*)
{
    m_log.Call("Connect");
    // Input pins never start a connection.
    return -1;
}

int SynthInPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    m_log.Call("ReceiveConnection");
    if (!connector || !Accepts(m_majorType, type) || m_host.RefusesConnection(*this))
        return -1;
    {
        // A kept muxer's input takes the next file's transform in place of the last one.
        std::lock_guard guard(m_lock);
        m_mediaType.Assign(type);
        m_peer = connector;
        m_connected = 1;
    }
    // OnConnected runs after the lock is released, so the host can call AgreedType from it without
    // deadlocking on the non-recursive mutex.
    m_host.OnConnected(*this);
    return 0;
}

int SynthInPin::Disconnect()
{
    m_log.Call("Disconnect");
    Drop();
    return 0;
}

int SynthInPin::CheckMediaType(const MMMediaType* type)
{
    m_log.Call("CheckMediaType", type ? type->majorType : 0);
    return Accepts(m_majorType, type) ? 0 : -1;
}

int SynthInPin::GetOwner(IMMFilter** filter)
{
    m_log.Call("GetOwner");
    return CMMBaseInPin::GetOwner(filter);
}

int SynthInPin::GetMediaType(MMMediaType** type)
{
    m_log.Call("GetMediaType");
    if (!type)
        return -1;
    std::lock_guard guard(m_lock);
    *type = m_mediaType.Get();
    // Returns -1 when no type is agreed, for example after Drop.
    return *type ? 0 : -1;
}

int SynthInPin::GetDirection(int* direction)
{
    m_log.Call("GetDirection");
    return CMMBaseInPin::GetDirection(direction);
}

int SynthInPin::EndOfStream()
{
    m_log.Call("EndOfStream");
    return m_host.OnEndOfStream(*this);
}

int SynthInPin::BeginFlush()
{
    m_log.Call("BeginFlush");
    return 0;
}

int SynthInPin::EndFlush()
{
    m_log.Call("EndFlush");
    return 0;
}

int SynthInPin::NewSegment(int64_t start, int64_t stop, double rate)
{
    m_log.Call("NewSegment", start, stop, rate);
    return 0;
}

int SynthInPin::IsConnected()
{
    m_log.Call("IsConnected");
    return Connected() ? 1 : 0;
}

int SynthInPin::Receive(MMMediaSample* sample)
{
    // A null sample is rejected before logging, because the log line reads its fields.
    if (!sample)
        return -1;
    m_log.Call("Receive", m_majorType == MM_MAJOR_VIDEO ? 'V' : 'A', sample->startTime,
               sample->duration, sample->size);
    return m_host.OnReceive(*this, sample);
}

CMediaTypeHolder SynthInPin::AgreedType() const
{
    std::lock_guard guard(m_lock);
    // Returned by value, so the caller's holder is unaffected by a later Drop or reconnection.
    return m_mediaType;
}

void SynthInPin::Drop()
{
    std::lock_guard guard(m_lock);
    m_peer = nullptr;
    m_connected = 0;
    m_mediaType.Clear();
}

IMMFilter* SynthInPin::PeerOwner() const
{
    // The peer is read once into a local, so a concurrent Drop cannot null it between the test and
    // the GetOwner call; an owner lookup that fails yields null.
    IMMPin* peer = m_peer.load();
    IMMFilter* owner = nullptr;
    if (peer && peer->GetOwner(&owner) != 0)
        owner = nullptr;
    return owner;
}

} // namespace synth
