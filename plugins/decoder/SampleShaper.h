#pragma once
// Turns the decoded frames of one run into the samples the decoder hands on: packed I420
// pictures and interleaved 16-bit PCM timed in microseconds from the range start, cut to the
// range, with times that only go forward. Used on the streaming thread only.

#include "plugins/decoder/DecodedStream.h"
#include "plugins/media/AudioConverter.h"
#include "plugins/media/VideoConverter.h"

#include <cstdint>

class CSampleShaper
{
public:
    enum class Result
    {
        Sample,  // the sample is filled in
        Nothing, // nothing of the frame lies in the range: no sample
        Failed,  // conversion failed
    };

    // The output formats of the open input: the video stream's picture size and frame period
    // (microseconds, 0 unknown), the audio stream's channels and rate.
    void Open(int width, int height, int64_t videoPeriod, int channels, int rate);
    void Close();

    // A run over [rangeStart, rangeEnd) of an input whose times start at startOffset.
    void BeginRun(int64_t startOffset, int64_t rangeStart, int64_t rangeEnd);
    // The stream goes on from a new position (microseconds from the range start).
    void SeekTo(int64_t position);
    // No seek: the run starts at the range start.
    void StartAtRangeStart() { m_skipUntil = 0; }

    // On Sample the stream is done when the sample reaches the range end; on Nothing when the
    // frame lies past it.
    Result Video(CDecodedStream& stream, AVFrame* frame, MMMediaSample& sample);
    Result Audio(CDecodedStream& stream, AVFrame* frame, MMMediaSample& sample, bool& last);

    // The run decoded pictures (video) or sound of the stream, but none of it lay in the range.
    bool MissedTheRange(bool video) const
    {
        return video ? m_videoSeen && !m_videoMade : m_audioSeen && !m_audioMade;
    }

    // The input ended well before the length its container records (duration, microseconds;
    // MM_TIME_NONE unknown): a truncated file, which must fail rather than pass for a whole
    // one.
    bool EndedEarly(AVFormatContext* format, int64_t duration) const;

private:
    int64_t RelativeTime(const CDecodedStream& stream, int64_t timestamp) const;

    int m_width = 0;
    int m_height = 0;
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_videoPeriod = 40000;
    CVideoConverter m_video;
    CAudioConverter m_audio;

    int64_t m_startOffset = 0;
    int64_t m_rangeStart = 0;
    int64_t m_rangeLength = MM_TIME_NONE; // microseconds, MM_TIME_NONE: to the end
    int64_t m_skipUntil = 0;
    int64_t m_lastVideoTime = MM_TIME_NONE;
    int64_t m_lastAudioEnd = MM_TIME_NONE;
    // What each stream decoded and made into samples in this run.
    bool m_videoSeen = false;
    bool m_videoMade = false;
    bool m_audioSeen = false;
    bool m_audioMade = false;
};
