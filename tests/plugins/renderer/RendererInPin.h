#pragma once
// An input pin of the renderer: video (I420) or audio (16-bit PCM). It keeps its own copy of
// the agreed type and hands samples and stream events to its filter, which guards the
// pin's flags with its lock.

#include "engine/interfaces/MMContract.h"

class CRendererFilter;

class CRendererInPin : public IMMPin, public IMMMemInputPin
{
public:
    CRendererInPin(CRendererFilter& owner, MMMajorType major);
    CRendererInPin(const CRendererInPin&) = delete;
    CRendererInPin& operator=(const CRendererInPin&) = delete;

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

    virtual ~CRendererInPin();

    // 0 when a pin of that major type can show or play the type.
    static int CheckType(MMMajorType major, const MMMediaType* type);

private:
    friend class CRendererFilter;

    // Back to the type the pin asks for when nobody is connected.
    void SetPreferredType();

    CRendererFilter& m_owner;
    const MMMajorType m_major;
    MMMediaType m_type{};
    union
    {
        MMBitmapInfoHeader video;
        MMWaveFormat audio;
    } m_format{};
    IMMPin* m_connector = nullptr;

    // Guarded by the owner's lock.
    bool m_connected = false;
    bool m_active = false;
    bool m_ended = false;
    bool m_flushing = false;
    // Set by a seek until a sample from the new position arrives.
    bool m_seekPending = false;
};
