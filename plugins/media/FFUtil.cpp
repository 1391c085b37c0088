/*
 * Shared helpers for the FFmpeg plug-ins: checks that a media type is I420 video or 16-bit PCM
 * within the engine's limits, parses a frame rate typed as an integer, decimal or fraction, and
 * lowers FFmpeg's default log level.
 */
#include "plugins/media/FFUtil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>

bool IsI420VideoType(const MMMediaType* type)
{
    if (!type || type->majorType != MM_MAJOR_VIDEO || !type->format)
        return false;
    MMBitmapInfoHeader header;
    // Reads the first sizeof(header) bytes of format, so a video type's format must hold at least
    // a whole bitmap header.
    std::memcpy(&header, type->format, sizeof(header));
    return header.compression == MM_FOURCC_I420 && header.width > 0 && header.height > 0 &&
           header.width <= kMaxPictureSide && header.height <= kMaxPictureSide;
}

bool IsPcm16AudioType(const MMMediaType* type)
{
    if (!type || type->majorType != MM_MAJOR_AUDIO || !type->format)
        return false;
    MMWaveFormat format;
    std::memcpy(&format, type->format, sizeof(format));
    return format.formatTag == MM_WAVE_FORMAT_PCM && format.bitsPerSample == 16 &&
           format.channels >= 1 && format.channels <= kMaxAudioChannels &&
           format.samplesPerSec >= 1 && format.samplesPerSec <= kMaxSampleRate;
}

bool ParseFrameRate(const wchar_t* text, AVRational& rate)
{
    rate = AVRational{0, 1};
    if (!text)
        return true;
    std::string s;
    // Whitespace is dropped anywhere, so "30000 / 1001" parses; any non-ASCII character rejects
    // the text.
    for (; *text; ++text)
    {
        if (std::iswspace(wint_t(*text)))
            continue;
        if (*text > 0x7F)
            return false;
        s += char(*text);
    }
    if (s.empty())
        return true;

    const size_t slash = s.find('/');
    if (slash != std::string::npos)
    {
        char* end = nullptr;
        const long num = std::strtol(s.c_str(), &end, 10);
        // The numerator must end exactly at the slash, so "25x/1" fails.
        if (end != s.c_str() + slash)
            return false;
        const char* denText = s.c_str() + slash + 1;
        const long den = std::strtol(denText, &end, 10);
        if (end == denText || *end || num < 0 || den <= 0 || num > 1000000 || den > 1000000)
            return false;
        rate = AVRational{int(num), int(den)};
        if (num == 0)
            rate = AVRational{0, 1};
        else
            av_reduce(&rate.num, &rate.den, num, den, 1000000);
        return true;
    }

    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end || !std::isfinite(value) || value < 0 || value > 1000)
        return false;
    if (value == 0)
        return true;
    // 29.97, 23.976, 59.94 and the like are the 1000/1001 rates of NTSC video.
    const double base = std::round(value * 1.001);
    if (base >= 1 && std::fabs(value - base * 1000.0 / 1001.0) < 0.006 &&
        std::fabs(value - base) > 0.006)
    {
        rate = AVRational{int(base) * 1000, 1001};
        return true;
    }
    // The nearest fraction with terms up to 100000, e.g. 12.5 becomes 25/2.
    rate = av_d2q(value, 100000);
    return rate.num > 0 && rate.den > 0;
}

void QuietFFmpegLog()
{
    // Only the default level is lowered, so a level the host already set is kept.
    if (av_log_get_level() == AV_LOG_INFO)
        av_log_set_level(AV_LOG_ERROR);
}
