// The SDK stand-in driven through its interfaces: the files it writes are read back with
// ffprobe and decoded with ffmpeg, which must report no error.

#include "tests/encsession/SdkHarness.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace enctest;

namespace
{

// Drives the encoder library through the harness's SdkJob and checks what it writes. Each test
// builds a job whose file sits in the fixture's fresh temporary folder, feeds it timed picture and
// sound, releases it, then reads the .rm file back with ffprobe and decodes it in full, where
// DecodeErrors must return an empty string. Times are in microseconds, so 40000 is one frame at 25
// per second. The sink's events are compared as whole sequences, so their order and count both
// matter: a clean run gives STARTED then DONE, and a refused input puts ERROR between them without
// ending the job.
constexpr uint32_t kStarted = ENC_EVENT_STARTED;
constexpr uint32_t kDone = ENC_EVENT_DONE;
constexpr uint32_t kError = ENC_EVENT_ERROR;

class EncSessionEncode : public testing::Test
{
protected:
    // Names the output after the test, so each test writes its own file in the shared temporary
    // folder; every other setting keeps the harness's default.
    JobSettings SettingsFor(const std::string& name) const
    {
        JobSettings settings;
        settings.path = (dir_ / (name + ".rm")).string();
        return settings;
    }

    // Builds, configures and starts a job; the first failure ends the test.
    void StartJob(SdkJob& job)
    {
        // ASSERT inside a helper only leaves the helper, so callers go on after a failed step, but
        // gtest has already marked the test as failed.
        ASSERT_EQ(job.Setup(), S_OK);
        ASSERT_EQ(job.ConfigurePins(), S_OK);
        ASSERT_EQ(job.Start(), S_OK);
    }

    // The tolerance is relative to the expected length: the default 0.05 on 2 s allows 1.9 to 2.1
    // s.
    static void ExpectDuration(const ProbeResult& probe, double seconds, double tolerance = 0.05)
    {
        EXPECT_NEAR(probe.Duration(), seconds, seconds * tolerance);
    }

    qvtest::TempDir dir_{"qv-encsession"};
    SdkLibrary library_;
};

// One row of the format table: what the job is asked to encode, then what ffprobe must report for
// it.
struct OutputCase
{
    const char* name;
    bool video;
    uint32_t width, height, fpsNum, fpsDen;
    const char* videoCodec;
    bool audio;
    uint32_t sampleRate, channels;
    const char* audioCodec;
    // What the file must hold.
    const char* videoName;
    // The expected frame size can be larger than the requested one: rv10 rows expect 330x250 to
    // come out as 336x256, and rv9 rows expect 322x242 as 324x244.
    int outWidth, outHeight;
    const char* audioName;
    int outRate, outChannels;
};

class EncSessionOutput : public EncSessionEncode, public testing::WithParamInterface<OutputCase>
{
};

TEST_P(EncSessionOutput, WritesAFileThatProbesAndDecodesCleanly)
{
    const OutputCase& c = GetParam();
    JobSettings settings = SettingsFor(c.name);
    settings.video = c.video;
    settings.width = c.width;
    settings.height = c.height;
    settings.fpsNum = c.fpsNum;
    settings.fpsDen = c.fpsDen;
    settings.videoCodec = c.videoCodec;
    settings.audio = c.audio;
    settings.sampleRate = c.sampleRate;
    settings.channels = c.channels;
    settings.audioCodec = c.audioCodec;
    SdkJob job(library_, settings);
    StartJob(job);
    // Encodes 0 to 2 s and ends the streams in the same call, which is why DONE is already
    // expected before Release.
    ASSERT_EQ(job.Encode(0, 2000000, true), S_OK);
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kDone}));
    job.Release();

    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok) << settings.path;
    // A disabled kind of media must leave no stream at all in the file, not an empty one.
    EXPECT_EQ(probe.streams.size(), size_t(c.video) + size_t(c.audio));
    ExpectDuration(probe, 2.0);
    if (c.video)
    {
        const auto* video = probe.Stream("video");
        ASSERT_NE(video, nullptr);
        // The requested codec and the probed name differ in this table: rv8, rv9 and rv40 requests
        // expect rv20, and cook and sipr requests expect ac3.
        EXPECT_EQ(video->at("codec_name"), c.videoName);
        EXPECT_EQ(std::stoi(video->at("width")), c.outWidth);
        EXPECT_EQ(std::stoi(video->at("height")), c.outHeight);
        // The muxer times frames by counting them: one frame per slot of the stream's rate.
        const double frames = 2.0 * c.fpsNum / c.fpsDen;
        // For 25/1 this is 50 packets; for 30000/1001 it is about 59.94, so the tolerance of one
        // packet allows 59 or 60.
        EXPECT_NEAR(std::stod(video->at("nb_read_packets")), frames, 1.0);
    }
    if (c.audio)
    {
        const auto* audio = probe.Stream("audio");
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->at("codec_name"), c.audioName);
        EXPECT_EQ(std::stoi(audio->at("sample_rate")), c.outRate);
        EXPECT_EQ(std::stoi(audio->at("channels")), c.outChannels);
    }
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

