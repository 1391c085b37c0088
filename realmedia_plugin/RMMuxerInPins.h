#pragma once
// The two input pins of the RealMedia muxer: I420 video and 16-bit PCM audio.

#include "pluginkit/MuxerInPin.h"

class CRMMuxerFilter;

// What both input pins do alike: connect once per run (a merged run connects the next file's
// transform to a pin that is still connected), end their stream once, and hand each sample to
// the filter's encoder for their stream. Each pin says which media it takes and which of the
// filter's calls serve its stream.
class CRMMuxerStreamPin : public CMuxerInPin
{
public:
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int EndOfStream() override;
    int EndFlush() override;
    // What the pin answers for a sample encoded or refused; an encoding failure is thrown as
    // the pin's wide text.
    int Receive(MMMediaSample* sample) override;

protected:
    explicit CRMMuxerStreamPin(IMMFilter* owner);

    virtual int StreamConnected(const MMMediaType* type) = 0;
    virtual int StreamEnded() = 0;
    virtual int Encode(MMMediaSample* sample) = 0;
    // What Receive answers once the encoder gave this (not negative) result.
    virtual int Delivered(int result) const = 0;
    virtual const wchar_t* EncodeFailedText() const = 0;

    CRMMuxerFilter* const m_filter;
};

class CRMMuxerVideoInPin : public CRMMuxerStreamPin
{
public:
    explicit CRMMuxerVideoInPin(IMMFilter* owner);

    int CheckMediaType(const MMMediaType* type) override;

private:
    int StreamConnected(const MMMediaType* type) override;
    int StreamEnded() override;
    int Encode(MMMediaSample* sample) override;
    // 0 for every sample.
    int Delivered(int result) const override;
    const wchar_t* EncodeFailedText() const override;
};

class CRMMuxerAudioInPin : public CRMMuxerStreamPin
{
public:
    explicit CRMMuxerAudioInPin(IMMFilter* owner);

    int CheckMediaType(const MMMediaType* type) override;

private:
    int StreamConnected(const MMMediaType* type) override;
    int StreamEnded() override;
    int Encode(MMMediaSample* sample) override;
    // 1 for a sample encoded, 0 for one the encoder dropped.
    int Delivered(int result) const override;
    const wchar_t* EncodeFailedText() const override;
};

// The texts a failed encode throws to the upstream filter.
inline constexpr const wchar_t* RM_VIDEO_ENCODE_FAILED =
    L"Encode video sample failed, please check your output settings.";
inline constexpr const wchar_t* RM_AUDIO_ENCODE_FAILED =
    L"Encode audio sample failed, please check your output settings.";
