// The decoder's probe: what it writes into a file's record, and what it refuses.
#include "tests/e2e/SystemFaults.h"
#include "tests/ffplugins/FFTestHarness.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace fftest;

namespace
{
// One file's expected record after the probe; a stream the file lacks is given zeros and a null
// name, which the test turns into an empty string.
struct ProbeCase
{
    const char* file;
    // The record's duration is compared against seconds times 1e6, so 2 here means 2,000,000 with
    // 100,000 either way.
    int64_t seconds; // expected duration, within 5 %
    bool video;
    // The rate is checked as the exact fraction, so NTSC video must come out as 30000/1001 and
    // never as a rounded 29.97 or 30/1.
    int width, height, rateNum, rateDen;
    const wchar_t* videoFormat;
    bool audio;
    int channels, sampleRate;
    const wchar_t* audioFormat;
};

// Lets gtest name a failing case by its file instead of dumping the struct's bytes.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.file;
}

// Each case opens the shared Decoder() through DecoderRole(); TearDown then closes and resets it
// so the next file starts from a fresh decoder.
class ProbeTest : public testing::TestWithParam<ProbeCase>
{
protected:
    void SetUp() override
    {
        // Ends the test as a failure, not a skip, when the media set is not ready.
        ASSERT_TRUE(Media::Get().Ready()) << "the ffmpeg program does not run";
    }
    // Runs even after an assertion has ended the test early, so a half-opened decoder never leaks
    // into the next case.
    void TearDown() override
    {
        Decoder()->Close();
        Decoder()->Reset();
    }
};

// Junk in every byte after the path: the probe must leave none of it in the description.
MediaFileInfo JunkInfo(const fs::path& path)
{
    // MakeInfo gives a record for the path; everything from failed to the end of the struct is
    // then overwritten.
    MediaFileInfo info = MakeInfo(path);
    const size_t from = offsetof(MediaFileInfo, failed);
    // Fills every byte from failed onward with 0x5A, so any field the probe forgets to write still
    // holds junk and fails its check.
    std::memset(reinterpret_cast<char*>(&info) + from, 0x5A, sizeof(info) - from);
    // These two are put back as the host would hand them in: the failed flag is the host's to set,
    // and the error text starts empty.
    info.failed = 0;
    info.errorText[0] = L'\0';
    return info;
}

// Looks for a zero within the array's capacity; without one, EXPECT_STREQ would read past the
// array, so the callers assert this first.
bool Terminated(const wchar_t* text, size_t capacity)
{
    return wmemchr(text, L'\0', capacity) != nullptr;
}
} // namespace

TEST_P(ProbeTest, FillsEveryDescriptionField)
{
    const ProbeCase& c = GetParam();
    MediaFileInfo info = JunkInfo(Media::Get() / c.file);
    // Read before the probe, whatever JunkInfo left there, so the later check asks only that the
    // probe does not write this field.
    CPluginEntry* const entry = info.decoder;

    // A probe that succeeds returns 0; the refusing tests below expect nonzero or negative.
    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_PROBE), 0);

    EXPECT_EQ(info.infoValid, 1);
    // Example: h264_aac.mp4 with seconds 2 passes for any duration from 1,900,000 to 2,100,000.
    EXPECT_NEAR(double(info.duration), c.seconds * 1e6, c.seconds * 1e6 * 0.05);
    EXPECT_EQ(info.rangeStart, 0);
    EXPECT_EQ(info.rangeEnd, info.duration) << "the whole file, so the host can show progress";
    EXPECT_EQ(info.decoder, entry) << "the decoder entry is the host's";
    EXPECT_EQ(info.failed, 0);

    EXPECT_EQ(info.hasVideo, c.video ? 1 : 0);
    ASSERT_TRUE(Terminated(info.videoFormat, MM_FORMAT_NAME_CHARS));
    EXPECT_STREQ(info.videoFormat, c.video ? c.videoFormat : L"");
    EXPECT_EQ(info.videoWidth, c.width);
    EXPECT_EQ(info.videoHeight, c.height);
    EXPECT_EQ(info.frameRateNum, c.rateNum);
    EXPECT_EQ(info.frameRateDen, c.rateDen);
    // A missing stream must report a zero bit rate; otherwise the 0x5A junk would pass as a
    // positive rate.
    if (c.video)
        EXPECT_GT(info.videoBitRate, 0);
    else
        EXPECT_EQ(info.videoBitRate, 0);

    EXPECT_EQ(info.hasAudio, c.audio ? 1 : 0);
    ASSERT_TRUE(Terminated(info.audioFormat, MM_FORMAT_NAME_CHARS));
    EXPECT_STREQ(info.audioFormat, c.audio ? c.audioFormat : L"");
    EXPECT_EQ(info.audioChannels, c.channels);
    EXPECT_EQ(info.audioSampleRate, c.sampleRate);
    if (c.audio)
        EXPECT_GT(info.audioBitRate, 0);
    else
        EXPECT_EQ(info.audioBitRate, 0);
    // The reserved field was filled with junk too, so the probe must clear it.
    EXPECT_EQ(info.reserved, 0);
}

