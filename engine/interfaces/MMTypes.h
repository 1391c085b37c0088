#pragma once
// Kinds, states, codes and records of the filter contract. Host and plug-ins are
// built from these definitions; every record's layout is pinned below, so a change
// that would break a plug-in built earlier is a compile error.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

class CPluginEntry; // opaque to plug-ins

static_assert(sizeof(void*) == 8, "the contract is laid out for 64-bit Linux");
static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 on this platform");

enum MMFilterKind : int
{
    MM_FILTER_SOURCE = 1,    // decoder
    MM_FILTER_TRANSFORM = 2, // "transer"
    MM_FILTER_RENDERER = 4,  // "render"
    MM_FILTER_MUXER = 8,     // "encoder"
};

enum MMState : int
{
    MM_STATE_RUNNING = 0,
    MM_STATE_PAUSED = 1,
    MM_STATE_STOPPED = 2,
};

enum MMPinDirection : int
{
    MM_PIN_INPUT = 0,
    MM_PIN_OUTPUT = 1,
};

enum MMOpenMode : int
{
    MM_OPEN_RUN = 0,
    MM_OPEN_PROBE = 1,
};

enum MMErrorCode : int
{
    MM_OK = 0,
    MM_E_FAIL = -1,
    MM_E_STREAMING = -100,
    MM_E_CODEC_NOT_FOUND = -800,
    MM_E_CODEC_OPEN1 = -801,
    MM_E_CODEC_OPEN2 = -802,
    MM_E_VIDEO_CODEC = -1000,
    MM_E_VIDEO_CODEC_OPEN1 = -1001,
    MM_E_VIDEO_CODEC_OPEN2 = -1002,
    MM_E_AUDIO_CODEC = -1010,
    MM_E_AUDIO_CODEC_OPEN1 = -1011,
    MM_E_AUDIO_CODEC_OPEN2 = -1012,
    MM_E_PROFILE = -2001,
    MM_E_OUTPUT_FORMAT = -10000,
    MM_E_OTHER = -10001,
};

// Codes of IMMGraphManager::Notify and its answers.
enum MMNotifyCode : int
{
    MM_NOTIFY_COMPLETE = 1,
    MM_NOTIFY_STREAM_ERROR = -100,
    MM_NOTIFY_ANSWER_MERGE = 99, // answer to a transform's end of input while merging
};

enum MMConvertResult : int
{
    MM_CONVERT_DONE = 0,
    MM_CONVERT_FAILED = -1,
    MM_CONVERT_CANCELLED = 1,
};

enum MMMajorType : int
{
    MM_MAJOR_VIDEO = 1,
    MM_MAJOR_AUDIO = 2,
};

// Media times are signed microseconds; this value marks "no time" ("to the end").
constexpr int64_t MM_TIME_NONE = INT64_MIN;

constexpr size_t MM_PATH_CHARS = 1000;       // with the terminator
constexpr size_t MM_FORMAT_NAME_CHARS = 33;  // with the terminator

// One media file of the conversion list, filled in place by the probing decoder.
struct MediaFileInfo
{
    wchar_t srcPath[MM_PATH_CHARS];
    uint8_t failed;
    uint8_t pad0[3];
    wchar_t errorText[MM_PATH_CHARS];
    uint8_t infoValid;
    uint8_t pad1[3];
    int64_t duration;
    int64_t rangeStart;
    int64_t rangeEnd; // MM_TIME_NONE: to the end of the file
    CPluginEntry* decoder;
    uint8_t hasAudio;
    uint8_t pad2[3];
    wchar_t audioFormat[MM_FORMAT_NAME_CHARS];
    int32_t audioChannels;
    int32_t audioSampleRate;
    int32_t audioBitRate;
    uint8_t hasVideo;
    uint8_t pad3[3];
    wchar_t videoFormat[MM_FORMAT_NAME_CHARS];
    int32_t videoWidth;
    int32_t videoHeight;
    int32_t frameRateNum;
    int32_t frameRateDen; // 0: frame rate unknown
    int32_t videoBitRate;
    int32_t reserved;

    // Clears everything after the source path: a new record, or a re-probe with
    // another decoder, must not show anything of the previous description.
    void Reset()
    {
        std::memset(reinterpret_cast<char*>(this) + offsetof(MediaFileInfo, failed), 0,
                    sizeof(MediaFileInfo) - offsetof(MediaFileInfo, failed));
    }

    // A path that does not fit is refused: a cut path would name another file.
    bool SetSourcePath(const wchar_t* path)
    {
        return CopyText(srcPath, MM_PATH_CHARS, path, false);
    }
    // Error texts are for people; a long one is shortened rather than lost.
    void SetErrorText(const wchar_t* text) { CopyText(errorText, MM_PATH_CHARS, text, true); }
    void SetAudioFormat(const wchar_t* name)
    {
        CopyText(audioFormat, MM_FORMAT_NAME_CHARS, name, true);
    }
    void SetVideoFormat(const wchar_t* name)
    {
        CopyText(videoFormat, MM_FORMAT_NAME_CHARS, name, true);
    }

    static bool CopyText(wchar_t* dst, size_t capacity, const wchar_t* src, bool truncate)
    {
        if (!src)
            src = L"";
        size_t len = std::wcslen(src);
        if (len >= capacity)
        {
            if (!truncate)
                return false;
            len = capacity - 1;
        }
        std::wmemcpy(dst, src, len);
        dst[len] = L'\0';
        return true;
    }
};

