#include "plugins/decoder/SampleShaper.h"

#include <algorithm>

extern "C"
{
#include <libavutil/imgutils.h>
}

namespace
{
constexpr AVRational kMicroseconds{1, 1000000};
// Audio timestamps this close to the end of the previous buffer are rounding, not a gap.
constexpr int64_t kAudioJitter = 2000;
// Decoded pictures of another size or pixel format are scaled to the stream's size.
constexpr int kScaleFlags = SWS_BILINEAR | SWS_FULL_CHR_H_INP;

// A picture laid out as a sample carries it: the three planes back to back in one buffer.
bool IsPackedI420(const AVFrame& frame, int width, int height)
{
    if (frame.format != AV_PIX_FMT_YUV420P || frame.width != width || frame.height != height ||
        !frame.buf[0] || !frame.data[0])
        return false;
    uint8_t* planes[4] = {};
    int lines[4] = {};
    const int bytes =
        av_image_fill_arrays(planes, lines, frame.data[0], AV_PIX_FMT_YUV420P, width, height, 1);
    if (bytes <= 0 || frame.data[0] < frame.buf[0]->data ||
        frame.data[0] + bytes > frame.buf[0]->data + frame.buf[0]->size)
        return false;
    for (int plane = 0; plane < 3; ++plane)
    {
        if (frame.data[plane] != planes[plane] || frame.linesize[plane] != lines[plane])
            return false;
    }
    return true;
}
} // namespace

void CSampleShaper::Open(int width, int height, int64_t videoPeriod, int channels, int rate)
{
    m_width = width;
    m_height = height;
    m_videoPeriod = videoPeriod;
    m_channels = channels;
    m_rate = rate;
}

void CSampleShaper::Close()
{
    m_video.Release();
    m_audio.Release();
}

void CSampleShaper::BeginRun(int64_t startOffset, int64_t rangeStart, int64_t rangeEnd)
{
    m_startOffset = startOffset;
    m_rangeStart = rangeStart;
    m_rangeLength =
        rangeEnd == MM_TIME_NONE ? MM_TIME_NONE : std::max<int64_t>(rangeEnd - rangeStart, 0);
    m_lastVideoTime = MM_TIME_NONE;
    m_lastAudioEnd = MM_TIME_NONE;
    m_videoSeen = m_videoMade = m_audioSeen = m_audioMade = false;
}

void CSampleShaper::SeekTo(int64_t position)
{
    // Whatever the demuxer managed, everything before the position is dropped.
    m_audio.Release();
    m_skipUntil = position;
    m_lastVideoTime = MM_TIME_NONE;
    m_lastAudioEnd = MM_TIME_NONE;
}

int64_t CSampleShaper::RelativeTime(const CDecodedStream& stream, int64_t timestamp) const
{
    return av_rescale_q(timestamp, stream.stream->time_base, kMicroseconds) - m_startOffset -
           m_rangeStart;
}

bool CSampleShaper::EndedEarly(AVFormatContext* format, int64_t duration) const
{
    // Only a length the container records is trusted; one estimated from the bit rate or
    // from the last timestamps describes what is there, truncated or not.
    if (!format ||
        av_fmt_ctx_get_duration_estimation_method(format) != AVFMT_DURATION_FROM_STREAM ||
        duration == MM_TIME_NONE || duration <= 0)
        return false;
    int64_t expected = duration - m_rangeStart;
    if (m_rangeLength != MM_TIME_NONE)
        expected = std::min(expected, m_rangeLength);
    int64_t reached = m_skipUntil;
    if (m_lastVideoTime != MM_TIME_NONE)
        reached = std::max(reached, m_lastVideoTime + m_videoPeriod);
    if (m_lastAudioEnd != MM_TIME_NONE)
        reached = std::max(reached, m_lastAudioEnd);
    // Streams that end a little apart, encoder delay and rounding are no truncation.
    const int64_t tolerance = std::max<int64_t>(1000000, expected / 10);
    return reached < expected - tolerance;
}

