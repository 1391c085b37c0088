#pragma once
// The defaults every pin shares: owner, media type, direction, peer and the flushing,
// connected, ended and active flags. A derived pin overrides only what it changes.

#include "engine/interfaces/MMContract.h"
#include "pluginkit/MediaTypeHolder.h"

#include <atomic>

class CMMBasePin : public IMMPin
{
public:
    CMMBasePin(IMMFilter* owner, int direction);
    CMMBasePin(const CMMBasePin&) = delete;
    CMMBasePin& operator=(const CMMBasePin&) = delete;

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
    virtual ~CMMBasePin();

    // Ready to receive: clears the end of stream.
    virtual int Active();
    virtual int Inactive();
    virtual int IsFlushing();
    virtual int IsEndOfStream();
    virtual int IsActive();

    IMMPin* GetPeer() const { return m_peer.load(); }

protected:
    IMMFilter* const m_owner; // not owned
    // The agreed type of an input pin, the offered type of an output pin.
    CMediaTypeHolder m_mediaType;
    const int32_t m_direction;
    // Set on the host's threads and read on the streaming threads.
    std::atomic<IMMPin*> m_peer{nullptr}; // not owned
    std::atomic<int32_t> m_flushing{0};
    std::atomic<int32_t> m_connected{0};
    std::atomic<int32_t> m_ended{0};
    std::atomic<int32_t> m_active{0};
};
