#pragma once
// The pins of the synthetic filters, on the plug-in kit's pins. Every contract call is logged.
// An output pin offers its media type and pushes samples to the input pin it is connected to;
// an input pin keeps a copy of the agreed type and hands what it receives to its filter.

#include "engine/interfaces/MMContract.h"
#include "pluginkit/MMBaseInPin.h"
#include "pluginkit/MMBaseOutPin.h"

#include <mutex>
#include <string>

namespace synth
{

class SynthInPin;

// What a pin needs from the filter that owns it.
class SynthPinHost
{
public:
    virtual IMMFilter* PinOwner() = 0;
    virtual const char* LogName() const = 0;
    virtual int OnReceive(SynthInPin& pin, MMMediaSample* sample) = 0;
    virtual int OnEndOfStream(SynthInPin& pin) = 0;
    virtual void OnConnected(SynthInPin& pin) = 0;
    // Whether the filter turns an offered connection of this input away.
    virtual bool RefusesConnection(const SynthInPin& /*pin*/) { return false; }

protected:
    ~SynthPinHost() = default;
};

// Logs "<pin>.<operation> <args>" for a pin, building the name only while the log is on.
class SynthPinLog
{
public:
    SynthPinLog(const SynthPinHost& host, std::string name) : m_host(host), m_name(std::move(name))
    {
    }
    template <typename... Args> void Call(const char* operation, const Args&... args) const;

private:
    const SynthPinHost& m_host;
    const std::string m_name;
};

class SynthOutPin final : public CMMBaseOutPin
{
public:
    SynthOutPin(SynthPinHost& host, int majorType, std::string name);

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

    // Owner side; Deliver (may throw a muxer's text) and DeliverEndOfStream are the kit's.
    void SetOfferedType(const MMMediaType* type); // null: nothing to offer
    void Drop();                                  // forget the connection (the owner's Close)
    bool Connected() const { return m_connected.load() != 0; }
    int MajorType() const { return m_majorType; }

private:
    const int m_majorType;
    const SynthPinLog m_log;
    mutable std::mutex m_lock; // the offered type
};

class SynthInPin final : public CMMBaseInPin
{
public:
    SynthInPin(SynthPinHost& host, int majorType, std::string name);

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
    CMediaTypeHolder AgreedType() const;
    void Drop();                  // forget the connection and the type (the owner's Close)
    IMMFilter* PeerOwner() const; // the filter on the other side, null when none
    bool Connected() const { return m_connected.load() != 0; }
    int MajorType() const { return m_majorType; }

private:
    SynthPinHost& m_host;
    const int m_majorType;
    const SynthPinLog m_log;
    mutable std::mutex m_lock; // the agreed type
};

} // namespace synth
