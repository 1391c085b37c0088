#include "plugins/decoder/MediaInput.h"

#include "platform/text/Utf8.h"
#include "plugins/media/AudioConverter.h"

#include <algorithm>

namespace
{
// Whether a stream of that kind is one to decode; when it is not only because its picture or
// sound lies beyond what can be converted, why goes into reason.
bool IsUsable(const AVStream* stream, AVMediaType kind, std::wstring& reason)
{
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type != kind || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return false;
    if (!avcodec_find_decoder(par->codec_id))
        return false;
    if (kind == AVMEDIA_TYPE_VIDEO)
    {
        if (par->width <= 0 || par->height <= 0)
            return false;
        if (par->width > kMaxPictureSide || par->height > kMaxPictureSide)
        {
            reason = L"The picture of " + std::to_wstring(par->width) + L"x" +
                     std::to_wstring(par->height) + L" pixels is larger than " +
                     std::to_wstring(kMaxPictureSide) +
                     L" pixels a side, the largest that can be converted.";
            return false;
        }
        return true;
    }
    const int channels = par->ch_layout.nb_channels;
    if (par->sample_rate <= 0 || channels <= 0)
        return false;
    if (par->sample_rate > kMaxSampleRate)
    {
        reason = L"The sound's sample rate of " + std::to_wstring(par->sample_rate) +
                 L" Hz is above " + std::to_wstring(kMaxSampleRate) +
                 L" Hz, the highest that can be converted.";
        return false;
    }
    // Sound of more channels than are converted is mixed down, which needs to know where its
    // channels belong.
    CAudioConverter mixer;
    const AVSampleFormat format =
        par->format >= 0 ? AVSampleFormat(par->format) : AV_SAMPLE_FMT_S16;
    if (channels > kMaxAudioChannels && !mixer.Configure(par->ch_layout, format, par->sample_rate,
                                                         kMaxAudioChannels, par->sample_rate, 256))
    {
        reason = L"The sound's " + std::to_wstring(channels) +
                 L" channels have no known layout, so they cannot be mixed down to the " +
                 std::to_wstring(kMaxAudioChannels) + L" that can be converted.";
        return false;
    }
    return true;
}

int PickStream(AVFormatContext* format, AVMediaType kind, std::wstring& reason)
{
    int chosen = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVStream* stream = format->streams[i];
        std::wstring why;
        if (!IsUsable(stream, kind, why))
        {
            if (reason.empty())
                reason = why;
            continue;
        }
        if (chosen < 0 || ((stream->disposition & AV_DISPOSITION_DEFAULT) &&
                           !(format->streams[chosen]->disposition & AV_DISPOSITION_DEFAULT)))
            chosen = int(i);
    }
    return chosen;
}

std::wstring CodecName(AVCodecID id)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return *WideFromUtf8(descriptor ? descriptor->name : avcodec_get_name(id), kShownTextUtf8);
}

// The system's own text for an FFmpeg error that is a system error about the file itself;
// empty for FFmpeg's own codes and for errors that describe the content, not the file.
std::wstring SystemCause(int error)
{
    if (error >= 0 || error <= -4096 || error == AVERROR(EINVAL) || error == AVERROR(EAGAIN) ||
        error == AVERROR(ENOSYS))
        return std::wstring();
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return *WideFromUtf8(text, kShownTextUtf8);
}

int32_t ClampBitRate(int64_t bitRate)
{
    return int32_t(std::clamp<int64_t>(bitRate, 0, INT32_MAX));
}
} // namespace

int CMediaInput::Open(const wchar_t* path)
{
    Close();
    failureCause.clear();
    if (!path || !*path)
        return -1;
    // A name with a code point that has no byte form opens nothing.
    const std::string name = Utf8FromWide(path, kFileNameUtf8).value_or(std::string());
    AVFormatContext* raw = nullptr;
    if (const int opened = avformat_open_input(&raw, name.c_str(), nullptr, nullptr); opened < 0)
    {
        failureCause = SystemCause(opened);
        return -1;
    }
    format.reset(raw);
    if (const int found = avformat_find_stream_info(format.get(), nullptr); found < 0)
    {
        failureCause = SystemCause(found);
        Close();
        return -1;
    }
    std::wstring videoReason;
    std::wstring audioReason;
    videoIndex = PickStream(format.get(), AVMEDIA_TYPE_VIDEO, videoReason);
    audioIndex = PickStream(format.get(), AVMEDIA_TYPE_AUDIO, audioReason);
    // A file whose only picture or only sound lies beyond what can be converted is refused
    // whole: converting the rest would drop that stream while the file counts as done.
    const bool videoBeyond = videoIndex < 0 && !videoReason.empty();
    const bool audioBeyond = audioIndex < 0 && !audioReason.empty();
    if ((videoIndex < 0 && audioIndex < 0) || videoBeyond || audioBeyond)
    {
        failureCause = videoBeyond ? videoReason : audioReason;
        Close();
        return MM_E_CODEC_NOT_FOUND;
    }
    return 0;
}

void CMediaInput::Close()
{
    format.reset();
    videoIndex = -1;
    audioIndex = -1;
}

AVRational CMediaInput::VideoFrameRate() const
{
    AVStream* stream = VideoStream();
    if (!stream)
        return AVRational{0, 1};
    AVRational rate = av_guess_frame_rate(format.get(), stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000)
        return AVRational{0, 1};
    return rate;
}

int64_t CMediaInput::StartOffset() const
{
    return format && format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
}

void CMediaInput::Describe(MediaFileInfo& info) const
{
    int64_t duration = MM_TIME_NONE;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        duration = format->duration;
    else
    {
        for (const AVStream* stream : {VideoStream(), AudioStream()})
        {
            if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                duration = std::max(duration, av_rescale_q(stream->duration, stream->time_base,
                                                           AVRational{1, 1000000}));
        }
    }
    info.duration = duration;
    // The whole file: the host shows its length and measures progress against the range,
    // which an open end would leave unknown.
    info.rangeStart = 0;
    info.rangeEnd = duration;
    info.reserved = 0;

    const AVStream* audio = AudioStream();
    info.hasAudio = audio ? 1 : 0;
    info.SetAudioFormat(audio ? CodecName(audio->codecpar->codec_id).c_str() : L"");
    info.audioChannels = audio ? audio->codecpar->ch_layout.nb_channels : 0;
    info.audioSampleRate = audio ? audio->codecpar->sample_rate : 0;
    info.audioBitRate = audio ? ClampBitRate(audio->codecpar->bit_rate) : 0;

    const AVStream* video = VideoStream();
    info.hasVideo = video ? 1 : 0;
    info.SetVideoFormat(video ? CodecName(video->codecpar->codec_id).c_str() : L"");
    info.videoWidth = video ? video->codecpar->width : 0;
    info.videoHeight = video ? video->codecpar->height : 0;
    const AVRational rate = VideoFrameRate();
    info.frameRateNum = video && rate.num > 0 ? rate.num : 0;
    info.frameRateDen = video && rate.num > 0 ? rate.den : 0;
    int64_t videoBitRate = video ? video->codecpar->bit_rate : 0;
    // Containers such as AVI do not record a video bit rate; the file's overall rate less
    // the audio is the best estimate left.
    if (video && videoBitRate <= 0 && format->bit_rate > 0)
        videoBitRate = format->bit_rate - info.audioBitRate;
    info.videoBitRate = video ? ClampBitRate(videoBitRate) : 0;

    info.infoValid = 1;
}