CSampleShaper::Result CSampleShaper::Video(CDecodedStream& stream, AVFrame* frame,
                                           MMMediaSample& sample)
{
    m_videoSeen = true;
    int64_t duration = m_videoPeriod;
    if (duration <= 0)
        duration = frame->pkt_duration > 0
                       ? av_rescale_q(frame->pkt_duration, stream.stream->time_base, kMicroseconds)
                       : 40000;
    int64_t time;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        time = RelativeTime(stream, frame->best_effort_timestamp);
    else
        time = m_lastVideoTime == MM_TIME_NONE ? m_skipUntil : m_lastVideoTime + duration;
    // Sample times only go forward, whatever the file's timestamps say.
    if (m_lastVideoTime != MM_TIME_NONE && time <= m_lastVideoTime)
        time = m_lastVideoTime + duration;

    if (m_rangeLength != MM_TIME_NONE && time >= m_rangeLength)
    {
        stream.done = true;
        return Result::Nothing;
    }
    if (time + duration <= m_skipUntil)
        return Result::Nothing;
    if (time < m_skipUntil)
    {
        // The picture showing at the start position starts the stream.
        duration -= m_skipUntil - time;
        time = m_skipUntil;
    }
    if (m_rangeLength != MM_TIME_NONE && time + duration > m_rangeLength)
        duration = m_rangeLength - time;

    uint8_t* picture = nullptr;
    if (IsPackedI420(*frame, m_width, m_height))
    {
        // Laid out as a sample already (raw pictures can come so): it goes out as it is.
        picture = frame->data[0];
    }
    else
    {
        if (!m_video.Takes(frame->width, frame->height, frame->format) &&
            !m_video.Configure(frame->width, frame->height, AVPixelFormat(frame->format),
                               FullPicture(m_width, m_height), 0, kScaleFlags))
            return Result::Failed;
        picture = m_video.ConvertPadded(frame->data, frame->linesize);
        if (!picture)
            return Result::Failed;
    }

    sample = MMMediaSample{};
    sample.data = picture;
    sample.size = int32_t(I420FrameSize(m_width, m_height));
    sample.startTime = time;
    sample.position = time;
    sample.duration = duration;
    m_lastVideoTime = time;
    m_videoMade = true;
    return Result::Sample;
}

CSampleShaper::Result CSampleShaper::Audio(CDecodedStream& stream, AVFrame* frame,
                                           MMMediaSample& sample, bool& last)
{
    last = false;
    m_audioSeen = true;
    const int blockAlign = m_channels * 2;
    if (!m_audio.Takes(frame->ch_layout, frame->format, frame->sample_rate) &&
        !m_audio.Configure(frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate,
                           m_channels, m_rate, 256))
        return Result::Failed;
    const uint8_t* data = nullptr;
    int count = 0;
    if (!m_audio.Convert(frame->extended_data, frame->nb_samples, data, count))
        return Result::Failed;
    if (count <= 0)
        return Result::Nothing;

    int64_t time;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        time = RelativeTime(stream, frame->best_effort_timestamp);
    else
        time = m_lastAudioEnd == MM_TIME_NONE ? m_skipUntil : m_lastAudioEnd;
    // Sound stamped before the end of the sound already given (a damaged stream's stamps jump
    // back) follows it: a jump back must not place sound twice over the same time, nor lengthen
    // the output. A jump forward is a gap and keeps its place, unless it is only jitter.
    if (m_lastAudioEnd != MM_TIME_NONE && time < m_lastAudioEnd + kAudioJitter)
        time = m_lastAudioEnd;

    if (time < m_skipUntil)
    {
        const int64_t drop = av_rescale(m_skipUntil - time, m_rate, 1000000);
        if (drop >= count)
            return Result::Nothing;
        data += drop * blockAlign;
        count -= int(drop);
        time += av_rescale(drop, 1000000, m_rate);
    }
    if (m_rangeLength != MM_TIME_NONE)
    {
        if (time >= m_rangeLength)
        {
            stream.done = true;
            return Result::Nothing;
        }
        const int64_t keep = av_rescale_rnd(m_rangeLength - time, m_rate, 1000000, AV_ROUND_UP);
        if (keep <= count)
        {
            count = int(keep);
            last = true;
        }
    }

    sample = MMMediaSample{};
    sample.data = const_cast<uint8_t*>(data);
    sample.size = count * blockAlign;
    sample.startTime = time;
    sample.position = time;
    sample.duration = av_rescale(count, 1000000, m_rate);
    m_lastAudioEnd = time + sample.duration;
    m_audioMade = true;
    return Result::Sample;
}