// Sound rows check the rate the file carries, not the one supplied: real_144 always expects 8000
// Hz mono, and 1 Hz or 22050 Hz input into cook or sipr expects 32000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncSessionOutput,
    testing::Values(OutputCase{"VideoAndAudio", true, 320, 240, 25, 1, "rv9", true, 44100, 2,
                               "cook", "rv20", 320, 240, "ac3", 44100, 2},
                    OutputCase{"VideoOnly", true, 320, 240, 25, 1, "rv9", false, 0, 0, "", "rv20",
                               320, 240, "", 0, 0},
                    OutputCase{"AudioOnly", false, 0, 0, 25, 1, "", true, 48000, 1, "cook", "", 0,
                               0, "ac3", 48000, 1},
                    OutputCase{"RealVideo10", true, 320, 240, 25, 1, "rv10", true, 44100, 2, "cook",
                               "rv10", 320, 240, "ac3", 44100, 2},
                    OutputCase{"RealVideo10OddSize", true, 330, 250, 25, 1, "rv10", false, 0, 0, "",
                               "rv10", 336, 256, "", 0, 0},
                    OutputCase{"RealAudio144", true, 320, 240, 25, 1, "rv9", true, 44100, 2,
                               "real_144", "rv20", 320, 240, "ra_144", 8000, 1},
                    OutputCase{"RealAudio144Alone", false, 0, 0, 25, 1, "", true, 22050, 1,
                               "real_144", "", 0, 0, "ra_144", 8000, 1},
                    OutputCase{"OddFrameSize", true, 322, 242, 25, 1, "rv9", true, 44100, 2, "cook",
                               "rv20", 324, 244, "ac3", 44100, 2},
                    OutputCase{"NtscRate", true, 320, 240, 30000, 1001, "rv8", true, 48000, 2,
                               "cook", "rv20", 320, 240, "ac3", 48000, 2},
                    OutputCase{"UncommonRates", true, 176, 144, 15, 1, "rv40", true, 22050, 1,
                               "sipr", "rv20", 176, 144, "ac3", 32000, 1},
                    OutputCase{"OneHertzSound", false, 0, 0, 25, 1, "", true, 1, 1, "cook", "", 0,
                               0, "ac3", 32000, 1}),
    [](const testing::TestParamInfo<OutputCase>& instance)
    { return std::string(instance.param.name); });

TEST_F(EncSessionEncode, MetadataLandsInTheContentHeader)
{
    JobSettings settings = SettingsFor("metadata");
    settings.metadata = {{"Title", "A title"},
                         {"Author", "Someone"},
                         {"Copyright", "(c) nobody"},
                         {"Keywords", "one two"},
                         {"Description", "What it is"}};
    SdkJob job(library_, settings);
    StartJob(job);
    ASSERT_EQ(job.Encode(0, 500000, true), S_OK);
    job.Release();

    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    // Four of the five fields are checked; Description is expected under ffprobe's comment tag,
    // and Keywords has no check.
    EXPECT_EQ(probe.format["tag:title"], "A title");
    EXPECT_EQ(probe.format["tag:author"], "Someone");
    EXPECT_EQ(probe.format["tag:copyright"], "(c) nobody");
    EXPECT_EQ(probe.format["tag:comment"], "What it is");
}

