/*
 * Decides where a run starts. Opened and RunStarts set whether it begins with a seek to 0, the
 * host's Request leaves a position for the streaming thread to Take, and MoveInput moves the
 * demuxer and flushes both decoders.
 */
#include "plugins/decoder/InputSeeker.h"

void CInputSeeker::Opened(bool startsLater)
{
    m_needsSeek = startsLater;
    m_pending = MM_TIME_NONE;
}

void CInputSeeker::Closed()
{
    m_needsSeek = false;
}

void CInputSeeker::RunStarts()
{
    m_seekAtStart = m_needsSeek;
    // Any later run of this file starts with a seek.
    m_needsSeek = true;
}

int64_t CInputSeeker::StartPosition()
{
    const int64_t pending = Take();
    if (pending != MM_TIME_NONE)
        return pending;
    // A pending request wins over the run start.
    return m_seekAtStart ? 0 : MM_TIME_NONE;
}

void CInputSeeker::MoveInput(AVFormatContext* format, int64_t target, int64_t startOffset,
                             CDecodedStream& video, CDecodedStream& audio)
{
    // Timestamp seek first, then a backward frame seek; byte 0 is used only when both fail at or
    // before the start.
    if (avformat_seek_file(format, -1, INT64_MIN, target, target, 0) < 0 &&
        av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0 && target <= startOffset)
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    for (CDecodedStream* stream : {&video, &audio})
    {
        if (stream->codec)
            avcodec_flush_buffers(stream->codec.get());
        stream->done = !stream->Listened();
    }
}