// The media type two pins agree on; each pin keeps its own deep copy.
struct MMMediaType
{
    int32_t majorType; // MMMajorType
    int32_t reserved0;
    uint32_t frameRateDen;
    uint32_t frameRateNum;
    uint8_t reserved1[16];
    void* format; // MMBitmapInfoHeader (video) or MMWaveFormat (audio)
    int32_t reserved2;
    int32_t pad0;
};

// Video format block: the 40-byte bitmap header.
struct MMBitmapInfoHeader
{
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression; // FOURCC
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};

// Audio format block: the 20 bytes of a wave format that are copied with a type.
struct MMWaveFormat
{
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
    uint16_t pad0;
};

constexpr size_t MM_VIDEO_FORMAT_SIZE = 40;
constexpr size_t MM_AUDIO_FORMAT_SIZE = 20;
constexpr uint16_t MM_WAVE_FORMAT_PCM = 1;

constexpr uint32_t MMFourCC(char c0, char c1, char c2, char c3)
{
    return uint32_t(uint8_t(c0)) | uint32_t(uint8_t(c1)) << 8 | uint32_t(uint8_t(c2)) << 16 |
           uint32_t(uint8_t(c3)) << 24;
}
constexpr uint32_t MM_FOURCC_I420 = MMFourCC('I', '4', '2', '0');

// One buffer pushed downstream; owned by the sender, valid only during Receive.
struct MMMediaSample
{
    int32_t unused0;
    int32_t pad0;
    uint8_t* data;
    int32_t size;
    int32_t unused1;
    int64_t startTime;
    int64_t position; // a muxer reports the last one as its current time
    int64_t duration;
};

// The native window a renderer draws into (on X11 the window id).
struct MMVideoWindow
{
    uintptr_t handle;
    int32_t width;
    int32_t height;
};

// Layout pins: a plug-in built against another layout must not load silently.
static_assert(sizeof(MediaFileInfo) == 8352);
static_assert(alignof(MediaFileInfo) == 8);
static_assert(offsetof(MediaFileInfo, srcPath) == 0);
static_assert(offsetof(MediaFileInfo, failed) == 4000);
static_assert(offsetof(MediaFileInfo, errorText) == 4004);
static_assert(offsetof(MediaFileInfo, infoValid) == 8004);
static_assert(offsetof(MediaFileInfo, duration) == 8008);
static_assert(offsetof(MediaFileInfo, rangeStart) == 8016);
static_assert(offsetof(MediaFileInfo, rangeEnd) == 8024);
static_assert(offsetof(MediaFileInfo, decoder) == 8032);
static_assert(offsetof(MediaFileInfo, hasAudio) == 8040);
static_assert(offsetof(MediaFileInfo, audioFormat) == 8044);
static_assert(offsetof(MediaFileInfo, audioChannels) == 8176);
static_assert(offsetof(MediaFileInfo, audioSampleRate) == 8180);
static_assert(offsetof(MediaFileInfo, audioBitRate) == 8184);
static_assert(offsetof(MediaFileInfo, hasVideo) == 8188);
static_assert(offsetof(MediaFileInfo, videoFormat) == 8192);
static_assert(offsetof(MediaFileInfo, videoWidth) == 8324);
static_assert(offsetof(MediaFileInfo, videoHeight) == 8328);
static_assert(offsetof(MediaFileInfo, frameRateNum) == 8332);
static_assert(offsetof(MediaFileInfo, frameRateDen) == 8336);
static_assert(offsetof(MediaFileInfo, videoBitRate) == 8340);
static_assert(offsetof(MediaFileInfo, reserved) == 8344);

static_assert(sizeof(MMMediaType) == 48);
static_assert(offsetof(MMMediaType, majorType) == 0);
static_assert(offsetof(MMMediaType, frameRateDen) == 8);
static_assert(offsetof(MMMediaType, frameRateNum) == 12);
static_assert(offsetof(MMMediaType, reserved1) == 16);
static_assert(offsetof(MMMediaType, format) == 32);
static_assert(offsetof(MMMediaType, reserved2) == 40);

static_assert(sizeof(MMBitmapInfoHeader) == MM_VIDEO_FORMAT_SIZE);
static_assert(offsetof(MMBitmapInfoHeader, width) == 4);
static_assert(offsetof(MMBitmapInfoHeader, height) == 8);
static_assert(offsetof(MMBitmapInfoHeader, compression) == 16);
static_assert(sizeof(MMWaveFormat) == MM_AUDIO_FORMAT_SIZE);
static_assert(offsetof(MMWaveFormat, formatTag) == 0);
static_assert(offsetof(MMWaveFormat, channels) == 2);
static_assert(offsetof(MMWaveFormat, samplesPerSec) == 4);

static_assert(sizeof(MMMediaSample) == 48);
static_assert(offsetof(MMMediaSample, data) == 8);
static_assert(offsetof(MMMediaSample, size) == 16);
static_assert(offsetof(MMMediaSample, startTime) == 24);
static_assert(offsetof(MMMediaSample, position) == 32);
static_assert(offsetof(MMMediaSample, duration) == 40);

static_assert(sizeof(MMVideoWindow) == 16);
static_assert(offsetof(MMVideoWindow, width) == 8);
static_assert(offsetof(MMVideoWindow, height) == 12);