// No name generator is given, so gtest numbers these cases; PrintTo supplies the file name in
// failure output.
INSTANTIATE_TEST_SUITE_P(
    Media, ProbeTest,
    testing::Values(
        ProbeCase{"h264_aac.mp4", 2, true, 320, 240, 25, 1, L"h264", true, 2, 44100, L"aac"},
        ProbeCase{"mpeg4_mp3.avi", 2, true, 320, 240, 25, 1, L"mpeg4", true, 2, 44100, L"mp3"},
        ProbeCase{"tone.wav", 2, false, 0, 0, 0, 0, nullptr, true, 2, 48000, L"pcm_s16le"},
        ProbeCase{"video_only.mp4", 2, true, 320, 240, 25, 1, L"h264", false, 0, 0, nullptr},
        ProbeCase{"audio_only.mp3", 2, false, 0, 0, 0, 0, nullptr, true, 1, 44100, L"mp3"},
        ProbeCase{"odd_322x242.mp4", 2, true, 322, 242, 25, 1, L"h264", false, 0, 0, nullptr},
        ProbeCase{"ntsc.mp4", 2, true, 320, 240, 30000, 1001, L"h264", false, 0, 0, nullptr}));

// Files the decoder cannot use; each must be refused both by the probe and by the run's open.
class BadInputTest : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Media::Get().Ready()) << "the ffmpeg program does not run";
    }
    void TearDown() override
    {
        Decoder()->Close();
        Decoder()->Reset();
    }
};

TEST_P(BadInputTest, ProbeRefusesAndRunOpenFails)
{
    MediaFileInfo info = MakeInfo(Media::Get() / GetParam());
    // After a refusal the record must not claim to be valid or to hold any stream.
    EXPECT_NE(DecoderRole()->Open(&info, MM_OPEN_PROBE), 0);
    EXPECT_EQ(info.infoValid, 0);
    EXPECT_EQ(info.hasVideo, 0);
    EXPECT_EQ(info.hasAudio, 0);
    // Close and Reset between the two opens, in the same order TearDown uses.
    Decoder()->Close();
    Decoder()->Reset();

    // A failed run open must leave nothing behind: no pins, no open record, and nothing for Run to
    // start.
    EXPECT_LT(DecoderRole()->Open(&info, MM_OPEN_RUN), 0);
    int pins = -1;
    EXPECT_EQ(Decoder()->GetPinCount(&pins), 0);
    EXPECT_EQ(pins, 0);
    // The pointer starts non-null, so the check below shows that a failed GetMediaFileInfo clears
    // it.
    MediaFileInfo* open = &info;
    EXPECT_LT(DecoderRole()->GetMediaFileInfo(&open), 0);
    EXPECT_EQ(open, nullptr);
    EXPECT_NE(Decoder()->Run(), 0) << "nothing is open to run";
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputTest,
                         testing::Values("truncated.mp4", "random.mp4", "empty.mp4",
                                         "unknown_codec.avi", "missing.mp4"));

struct CauseCase
{
    const char* name;
    const char* file;  // in the suite's media, or "unreadable": a copy nobody may read
    const char* cause; // what the decoder leaves in the error text
};

class DecoderCauseTest : public testing::TestWithParam<CauseCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(Media::Get().Ready()); }
    void TearDown() override
    {
        Decoder()->Close();
        Decoder()->Reset();
    }
};

// Where the system says why a file cannot be read, or the file holds nothing but picture or
// sound beyond what can be converted, the probe and the run's open leave that in the file's
// error text; a file that is read and not understood leaves nothing, so the host's own
// "unknown format" stands.
TEST_P(DecoderCauseTest, ARefusedFileCarriesTheSystemsReason)
{
    // The "unreadable" case copies a good file into a temporary directory and removes every
    // permission on the copy, so the shared media stay readable.
    const CauseCase& c = GetParam();
    qvtest::TempDir dir("qv-ffcause");
    fs::path path = Media::Get() / c.file;
    if (std::string(c.file) == "unreadable")
    {
        path = dir / "unreadable.mp4";
        fs::copy_file(Media::Get() / "h264_aac.mp4", path);
        fs::permissions(path, fs::perms::none);
    }
    // Root reads any file; this thread is refused it as anyone else would be.
    qvtest::ScopedFilePermissions permissions;
    // Both the probe and the run's open must refuse and leave the same cause.
    for (int mode : {MM_OPEN_PROBE, MM_OPEN_RUN})
    {
        SCOPED_TRACE(mode == MM_OPEN_PROBE ? "probe" : "run");
        MediaFileInfo info = MakeInfo(path);
        EXPECT_LT(DecoderRole()->Open(&info, mode), 0);
        // The whole error text is compared as UTF-8; an empty expected cause means the decoder
        // must write nothing.
        EXPECT_EQ(wxString(info.errorText).utf8_string(), c.cause);
        EXPECT_EQ(info.failed, 0) << "the failed flag is the host's";
        Decoder()->Close();
        Decoder()->Reset();
    }
}