TEST_F(EncSessionEncode, ReleasingTheJobMidwayLeavesACompleteFile)
{
    JobSettings settings = SettingsFor("released");
    SdkJob job(library_, settings);
    StartJob(job);
    // With false the streams stay open, so only STARTED may be seen until the job is released.
    ASSERT_EQ(job.Encode(0, 1000000, false), S_OK);
    EXPECT_EQ(job.Sink().Events(), std::vector<uint32_t>{kStarted});

    // Release must itself finish the file: DONE appears and the second of media already given
    // probes as a whole, decodable file.
    job.Release();

    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kDone}));
    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.streams.size(), 2u);
    ExpectDuration(probe, 1.0);
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

TEST_F(EncSessionEncode, MergedFilesWhoseTimesStartAgainFollowEachOther)
{
    JobSettings settings = SettingsFor("merged");
    SdkJob job(library_, settings);
    StartJob(job);
    ASSERT_EQ(job.Encode(0, 1000000, false), S_OK);
    // The offset makes the second call's times read from 0 again; the muxer must still place it
    // after the first second.
    ASSERT_EQ(job.Encode(1000000, 2000000, false, -1000000), S_OK); // second file from 0
    ASSERT_EQ(job.Encode(2000000, 3000000, true, -2000000), S_OK);  // third file from 0
    job.Release();

    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    ExpectDuration(probe, 3.0);
    // Three seconds at 40 ms a frame are 75 packets; overlapping segments would give a shorter
    // file with the same packet count.
    EXPECT_NEAR(std::stod(probe.Stream("video")->at("nb_read_packets")), 75, 1);
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

TEST_F(EncSessionEncode, StreamsThatStartLateOrLeaveGapsKeepTheirPlace)
{
    JobSettings settings = SettingsFor("gaps");
    SdkJob job(library_, settings);
    StartJob(job);
    ASSERT_EQ(job.Encode(0, 400000, false), S_OK);
    // Half a second with neither picture nor sound, then two more seconds.
    ASSERT_EQ(job.Encode(900000, 2000000, true), S_OK);
    job.Release();

    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    ExpectDuration(probe, 2.0);
    EXPECT_NEAR(std::stod(probe.Stream("video")->at("nb_read_packets")), 50, 1);
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

TEST_F(EncSessionEncode, FramesOfPureNoiseStayBelowThePacketLimit)
{
    for (auto [width, height] : {std::pair{1280u, 720u}, std::pair{1920u, 1080u}})
    {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        JobSettings settings = SettingsFor("noise" + std::to_string(width));
        settings.width = width;
        settings.height = height;
        settings.audio = false;
        // 20 Mbps at 25 frames a second is a budget of about 100000 bytes a frame, above the
        // packet limit, so the limit rather than the bit rate has to bound each frame.
        settings.avgBitrate = 20000000;
        SdkJob job(library_, settings);
        StartJob(job);
        const int frames = 6;
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(job.PushVideo(MakeNoiseYv12(width, height, i), i * 40000, 40000), S_OK);
        ASSERT_EQ(job.EndVideo(frames * 40000), S_OK);
        job.Release();

        std::vector<int> sizes = PacketSizes(settings.path);
        EXPECT_EQ(sizes.size(), size_t(frames));
        for (int size : sizes)
            EXPECT_LT(size, 65536 - 32);
        EXPECT_EQ(DecodeErrors(settings.path), "");
    }
}

TEST_F(EncSessionEncode, AShortPictureBufferIsRefusedAndTheJobGoesOn)
{
    JobSettings settings = SettingsFor("short");
    settings.audio = false;
    SdkJob job(library_, settings);
    StartJob(job);
    std::vector<uint8_t> frame = MakeYv12(settings.width, settings.height, 0);
    // One byte short of a whole YV12 frame is enough to be refused.
    frame.resize(frame.size() - 1);

    EXPECT_EQ(job.PushVideo(frame, 0, 40000), E_INVALIDARG);
    // The refusal is reported both as the return value and as an ERROR event, yet the job stays
    // open for the valid input that follows.
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kError}));

    ASSERT_EQ(job.Encode(0, 1000000, true), S_OK);
    job.Release();
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kError, kDone}));
    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    ExpectDuration(probe, 1.0);
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

