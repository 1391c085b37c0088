#pragma once
// An output pin: offers its own media type to a receiver and pushes samples, end of stream
// and flushes to it on the owner's streaming thread.

#include "engine/interfaces/MMInterfaces.h"
#include "tests/plugins/ffmpeg/common/MediaTypeHolder.h"

#include <atomic>

class COutputPin final : public IMMPin
{
public:
    explicit COutputPin(IMMFilter* owner) : m_owner(owner) {}
    COutputPin(const COutputPin&) = delete;
    COutputPin& operator=(const COutputPin&) = delete;

    // The type offered at connection; set by the owner while the pin is not connected.
    CMediaTypeHolder& MediaType() { return m_type; }

    // The receiver's answer; 0 when nothing is connected. A muxer's thrown text passes
    // through to the caller, which catches it.
    int Deliver(MMMediaSample* sample);
    void DeliverEndOfStream();
    void DeliverBeginFlush();
    void DeliverEndFlush();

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

private:
    IMMFilter* m_owner;
    CMediaTypeHolder m_type;
    std::atomic<IMMPin*> m_peer{nullptr};
    std::atomic<IMMMemInputPin*> m_input{nullptr};
};
