#pragma once
// One pin of a synthetic filter. An output pin offers its media type and pushes samples to
// the input pin it is connected to; an input pin keeps a copy of the agreed type and hands
// what it receives to its filter.

#include "engine/interfaces/MMContract.h"

#include <mutex>
#include <string>

namespace synth
{

class SynthPin;

// What a pin needs from the filter that owns it.
class SynthPinHost
{
public:
    virtual IMMFilter* PinOwner() = 0;
    virtual const char* LogName() const = 0;
    virtual int OnReceive(SynthPin& pin, MMMediaSample* sample) = 0;
    virtual int OnEndOfStream(SynthPin& pin) = 0;
    virtual void OnConnected(SynthPin& pin) = 0;

protected:
    ~SynthPinHost() = default;
};

// A media type with its own copy of the format block.
class MediaTypeCopy
{
public:
    MediaTypeCopy() = default;
    MediaTypeCopy(const MediaTypeCopy& other) { Assign(other.m_valid ? &other.m_type : nullptr); }
    MediaTypeCopy& operator=(const MediaTypeCopy& other)
    {
        if (this != &other)
            Assign(other.m_valid ? &other.m_type : nullptr);
        return *this;
    }

    void Assign(const MMMediaType* type);
    bool IsValid() const { return m_valid; }
    MMMediaType* Get() { return m_valid ? &m_type : nullptr; }
    const MMMediaType* Get() const { return m_valid ? &m_type : nullptr; }

private:
    MMMediaType m_type{};
    alignas(8) unsigned char m_format[MM_VIDEO_FORMAT_SIZE]{};
    bool m_valid = false;
};

class SynthPin final : public IMMPin, public IMMMemInputPin
{
public:
    SynthPin(SynthPinHost& host, int direction, int majorType, std::string name);
    SynthPin(const SynthPin&) = delete;
    SynthPin& operator=(const SynthPin&) = delete;

    // IMMPin
    int Connect(IMMPin* receiver) override;
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int Disconnect() override;
    int CheckMediaType(const MMMediaType* type) override;
    int GetOwner(IMMFilter** filter) override;
    int GetMediaType(MMMediaType** type) override;
    int GetDirection(int* direction) override;
    int EndOfStream() override;
    int BeginFlush() override;
    int EndFlush() override;
    int NewSegment(int64_t start, int64_t stop, double rate) override;
    int IsConnected() override;
    // IMMMemInputPin
    int Receive(MMMediaSample* sample) override;

    // Owner side.
    void SetOfferedType(const MMMediaType* type); // output pins; null: nothing to offer
    MediaTypeCopy AgreedType() const;
    int Deliver(MMMediaSample* sample); // output pin: the connected input's Receive (may throw)
    int DeliverEndOfStream();
    void Drop();                  // forget the connection and the type (the owner's Close)
    IMMFilter* PeerOwner() const; // the filter on the other side, null when none
    bool Connected() const;
    int MajorType() const { return m_majorType; }

private:
    bool Accepts(const MMMediaType* type) const;
    // Logs "<pin>.<operation> <args>", building the name only while the log is on.
    template <typename... Args> void LogCall(const char* operation, const Args&... args) const;

    SynthPinHost& m_host;
    const int m_direction;
    const int m_majorType;
    const std::string m_name;
    mutable std::mutex m_lock;
    MediaTypeCopy m_type; // offered (output) or agreed (input)
    IMMPin* m_peer = nullptr;
    IMMMemInputPin* m_peerInput = nullptr;
};

} // namespace synth