// The causes name the limits the decoder converts to: 384000 Hz, 8 channels and 16384 pixels a
// side.
INSTANTIATE_TEST_SUITE_P(
    Files, DecoderCauseTest,
    testing::Values(CauseCase{"Missing", "missing.mp4", "No such file or directory"},
                    CauseCase{"Unreadable", "unreadable", "Permission denied"},
                    CauseCase{"RandomBytes", "random.mp4", ""}, CauseCase{"Empty", "empty.mp4", ""},
                    CauseCase{"SampleRateAboveTheHighest", "rate_400k.wav",
                              "The sound's sample rate of 400000 Hz is above 384000 Hz, the "
                              "highest that can be converted."},
                    CauseCase{"TenChannelsWithoutALayout", "channels_10.wav",
                              "The sound's 10 channels have no known layout, so they cannot be "
                              "mixed down to the 8 that can be converted."},
                    CauseCase{"SixtyFourChannelsWithoutALayout", "channels_64.wav",
                              "The sound's 64 channels have no known layout, so they cannot be "
                              "mixed down to the 8 that can be converted."},
                    CauseCase{"PictureWiderThanTheWidest", "wide_20000x16.mkv",
                              "The picture of 20000x16 pixels is larger than 16384 pixels a "
                              "side, the largest that can be converted."}),
    [](const testing::TestParamInfo<CauseCase>& instance)
    { return std::string(instance.param.name); });

TEST(DecoderOpenTest, FileGoneBetweenProbeAndRunFailsToOpen)
{
    ASSERT_TRUE(Media::Get().Ready());
    qvtest::TempDir dir("qv-ffgone");
    const fs::path copy = dir / "gone.mp4";
    fs::copy_file(Media::Get() / "h264_aac.mp4", copy);
    // The probe succeeds on the copy; removing the copy afterwards shows that the run's open reads
    // the file again instead of relying on what the probe found.
    MediaFileInfo info = MakeInfo(copy);
    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_PROBE), 0);
    Decoder()->Close();
    Decoder()->Reset();

    fs::remove(copy);
    EXPECT_LT(DecoderRole()->Open(&info, MM_OPEN_RUN), 0);
    MediaFileInfo* open = nullptr;
    EXPECT_LT(DecoderRole()->GetMediaFileInfo(&open), 0);
    // Stop, Close and Reset all return 0 on a decoder whose open failed.
    EXPECT_EQ(Decoder()->Stop(), 0);
    EXPECT_EQ(Decoder()->Close(), 0);
    EXPECT_EQ(Decoder()->Reset(), 0);
}

TEST(DecoderOpenTest, OpenForRunDescribesTheFileAndKeepsTheRange)
{
    ASSERT_TRUE(Media::Get().Ready());
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    // A range of 0.5 s to 1.5 s, in the same units as the duration, set by the host before the
    // run's open.
    info.rangeStart = 500000;
    info.rangeEnd = 1500000;
    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_RUN), 0);
    MediaFileInfo* open = nullptr;
    ASSERT_EQ(DecoderRole()->GetMediaFileInfo(&open), 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->rangeStart, 500000);
    EXPECT_EQ(open->rangeEnd, 1500000);
    EXPECT_NEAR(double(open->duration), 2e6, 1e5);
    EXPECT_STREQ(open->srcPath, info.srcPath);

    int pins = 0;
    ASSERT_EQ(Decoder()->GetPinCount(&pins), 0);
    // The video pin is index 0 and the audio pin index 1.
    ASSERT_EQ(pins, 2);
    IMMPin* video = nullptr;
    MMMediaType* type = nullptr;
    ASSERT_EQ(Decoder()->GetPin(0, &video), 0);
    ASSERT_EQ(video->GetMediaType(&type), 0);
    EXPECT_EQ(type->majorType, MM_MAJOR_VIDEO);
    EXPECT_EQ(type->frameRateNum, 25u);
    EXPECT_EQ(type->frameRateDen, 1u);
    // The video format is a 40-byte bitmap header that carries the frame size and the I420 code.
    const auto* header = static_cast<const MMBitmapInfoHeader*>(type->format);
    EXPECT_EQ(header->size, 40u);
    EXPECT_EQ(header->width, 320);
    EXPECT_EQ(header->height, 240);
    EXPECT_EQ(header->compression, MM_FOURCC_I420);
    IMMPin* audio = nullptr;
    ASSERT_EQ(Decoder()->GetPin(1, &audio), 0);
    ASSERT_EQ(audio->GetMediaType(&type), 0);
    EXPECT_EQ(type->majorType, MM_MAJOR_AUDIO);
    const auto* wave = static_cast<const MMWaveFormat*>(type->format);
    // The AAC sound is handed on as 16-bit PCM, with the file's channel count and sample rate.
    EXPECT_EQ(wave->formatTag, MM_WAVE_FORMAT_PCM);
    EXPECT_EQ(wave->channels, 2);
    EXPECT_EQ(wave->samplesPerSec, 44100u);
    EXPECT_EQ(wave->bitsPerSample, 16);
    int direction = -1;
    EXPECT_EQ(audio->GetDirection(&direction), 0);
    EXPECT_EQ(direction, MM_PIN_OUTPUT);

    // After Close and Reset there is no open record left to report.
    EXPECT_EQ(Decoder()->Close(), 0);
    EXPECT_EQ(Decoder()->Close(), 0) << "closing twice is accepted";
    EXPECT_EQ(Decoder()->Reset(), 0);
    EXPECT_LT(DecoderRole()->GetMediaFileInfo(&open), 0);
}

