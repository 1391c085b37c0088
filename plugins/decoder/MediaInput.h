#pragma once
// An opened media file: its demuxer, the video and audio streams chosen for decoding and
// the description a probe writes into a MediaFileInfo.

#include "engine/interfaces/MMTypes.h"
#include "plugins/media/FFUtil.h"

#include <string>

struct CMediaInput
{
    FormatContextPtr format;
    int videoIndex = -1;
    int audioIndex = -1;
    std::wstring failureCause;

    // Opens the file and picks the first usable stream of each kind (cover pictures and
    // streams without a decoder do not count). 0, or a negative code: -1 when FFmpeg
    // cannot read the file, MM_E_CODEC_NOT_FOUND when it holds nothing we can decode.
    int Open(const wchar_t* path);
    // Why the last Open could not read the file, when the system said so ("Permission
    // denied"), or why none of its streams can be converted (a sample rate above the highest);
    // empty when the file was read and its content is what failed.
    const std::wstring& FailureCause() const { return failureCause; }
    void Close();

    AVStream* VideoStream() const
    {
        return videoIndex >= 0 ? format->streams[videoIndex] : nullptr;
    }
    AVStream* AudioStream() const
    {
        return audioIndex >= 0 ? format->streams[audioIndex] : nullptr;
    }

    // The frame rate of the video stream, or 0/1 when FFmpeg cannot tell.
    AVRational VideoFrameRate() const;
    // Microseconds to subtract from stream times so that the file starts at 0.
    int64_t StartOffset() const;

    // Writes every field of the media description (flags, duration, range, both parts),
    // so nothing another decoder wrote survives. The range is the whole file: from 0 to the
    // duration, or open (MM_TIME_NONE) when the length is unknown. The path, failure fields
    // and the decoder entry are the host's and stay untouched.
    void Describe(MediaFileInfo& info) const;
};
