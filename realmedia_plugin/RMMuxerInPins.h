#pragma once
// The two input pins of the RealMedia muxer: I420 video and 16-bit PCM audio.

#include "pluginkit/MuxerInPin.h"

class CRMMuxerFilter;

// What tells the two streams apart: the media a pin takes, the filter's calls that serve its
// stream, whether Receive counts an encoded sample (1, and 0 for one the filter dropped) or
// answers 0 for every sample, and the text a failed encode throws.
struct RMMuxerStream
{
    bool (*accepts)(const MMMediaType* type);
    int (CRMMuxerFilter::*connected)(const MMMediaType* type);
    int (CRMMuxerFilter::*ended)();
    int (CRMMuxerFilter::*encode)(const MMMediaSample* sample);
    bool countsEncoded;
    const wchar_t* encodeFailed;
};

// What both input pins do alike: connect once per run (a merged run connects the next file's
// transform to a pin that is still connected), end their stream once, and hand each sample to
// the filter's encoder for their stream.
class CRMMuxerStreamPin : public CMuxerInPin
{
public:
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int CheckMediaType(const MMMediaType* type) override;
    int EndOfStream() override;
    int EndFlush() override;
    // What the pin answers for a sample encoded or refused; an encoding failure is thrown as
    // the stream's wide text.
    int Receive(MMMediaSample* sample) override;

protected:
    CRMMuxerStreamPin(IMMFilter* owner, const RMMuxerStream& stream);

private:
    CRMMuxerFilter* const m_filter;
    const RMMuxerStream& m_stream;
};

// I420 video; Receive answers 0 for every sample.
class CRMMuxerVideoInPin : public CRMMuxerStreamPin
{
public:
    explicit CRMMuxerVideoInPin(IMMFilter* owner);
};

// 16-bit PCM audio; Receive answers 1 for a sample encoded, 0 for one the encoder dropped.
class CRMMuxerAudioInPin : public CRMMuxerStreamPin
{
public:
    explicit CRMMuxerAudioInPin(IMMFilter* owner);
};

// The texts a failed encode throws to the upstream filter.
inline constexpr const wchar_t* RM_VIDEO_ENCODE_FAILED =
    L"Encode video sample failed, please check your output settings.";
inline constexpr const wchar_t* RM_AUDIO_ENCODE_FAILED =
    L"Encode audio sample failed, please check your output settings.";
