#include "tests/plugins/synthetic/common/SynthPin.h"

#include "tests/plugins/synthetic/common/SynthLog.h"

#include <cstring>

namespace synth
{

void MediaTypeCopy::Assign(const MMMediaType* type)
{
    m_valid = type != nullptr;
    if (!type)
    {
        m_type = MMMediaType{};
        return;
    }
    m_type = *type;
    if (type->format)
    {
        const size_t size =
            type->majorType == MM_MAJOR_VIDEO ? MM_VIDEO_FORMAT_SIZE : MM_AUDIO_FORMAT_SIZE;
        std::memcpy(m_format, type->format, size);
        m_type.format = m_format;
    }
}

template <typename... Args> void SynthPin::LogCall(const char* operation, const Args&... args) const
{
    if (LogEnabled())
        Log(m_host.LogName(), (m_name + '.' + operation).c_str(), args...);
}

SynthPin::SynthPin(SynthPinHost& host, int direction, int majorType, std::string name)
    : m_host(host), m_direction(direction), m_majorType(majorType), m_name(std::move(name))
{
}

int SynthPin::Connect(IMMPin* receiver)
{
    LogCall("Connect");
    if (m_direction != MM_PIN_OUTPUT || !receiver)
        return -1;
    MediaTypeCopy offered;
    {
        std::lock_guard guard(m_lock);
        if (m_peer)
            return -1;
        offered = m_type;
    }
    if (!offered.IsValid())
        return -1;
    const int result = receiver->ReceiveConnection(this, offered.Get());
    if (result != 0)
        return result;
    std::lock_guard guard(m_lock);
    m_peer = receiver;
    m_peerInput = dynamic_cast<IMMMemInputPin*>(receiver);
    return 0;
}

int SynthPin::ReceiveConnection(IMMPin* connector, const MMMediaType* type)
{
    LogCall("ReceiveConnection");
    if (m_direction != MM_PIN_INPUT || !connector || !Accepts(type))
        return -1;
    {
        // A kept muxer's input takes the next file's transform in place of the last one.
        std::lock_guard guard(m_lock);
        m_type.Assign(type);
        m_peer = connector;
    }
    m_host.OnConnected(*this);
    return 0;
}

int SynthPin::Disconnect()
{
    LogCall("Disconnect");
    std::lock_guard guard(m_lock);
    m_peer = nullptr;
    m_peerInput = nullptr;
    if (m_direction == MM_PIN_INPUT)
        m_type.Assign(nullptr);
    return 0;
}

int SynthPin::CheckMediaType(const MMMediaType* type)
{
    LogCall("CheckMediaType", type ? type->majorType : 0);
    return Accepts(type) ? 0 : -1;
}

bool SynthPin::Accepts(const MMMediaType* type) const
{
    return type && type->majorType == m_majorType && type->format;
}

int SynthPin::GetOwner(IMMFilter** filter)
{
    LogCall("GetOwner");
    if (!filter)
        return -1;
    *filter = m_host.PinOwner();
    return 0;
}

int SynthPin::GetMediaType(MMMediaType** type)
{
    LogCall("GetMediaType");
    if (!type)
        return -1;
    std::lock_guard guard(m_lock);
    *type = m_type.Get();
    return *type ? 0 : -1;
}

int SynthPin::GetDirection(int* direction)
{
    LogCall("GetDirection");
    if (!direction)
        return -1;
    *direction = m_direction;
    return 0;
}

int SynthPin::EndOfStream()
{
    LogCall("EndOfStream");
    return m_direction == MM_PIN_INPUT ? m_host.OnEndOfStream(*this) : -1;
}

int SynthPin::BeginFlush()
{
    LogCall("BeginFlush");
    return 0;
}

int SynthPin::EndFlush()
{
    LogCall("EndFlush");
    return 0;
}

int SynthPin::NewSegment(int64_t start, int64_t stop, double rate)
{
    LogCall("NewSegment", start, stop, rate);
    return 0;
}

int SynthPin::IsConnected()
{
    LogCall("IsConnected");
    return Connected() ? 1 : 0;
}

int SynthPin::Receive(MMMediaSample* sample)
{
    if (!sample)
        return -1;
    LogCall("Receive", m_majorType == MM_MAJOR_VIDEO ? 'V' : 'A', sample->startTime,
            sample->duration, sample->size);
    return m_direction == MM_PIN_INPUT ? m_host.OnReceive(*this, sample) : -1;
}

void SynthPin::SetOfferedType(const MMMediaType* type)
{
    std::lock_guard guard(m_lock);
    m_type.Assign(type);
}

MediaTypeCopy SynthPin::AgreedType() const
{
    std::lock_guard guard(m_lock);
    return m_type;
}

int SynthPin::Deliver(MMMediaSample* sample)
{
    IMMMemInputPin* input = nullptr;
    {
        std::lock_guard guard(m_lock);
        input = m_peerInput;
    }
    // Nothing downstream of this stream: the sample is dropped.
    return input ? input->Receive(sample) : 0;
}

int SynthPin::DeliverEndOfStream()
{
    IMMPin* peer = nullptr;
    {
        std::lock_guard guard(m_lock);
        peer = m_peer;
    }
    return peer ? peer->EndOfStream() : 0;
}

void SynthPin::Drop()
{
    std::lock_guard guard(m_lock);
    m_peer = nullptr;
    m_peerInput = nullptr;
    if (m_direction == MM_PIN_INPUT)
        m_type.Assign(nullptr);
}

IMMFilter* SynthPin::PeerOwner() const
{
    IMMPin* peer = nullptr;
    {
        std::lock_guard guard(m_lock);
        peer = m_peer;
    }
    IMMFilter* owner = nullptr;
    if (peer && peer->GetOwner(&owner) != 0)
        owner = nullptr;
    return owner;
}

bool SynthPin::Connected() const
{
    std::lock_guard guard(m_lock);
    return m_peer != nullptr;
}

} // namespace synth
