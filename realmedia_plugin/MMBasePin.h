#pragma once
// The defaults every pin of this plug-in shares: owner, agreed media type, direction, peer
// and the flushing, connected, ended and active flags.

#include "engine/interfaces/MMContract.h"

#include <atomic>
#include <memory>

struct MMMediaTypeDeleter
{
    void operator()(MMMediaType* type) const;
};
// A pin's own deep copy of a media type, freed with its format block.
using MMMediaTypePtr = std::unique_ptr<MMMediaType, MMMediaTypeDeleter>;

// The deep copy a pin keeps: null for a null type, a major type other than video or audio,
// or a type without a format block (there would be nothing to describe the stream).
MMMediaTypePtr CopyMediaType(const MMMediaType* type);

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

    IMMPin* GetPeer() const { return m_peer; }

protected:
    IMMFilter* const m_owner; // not owned
    MMMediaTypePtr m_mediaType;
    const int32_t m_direction;
    IMMPin* m_peer = nullptr; // not owned
    // Set on the host's threads and read on the streaming threads.
    std::atomic<int32_t> m_flushing{0};
    std::atomic<int32_t> m_connected{0};
    std::atomic<int32_t> m_ended{0};
    std::atomic<int32_t> m_active{0};
};