TEST_F(EncSessionEncode, ALosslessAudioRequestIsRefusedAsCodecNotFound)
{
    JobSettings settings = SettingsFor("lossless");
    settings.audioCodec = "ralf";
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);

    // An unavailable codec is found at Start, before anything is reported to the sink.
    EXPECT_EQ(job.Start(), ENC_E_CODEC_NOT_FOUND);
    EXPECT_TRUE(job.Sink().Events().empty());
}

TEST_F(EncSessionEncode, StartNeedsAnEnabledPinWithACompleteFormat)
{
    JobSettings settings = SettingsFor("nopins");
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    // Setup without ConfigurePins leaves no pin enabled, which Start refuses as invalid settings.
    EXPECT_EQ(job.Job()->StartEncoding(0), ENC_E_INVALID_SETTINGS);

    Ref<IEncInput> input;
    ASSERT_EQ(job.Job()->GetInput(input.Out()), S_OK);
    Ref<IEncUnknown> pin;
    ASSERT_EQ(input->GetPin("audioInputPin", pin.Out()), S_OK);
    Ref<IEncInputPin> audio;
    ASSERT_EQ(pin->QueryInterface(IID_IEncInputPin, audio.OutVoid()), S_OK);
    ASSERT_EQ(audio->Enable(1), S_OK);
    // An enabled pin whose format was never set is refused with a different code than having no
    // pin enabled.
    EXPECT_EQ(job.Job()->StartEncoding(0), ENC_E_FORMAT_NOT_SUPPORTED);
    EXPECT_TRUE(job.Sink().Events().empty());
}

TEST_F(EncSessionEncode, BothPinsFedFromTheirOwnThreads)
{
    JobSettings settings = SettingsFor("threads");
    SdkJob job(library_, settings);
    StartJob(job);
    HRESULT videoResult = E_FAIL;
    HRESULT audioResult = E_FAIL;
    std::thread video(
        [&]
        {
            for (int i = 0; i < 50 && EncSucceeded(videoResult = S_OK); ++i)
                videoResult =
                    job.PushVideo(MakeYv12(settings.width, settings.height, i), i * 40000, 40000);
            if (EncSucceeded(videoResult))
                videoResult = job.EndVideo(2000000);
        });
    std::thread audio(
        [&]
        {
            // Fifty chunks a second make each chunk 20 ms of samples, matching the 20000 µs step:
            // at 44100 Hz that is 882 samples, and 100 chunks make 2 s.
            const int64_t chunk = settings.sampleRate / 50;
            for (int i = 0; i < 100 && EncSucceeded(audioResult = S_OK); ++i)
                audioResult = job.PushAudio(
                    MakeTone(settings.sampleRate, settings.channels, i * chunk, chunk), i * 20000,
                    20000);
            if (EncSucceeded(audioResult))
                audioResult = job.EndAudio(2000000);
        });
    video.join();
    audio.join();
    EXPECT_EQ(videoResult, S_OK);
    EXPECT_EQ(audioResult, S_OK);
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kDone}));
    job.Release();

    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    ExpectDuration(probe, 2.0);
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

TEST_F(EncSessionEncode, SamplesAfterTheEndAreRefusedButASecondEndIsHarmless)
{
    JobSettings settings = SettingsFor("after");
    SdkJob job(library_, settings);
    StartJob(job);
    ASSERT_EQ(job.Encode(0, 400000, true), S_OK);

    // Ending an already ended stream is accepted and adds no second DONE event.
    EXPECT_EQ(job.EndVideo(400000), S_OK);
    EXPECT_EQ(job.EndAudio(400000), S_OK);
    // A sample after the end is refused with E_FAIL but raises no ERROR event, unlike the
    // malformed frame above.
    EXPECT_EQ(job.PushVideo(MakeYv12(settings.width, settings.height, 99), 400000, 40000), E_FAIL);
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kDone}));
    // A finished job cannot be started again.
    EXPECT_EQ(job.Job()->StartEncoding(0), E_FAIL);
}

} // namespace