// A stream whose container records no length has no end to give: the range stays open.
TEST(DecoderOpenTest, AFileOfUnknownLengthKeepsTheOpenEnd)
{
    ASSERT_TRUE(Media::Get().Ready());
    // A raw H.264 stream with no container length: the probe leaves the duration and the range's
    // end as MM_TIME_NONE, and the run's open keeps that end.
    MediaFileInfo info = MakeInfo(Media::Get() / "raw.h264");
    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_PROBE), 0);
    EXPECT_EQ(info.infoValid, 1);
    EXPECT_EQ(info.duration, MM_TIME_NONE);
    EXPECT_EQ(info.rangeStart, 0);
    EXPECT_EQ(info.rangeEnd, MM_TIME_NONE);

    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_RUN), 0);
    MediaFileInfo* open = nullptr;
    ASSERT_EQ(DecoderRole()->GetMediaFileInfo(&open), 0);
    EXPECT_EQ(open->rangeEnd, MM_TIME_NONE);
    EXPECT_EQ(Decoder()->Close(), 0);
    EXPECT_EQ(Decoder()->Reset(), 0);
}

// One case of the range's end: what the host asks for, and what the open file must report back.
struct RunRangeCase
{
    const char* label;
    int64_t end;      // the record's end; kLength stands for the probed length
    int64_t reported; // what the open file reports; kLength likewise
};

// Stands for the probed duration, which is known only once the test has probed the file.
constexpr int64_t kLength = -1;

class RunRangeTest : public testing::TestWithParam<RunRangeCase>
{
};

// What the host measures progress against while the file runs: the chosen end, or the file's
// length where the range runs to (or past) the end of the file.
TEST_P(RunRangeTest, TheOpenFileReportsTheEndItStreamsTo)
{
    const RunRangeCase& c = GetParam();
    ASSERT_TRUE(Media::Get().Ready());
    MediaFileInfo info = MakeInfo(Media::Get() / "h264_aac.mp4");
    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_PROBE), 0);
    const int64_t length = info.duration;
    ASSERT_GT(length, 0);
    // The end is set from the probe's result; the start stays at the probe's 0.
    info.rangeEnd = c.end == kLength ? length : c.end;

    ASSERT_EQ(DecoderRole()->Open(&info, MM_OPEN_RUN), 0);
    MediaFileInfo* open = nullptr;
    ASSERT_EQ(DecoderRole()->GetMediaFileInfo(&open), 0);
    EXPECT_EQ(open->rangeStart, 0);
    EXPECT_EQ(open->rangeEnd, c.reported == kLength ? length : c.reported);
    EXPECT_EQ(Decoder()->Close(), 0);
    EXPECT_EQ(Decoder()->Reset(), 0);
}

// Example: an end of 3,600,000,000, an hour, or an open end on this 2 s file is reported back as
// the probed length, while 1,500,000 is kept as given.
INSTANTIATE_TEST_SUITE_P(Decoder, RunRangeTest,
                         testing::Values(RunRangeCase{"WithinTheFile", 1500000, 1500000},
                                         RunRangeCase{"AtTheLength", kLength, kLength},
                                         RunRangeCase{"PastTheLength", 3600000000, kLength},
                                         RunRangeCase{"Open", MM_TIME_NONE, kLength}),
                         [](const testing::TestParamInfo<RunRangeCase>& instance)
                         { return instance.param.label; });
