/*
 * Parses a synthetic media description of key = value lines and turns it into file info, media
 * types and a repeatable stream of samples. SampleSchedule walks video frames and audio buffers
 * inside a time range in start order. SampleBuffers fills the chosen slot with a pattern that
 * depends only on its index. Checksum lets tests compare the bytes, and ReadControl parses
 * action:code strings from a parameter set.
 */
#include "tests/plugins/synthetic/common/SynthMedia.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace synth
{
namespace
{
std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // Trims blanks at both ends, so "  a b " gives "a b"; an all-blank line becomes empty.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

template <typename T> bool ReadNumber(const std::string& text, T& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    // The whole text must be a number, so "12x", " 12" and "+12" are refused, as is a value
    // outside T's range.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// "a<sep>b" with both parts numbers.
template <typename T> bool ReadPair(const std::string& text, char separator, T& a, T& b)
{
    // Splits at the first separator, so "640x480" with 'x' gives 640 and 480; a missing separator
    // fails.
    const size_t at = text.find(separator);
    return at != std::string::npos && ReadNumber(text.substr(0, at), a) &&
           ReadNumber(text.substr(at + 1), b);
}

bool ReadVideo(const std::string& value, SynthMedia& media)
{
    if (value == "none")
    {
        media.hasVideo = false;
        return true;
    }
    // Expects width x height @ rate, as in 640x480@30000/1001; sides above 8192 or a zero in the
    // rate are refused.
    const size_t at = value.find('@');
    if (at == std::string::npos)
        return false;
    int32_t width = 0, height = 0, num = 0, den = 0;
    if (!ReadPair(value.substr(0, at), 'x', width, height) ||
        !ReadPair(value.substr(at + 1), '/', num, den))
        return false;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || num <= 0 || den <= 0)
        return false;
    media.hasVideo = true;
    media.width = width;
    media.height = height;
    media.rateNum = num;
    media.rateDen = den;
    return true;
}

bool ReadAudio(const std::string& value, SynthMedia& media)
{
    if (value == "none")
    {
        media.hasAudio = false;
        return true;
    }
    int32_t rate = 0, channels = 0;
    // Rate, then channels, as in 48000/2.
    if (!ReadPair(value, '/', rate, channels) || rate <= 0 || rate > 384000 || channels <= 0 ||
        channels > 8)
        return false;
    media.hasAudio = true;
    media.sampleRate = rate;
    media.channels = channels;
    return true;
}

bool ReadFail(const std::string& value, SynthMedia& media)
{
    static const std::pair<const char*, FailMode> plain[] = {
        {"none", FailMode::None},     {"probe", FailMode::Probe}, {"open", FailMode::Open},
        {"stream", FailMode::Stream}, {"throw", FailMode::Throw},
    };
    for (const auto& [name, mode] : plain)
    {
        if (value == name)
        {
            media.fail = mode;
            return true;
        }
    }
    // "run:3" selects FailMode::Run with runCode 3, while "run:" alone fails.
    if (value.rfind("run:", 0) == 0 && ReadNumber(value.substr(4), media.runCode))
    {
        media.fail = FailMode::Run;
        return true;
    }
    return false;
}
} // namespace

bool ParseSynthMedia(const std::string& text, SynthMedia& media)
{
    // Starts from defaults, so keys absent from the text keep their default values; unknown keys
    // are skipped without error.
    media = SynthMedia{};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        line = Trim(line);
        // Blank lines and lines starting with # are skipped; any other line without = fails the
        // whole parse.
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        bool ok = true;
        if (key == "duration_ms")
        {
            int64_t ms = 0;
            // The bound keeps ms * 1000 from overflowing; 2500 gives 2500000 us.
            ok = ReadNumber(value, ms) && ms >= 0 && ms <= INT64_MAX / 1000;
            media.durationUs = ms * 1000;
        }
        else if (key == "video")
            ok = ReadVideo(value, media);
        else if (key == "audio")
            ok = ReadAudio(value, media);
        else if (key == "fail")
            ok = ReadFail(value, media);
        else if (key == "pace_us")
            ok = ReadNumber(value, media.paceUs) && media.paceUs >= 0;
        else if (key == "block")
        {
            int flag = 0;
            // Only 0 or 1 is accepted.
            ok = ReadNumber(value, flag) && (flag == 0 || flag == 1);
            media.block = flag == 1;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool LoadSynthMedia(const std::string& path, SynthMedia& media)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    // The whole file is read before parsing, and a path that cannot be opened fails.
    text << in.rdbuf();
    return ParseSynthMedia(text.str(), media);
}

void DescribeSynthMedia(const SynthMedia& media, MediaFileInfo& info)
{
    info.infoValid = 1;
    info.duration = media.durationUs;
    info.rangeStart = 0;
    info.rangeEnd = MM_TIME_NONE;
    info.hasVideo = media.hasVideo ? 1 : 0;
    if (media.hasVideo)
    {
        info.SetVideoFormat(L"synthetic I420");
        info.videoWidth = media.width;
        info.videoHeight = media.height;
        info.frameRateNum = media.rateNum;
        info.frameRateDen = media.rateDen;
        // Raw frame bits per second, clamped to fit the 32-bit field.
        const int64_t bits = int64_t(media.VideoFrameBytes()) * 8 * media.rateNum / media.rateDen;
        info.videoBitRate = int32_t(std::min<int64_t>(bits, INT32_MAX));
    }
    info.hasAudio = media.hasAudio ? 1 : 0;
    if (media.hasAudio)
    {
        info.SetAudioFormat(L"synthetic PCM");
        info.audioChannels = media.channels;
        info.audioSampleRate = media.sampleRate;
        // Bits per second of 16-bit PCM: 48000 Hz stereo gives 1536000.
        info.audioBitRate = media.sampleRate * media.channels * 16;
    }
}

MMMediaType MakeVideoType(const SynthMedia& media, MMBitmapInfoHeader& header)
{
    header = MMBitmapInfoHeader{};
    header.size = sizeof(MMBitmapInfoHeader);
    header.width = media.width;
    header.height = media.height;
    header.planes = 1;
    header.bitCount = 12;
    header.compression = MM_FOURCC_I420;
    header.sizeImage = uint32_t(media.VideoFrameBytes());
    MMMediaType type{};
    type.majorType = MM_MAJOR_VIDEO;
    type.frameRateDen = uint32_t(media.rateDen);
    type.frameRateNum = uint32_t(media.rateNum);
    // The type's format points at the caller's header, so the header must outlive the returned
    // type.
    type.format = &header;
    return type;
}

MMMediaType MakeAudioType(const SynthMedia& media, MMWaveFormat& format)
{
    format = MMWaveFormat{};
    format.formatTag = MM_WAVE_FORMAT_PCM;
    format.channels = uint16_t(media.channels);
    format.samplesPerSec = uint32_t(media.sampleRate);
    // Two bytes per channel per frame, so avgBytesPerSec for 48000 Hz stereo is 192000.
    format.blockAlign = uint16_t(media.channels * 2);
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    format.bitsPerSample = 16;
    MMMediaType type{};
    type.majorType = MM_MAJOR_AUDIO;
    type.format = &format;
    return type;
}

// A negative start counts as 0, and the end is clipped to the duration, with MM_TIME_NONE meaning
// the duration itself.
SampleSchedule::SampleSchedule(const SynthMedia& media, int64_t rangeStart, int64_t rangeEnd)
    : m_media(media), m_rangeStart(std::max<int64_t>(rangeStart, 0)),
      m_rangeEnd(rangeEnd == MM_TIME_NONE ? media.durationUs : std::min(rangeEnd, media.durationUs))
{
    if (m_media.hasAudio)
    {
        // Converts to milliseconds first: 1010000 us at 48000 Hz gives 1010 * 48000 / 1000 = 48480
        // samples.
        m_totalAudioSamples = m_media.durationUs / 1000 * m_media.sampleRate / 1000;
        // Buffers of 20 ms, which is 960 samples at 48000 Hz, with at least 1 sample for very low
        // rates.
        m_samplesPerBuffer = std::max(1, m_media.sampleRate / 50);
        // An estimate from integer division; the loop steps forward to the first buffer starting
        // at or after the range start.
        m_nextBuffer = m_rangeStart * m_media.sampleRate / 1'000'000 / m_samplesPerBuffer;
        while (AudioPending() && AudioStart(m_nextBuffer) < m_rangeStart)
            ++m_nextBuffer;
    }
    if (m_media.hasVideo)
    {
        // Rounded down, then corrected: for a start of 1000000 us at 30000/1001 the estimate is
        // frame 29, which starts at 967633 us, so the loop moves on to frame 30 at 1001000 us.
        m_nextFrame = m_rangeStart * m_media.rateNum / m_media.rateDen / 1'000'000;
        while (VideoPending() && VideoStart(m_nextFrame) < m_rangeStart)
            ++m_nextFrame;
    }
}

int64_t SampleSchedule::VideoStart(int64_t frame) const
{
    // Frame 1 at 30000/1001 starts at 1000000 * 1001 / 30000 = 33366 us, rounded down.
    return frame * 1'000'000 * m_media.rateDen / m_media.rateNum;
}

int64_t SampleSchedule::AudioStart(int64_t buffer) const
{
    return buffer * m_samplesPerBuffer * 1'000'000 / m_media.sampleRate;
}

bool SampleSchedule::VideoPending() const
{
    if (!m_media.hasVideo)
        return false;
    const int64_t start = VideoStart(m_nextFrame);
    return start < m_media.durationUs && start < m_rangeEnd;
}

bool SampleSchedule::AudioPending() const
{
    // Audio ends by sample count, not by comparing its start time with the duration.
    if (!m_media.hasAudio || m_nextBuffer * m_samplesPerBuffer >= m_totalAudioSamples)
        return false;
    return AudioStart(m_nextBuffer) < m_rangeEnd;
}

bool SampleSchedule::Next(SampleSlot& slot)
{
    const bool video = VideoPending();
    const bool audio = AudioPending();
    if (!video && !audio)
        return false;
    // The earlier start goes first, and video wins a tie.
    if (video && (!audio || VideoStart(m_nextFrame) <= AudioStart(m_nextBuffer)))
    {
        slot.video = true;
        slot.index = m_nextFrame;
        slot.start = VideoStart(m_nextFrame);
        // The duration is the gap to the next frame's start, so rounding leaves no holes between
        // frames.
        slot.duration = VideoStart(m_nextFrame + 1) - slot.start;
        slot.bytes = m_media.VideoFrameBytes();
        ++m_nextFrame;
        return true;
    }
    const int64_t first = m_nextBuffer * m_samplesPerBuffer;
    // The last buffer may be short: 48480 samples in buffers of 960 leave 480 for buffer 50, which
    // is 1920 bytes in stereo and lasts 1010000 - 1000000 = 10000 us.
    const int64_t last = std::min(first + m_samplesPerBuffer, m_totalAudioSamples);
    slot.video = false;
    slot.index = m_nextBuffer;
    slot.start = AudioStart(m_nextBuffer);
    slot.duration = last * 1'000'000 / m_media.sampleRate - slot.start;
    slot.bytes = size_t(last - first) * size_t(m_media.channels) * 2;
    ++m_nextBuffer;
    return true;
}

void FillVideoFrame(std::vector<uint8_t>& frame, const SynthMedia& media, int64_t frameNumber)
{
    const size_t width = size_t(media.width);
    const size_t height = size_t(media.height);
    frame.resize(media.VideoFrameBytes());
    // Luma rows shift with the frame number; chroma planes take flat values from it.
    for (size_t row = 0; row < height; ++row)
        std::fill_n(frame.begin() + ptrdiff_t(row * width), width,
                    uint8_t((frameNumber * 3 + int64_t(row)) & 0xff));
    // For example, row 5 of frame 3 holds 3*3+5 = 14 in luma; U then gets 131 and V gets 125, the
    // two chroma planes splitting the bytes after luma equally.
    const size_t luma = width * height;
    const size_t chroma = (frame.size() - luma) / 2;
    std::fill_n(frame.begin() + ptrdiff_t(luma), chroma, uint8_t((128 + frameNumber) & 0xff));
    std::fill(frame.begin() + ptrdiff_t(luma + chroma), frame.end(),
              uint8_t((128 - frameNumber) & 0xff));
}

void FillAudioBuffer(std::vector<uint8_t>& buffer, const SynthMedia& media, int64_t bufferIndex,
                     size_t bytes)
{
    buffer.resize(bytes);
    const size_t frameBytes = size_t(media.channels) * 2;
    // Uses the same 20 ms buffer size as SampleSchedule, so buffer n starts at sample n * (rate /
    // 50) and the phase lines up.
    const int64_t firstSample = bufferIndex * std::max(1, media.sampleRate / 50);
    // A saw tooth whose phase continues from buffer to buffer.
    for (size_t at = 0; at + frameBytes <= bytes; at += frameBytes)
    {
        const int64_t sample = firstSample + int64_t(at / frameBytes);
        // Rises by 64 per sample from -32768 and wraps every 1024 samples, so sample 512 is 0;
        // each channel gets the same value, low byte first.
        const auto value = static_cast<uint16_t>(int16_t((sample * 64) % 65536 - 32768));
        for (size_t channel = 0; channel < size_t(media.channels); ++channel)
        {
            buffer[at + channel * 2] = uint8_t(value & 0xff);
            buffer[at + channel * 2 + 1] = uint8_t(value >> 8);
        }
    }
}

MMMediaSample SampleBuffers::Fill(const SynthMedia& media, const SampleSlot& slot)
{
    // One reused vector per kind; the sample points into it, so it is valid only until the next
    // Fill of that kind.
    std::vector<uint8_t>& data = slot.video ? m_video : m_audio;
    if (slot.video)
        FillVideoFrame(data, media, slot.index);
    else
        FillAudioBuffer(data, media, slot.index, slot.bytes);
    MMMediaSample sample{};
    sample.data = data.data();
    sample.size = int32_t(data.size());
    sample.startTime = slot.start;
    sample.position = slot.start;
    sample.duration = slot.duration;
    return sample;
}

uint32_t Checksum(const uint8_t* data, size_t size)
{
    // Starts from a fixed seed, then for each byte XORs it in and multiplies by a fixed factor, so
    // equal bytes always give equal sums.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

std::string ToUtf8(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text)
    {
        auto code = static_cast<uint32_t>(*text);
        // Values above 0x10FFFF or in the surrogate range become U+FFFD before encoding.
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            code = 0xfffd;
        // One to four bytes depending on size: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
        if (code < 0x80)
            out += char(code);
        else if (code < 0x800)
        {
            out += char(0xc0 | (code >> 6));
            out += char(0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += char(0xe0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        }
        else
        {
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        }
    }
    return out;
}

Control ReadControl(IMMAVParameter* params, const wchar_t* name)
{
    Control control;
    const wchar_t* value = nullptr;
    // A missing parameter set, a failed lookup or a null value returns the default Control.
    if (!params || params->GetValue(name, &value) != 0 || !value)
        return control;
    const std::string text = ToUtf8(value);
    const size_t colon = text.find(':');
    control.action = text.substr(0, colon);
    // "stop:5" gives action stop and code 5, "stop" keeps the default code, and "stop:x" sets code
    // -1.
    if (colon != std::string::npos && !ReadNumber(text.substr(colon + 1), control.code))
        control.code = -1;
    return control;
}

} // namespace synth
