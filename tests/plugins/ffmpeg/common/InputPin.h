#pragma once
// An input pin that keeps its own copy of the connected type and hands every call to its
// owning filter, which does the work.

#include "engine/interfaces/MMInterfaces.h"
#include "tests/plugins/ffmpeg/common/MediaTypeHolder.h"

#include <atomic>

class CInputPin;

// The filter side of an input pin. Receive, EndOfStream and the flushes come on the
// upstream filter's streaming thread.
class IInputPinHandler
{
public:
    virtual int OnCheckMediaType(CInputPin* pin, const MMMediaType* type) = 0;
    // The pin already holds the type; a non-zero answer refuses the connection.
    virtual int OnConnect(CInputPin* pin) = 0;
    virtual void OnDisconnect(CInputPin* pin) = 0;
    virtual int OnReceive(CInputPin* pin, MMMediaSample* sample) = 0;
    virtual int OnEndOfStream(CInputPin* pin) = 0;
    virtual int OnBeginFlush(CInputPin* pin) = 0;
    virtual int OnEndFlush(CInputPin* pin) = 0;

protected:
    ~IInputPinHandler() = default;
};

class CInputPin final : public IMMPin, public IMMMemInputPin
{
public:
    CInputPin(IMMFilter* owner, IInputPinHandler* handler) : m_owner(owner), m_handler(handler) {}
    CInputPin(const CInputPin&) = delete;
    CInputPin& operator=(const CInputPin&) = delete;

    const CMediaTypeHolder& ConnectedType() const { return m_type; }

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

private:
    IMMFilter* m_owner;
    IInputPinHandler* m_handler;
    CMediaTypeHolder m_type;
    std::atomic<IMMPin*> m_peer{nullptr};
};
