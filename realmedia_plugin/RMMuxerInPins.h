#pragma once
// The two input pins of the RealMedia muxer: I420 video and 16-bit PCM audio.

#include "pluginkit/MuxerInPin.h"

class CRMMuxerFilter;

class CRMMuxerVideoInPin : public CMuxerInPin
{
public:
    explicit CRMMuxerVideoInPin(IMMFilter* owner);

    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int CheckMediaType(const MMMediaType* type) override;
    int EndOfStream() override;
    int EndFlush() override;
    // 0 for a sample encoded or refused; an encoding failure is thrown as a wide text.
    int Receive(MMMediaSample* sample) override;

private:
    CRMMuxerFilter* const m_filter;
};

class CRMMuxerAudioInPin : public CMuxerInPin
{
public:
    explicit CRMMuxerAudioInPin(IMMFilter* owner);

    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int CheckMediaType(const MMMediaType* type) override;
    int EndOfStream() override;
    int EndFlush() override;
    // 1 for a sample encoded, 0 for one refused; an encoding failure is thrown as a wide text.
    int Receive(MMMediaSample* sample) override;

private:
    CRMMuxerFilter* const m_filter;
};

// The texts a failed encode throws to the upstream filter.
inline constexpr const wchar_t* RM_VIDEO_ENCODE_FAILED =
    L"Encode video sample failed, please check your output settings.";
inline constexpr const wchar_t* RM_AUDIO_ENCODE_FAILED =
    L"Encode audio sample failed, please check your output settings.";
