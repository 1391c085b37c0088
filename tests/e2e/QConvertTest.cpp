// Real media files converted end to end by the qconvert tool through the FFmpeg decoder and
// transform and the RealMedia plug-in, loaded from a Plugins tree laid out in a temporary
// folder: every kind of input, every shipped profile, a range, a merged run, bad inputs and
// failures.
#include "engine/PluginManager.h"
#include "qconvert/ConvertRun.h"
#include "qconvert/ParameterSettings.h"
#include "qconvert/StderrMessagePort.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/QConvertSupport.h"
#include "tests/e2e/SystemFaults.h"
#include "tests/support/FakeDecoders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#ifndef QV_VALGRIND_SUPPRESSIONS
#error "QV_VALGRIND_SUPPRESSIONS must name the valgrind suppressions of the test programs"
#endif

namespace
{
namespace fs = std::filesystem;
using e2e::ChildResult;
using e2e::DecodeErrors;
using e2e::Probe;
using e2e::ProbeResult;
using e2e::RunFfmpeg;

// A picture and a tone of the given length; the tone is stereo.
std::vector<std::string> Sources(const std::string& size, const std::string& rate, double seconds,
                                 int sampleRate = 44100)
{
    const std::string length = std::to_string(seconds);
    return {"-f",
            "lavfi",
            "-i",
            "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + length,
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) + ":duration=" + length,
            "-ac",
            "2",
            "-shortest"};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Five pictures of a few pixels, lossless, in a pixel format of the file's own.
bool TinyPictures(const std::string& size, const std::string& pixelFormat, const fs::path& to)
{
    return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-frames:v", "5", "-vf",
                      "scale=" + size, "-c:v", "ffv1", "-pix_fmt", pixelFormat, to.string()});
}

const std::vector<std::string> kH264Aac = {"-c:v",     "libx264", "-preset", "ultrafast",
                                           "-pix_fmt", "yuv420p", "-c:a",    "aac"};

// The first part of a file, as a download or a copy that broke off leaves it.
bool Truncate(const fs::path& from, const fs::path& to, double share)
{
    const std::string bytes = qvtest::ReadBytes(from);
    if (bytes.empty())
        return false;
    qvtest::WriteBytes(to, bytes.substr(0, static_cast<size_t>(bytes.size() * share)));
    return true;
}

// The media of the suite, each file made the first time a test asks for it.
class Media
{
public:
    fs::path operator[](const std::string& name)
    {
        const fs::path path = m_dir / name;
        if (!fs::exists(path))
        {
            const auto recipe = Recipes().find(name);
            if (recipe == Recipes().end())
                ADD_FAILURE() << "no recipe for " << name;
            else if (!recipe->second(*this, path))
                ADD_FAILURE() << "could not make " << name;
        }
        return path;
    }

private:
    using Recipe = std::function<bool(Media&, const fs::path&)>;

    static bool Ffmpeg(const std::vector<std::string>& arguments, const fs::path& path)
    {
        return RunFfmpeg(Join(arguments, {path.string()}));
    }

    static const std::map<std::string, Recipe>& Recipes()
    {
        static const std::map<std::string, Recipe> recipes = {
            {"h264_aac.mp4", [](Media&, const fs::path& p)
             { return Ffmpeg(Join(Sources("320x240", "25", 2), kH264Aac), p); }},
            // Long enough that the first key frame and the file header weigh little in the
            // average bit rate, as in a real clip.
            {"vga_10s.mp4", [](Media&, const fs::path& p)
             { return Ffmpeg(Join(Sources("640x480", "25", 10), kH264Aac), p); }},
            {"mpeg4_mp3.avi",
             [](Media&, const fs::path& p) {
                 return Ffmpeg(
                     Join(Sources("320x240", "25", 2), {"-c:v", "mpeg4", "-c:a", "libmp3lame"}), p);
             }},
            {"tone.wav",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg({"-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2",
                                "-c:a", "pcm_s16le"},
                               p);
             }},
            {"video_only.mp4",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                               p);
             }},
            {"audio_only.m4a",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg({"-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "aac"},
                               p);
             }},
            {"odd_ntsc.mkv",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg(Join(Sources("322x242", "30000/1001", 2, 48000),
                                    {"-c:v", "mpeg4", "-c:a", "aac"}),
                               p);
             }},
            {"ramp.mp4",
             [](Media&, const fs::path& p)
             {
                 // The picture's brightness tells the time: luma 16 + 50 per second.
                 return Ffmpeg(
                     Join({"-f", "lavfi", "-i",
                           "color=c=black:s=160x120:r=25:d=4,format=yuv420p,"
                           "geq=lum=16+50*T:cb=128:cr=128",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4",
                           "-shortest"},
                          kH264Aac),
                     p);
             }},
            {"part1.mp4", [](Media&, const fs::path& p)
             { return Ffmpeg(Join(Sources("320x240", "25", 1), kH264Aac), p); }},
            {"part2.avi",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg(
                     Join(Sources("320x240", "25", 1.5), {"-c:v", "mpeg4", "-c:a", "libmp3lame"}),
                     p);
             }},
            {"part3.mkv",
             [](Media&, const fs::path& p) {
                 return Ffmpeg(Join(Sources("320x240", "25", 2), {"-c:v", "mpeg4", "-c:a", "aac"}),
                               p);
             }},
            {"long_faststart.mp4",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg(
                     Join(Join(Sources("320x240", "25", 4), kH264Aac), {"-movflags", "+faststart"}),
                     p);
             }},
            {"long.mkv",
             [](Media&, const fs::path& p) {
                 return Ffmpeg(Join(Sources("320x240", "25", 4), {"-c:v", "mpeg4", "-c:a", "aac"}),
                               p);
             }},
            // The index sits at the end of an ordinary MP4: the cut file cannot be probed.
            {"truncated.mp4",
             [](Media& m, const fs::path& p) { return Truncate(m["h264_aac.mp4"], p, 0.4); }},
            // The index comes first, so the probe passes and the data runs out half-way.
            {"truncated_faststart.mp4",
             [](Media& m, const fs::path& p) { return Truncate(m["long_faststart.mp4"], p, 0.5); }},
            {"truncated.mkv",
             [](Media& m, const fs::path& p) { return Truncate(m["long.mkv"], p, 0.5); }},
            {"random.mp4",
             [](Media&, const fs::path& p)
             {
                 std::mt19937 generator(1234);
                 std::string bytes(64 * 1024, '\0');
                 for (char& byte : bytes)
                     byte = static_cast<char>(generator() & 0xFF);
                 qvtest::WriteBytes(p, bytes);
                 return true;
             }},
            // One sample a second: far below any rate an encoder takes.
            {"one_hertz.wav",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=sin(2*PI*t):s=8000", "-t", "5",
                                "-ar", "1", "-c:a", "pcm_s16le"},
                               p);
             }},
            // Two seconds of pictures beside a sound track that holds not one sample.
            {"silent_track.avi",
             [](Media&, const fs::path& p)
             {
                 return Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                                "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
                                "-filter_complex", "[1:a]atrim=end_sample=0[a]", "-map", "0:v",
                                "-map", "[a]", "-c:v", "mpeg4", "-c:a", "mp2"},
                               p);
             }},
            // Sound in a format and at a rate that both the decoder and the transform convert.
            {"tiny_7x5_sound.mkv",
             [](Media&, const fs::path& p)
             {
                 return RunFfmpeg(
                     {"-f",        "lavfi",     "-i",      "testsrc=size=32x32:rate=25",
                      "-f",        "lavfi",     "-i",      "sine=sample_rate=11025",
                      "-frames:v", "5",         "-t",      "0.2",
                      "-vf",       "scale=7:5", "-c:v",    "ffv1",
                      "-pix_fmt",  "yuv420p",   "-c:a",    "pcm_f32le",
                      "-ac",       "1",         p.string()});
             }},
            {"tiny_1x1.avi",
             [](Media&, const fs::path& p) { return TinyPictures("1:1", "yuv420p", p); }},
            {"tiny_3x1_rgb.avi",
             [](Media&, const fs::path& p) { return TinyPictures("3:1", "bgr0", p); }},
            {"empty.mp4",
             [](Media&, const fs::path& p)
             {
                 qvtest::WriteBytes(p, "");
                 return true;
             }},
            {"unknown_codec.avi",
             [](Media&, const fs::path& p)
             {
                 // An AVI whose video tag names a codec nobody has.
                 if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                              "-c:v", "mpeg4", "-vtag", "XVID"},
                             p))
                     return false;
                 std::string bytes = qvtest::ReadBytes(p);
                 for (size_t at = bytes.find("XVID"); at != std::string::npos;
                      at = bytes.find("XVID", at))
                     bytes.replace(at, 4, "QVZZ");
                 qvtest::WriteBytes(p, bytes);
                 return true;
             }},
        };
        return recipes;
    }

    qvtest::TempDir m_dir{"qv-e2e-media"};
};

// The media, once per test program.
class QConvertEnvironment : public testing::Environment
{
public:
    void SetUp() override { s_media = std::make_unique<Media>(); }
    void TearDown() override { s_media.reset(); }

    static inline std::unique_ptr<Media> s_media;
};

testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new QConvertEnvironment);

using Line = e2e::QConvertLine;
using e2e::QConvertRun;

class QConvertTest : public e2e::QConvertFixture
{
protected:
    static Media& Files() { return *QConvertEnvironment::s_media; }

    static std::vector<std::string> Results(const QConvertRun& run) { return run.Results(); }

    // A converted file that ffprobe reads and that decodes without a single error.
    static ProbeResult CleanOutput(const fs::path& path)
    {
        EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(DecodeErrors(path), "") << path;
        ProbeResult probe = Probe(path);
        EXPECT_TRUE(probe.ok) << probe.error;
        return probe;
    }
};

struct InputCase
{
    const char* name;
    const char* media;
    std::vector<std::string> settings;
    const char* videoCodec; // null: no video stream expected
    int width;
    int height;
    double frameRate;
    const char* audioCodec; // null: no audio stream expected
    int sampleRate;         // 0: any
};

class QConvertInputTest : public QConvertTest, public testing::WithParamInterface<InputCase>
{
};

TEST_P(QConvertInputTest, ConvertsToRealMedia)
{
    const InputCase& c = GetParam();
    const fs::path input = Files()[c.media];
    std::vector<std::string> arguments;
    for (const std::string& setting : c.settings)
        arguments.insert(arguments.end(), {"--set", setting});
    arguments.push_back(input.string());
    const QConvertRun run = Run(arguments);

    ASSERT_EQ(run.child.status, 0) << run.child.out << run.child.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.child.out;
    EXPECT_EQ(run.lines[0].result, "done");
    EXPECT_EQ(run.lines[0].file, input.string());
    const fs::path output = m_out / (input.stem().string() + ".rm");
    EXPECT_EQ(run.lines[0].text, output.string());
    EXPECT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{output});

    const ProbeResult probe = CleanOutput(output);
    EXPECT_EQ(probe.Count("video"), c.videoCodec ? 1 : 0);
    EXPECT_EQ(probe.Count("audio"), c.audioCodec ? 1 : 0);
    if (const auto* video = probe.Stream("video"); video && c.videoCodec)
    {
        EXPECT_EQ(video->at("codec_name"), c.videoCodec);
        EXPECT_EQ(std::stoi(video->at("width")), c.width);
        EXPECT_EQ(std::stoi(video->at("height")), c.height);
        // The file keeps whole frames per second: 29.97 is written as 29 or 30.
        EXPECT_NEAR(e2e::Rate(video->at("r_frame_rate")), c.frameRate, 1.0);
    }
    if (const auto* audio = probe.Stream("audio"); audio && c.audioCodec)
    {
        EXPECT_EQ(audio->at("codec_name"), c.audioCodec);
        if (c.sampleRate)
        {
            EXPECT_EQ(std::stoi(audio->at("sample_rate")), c.sampleRate);
        }
    }
    const double inputSeconds = Probe(input).Duration();
    EXPECT_NEAR(probe.Duration(), inputSeconds, inputSeconds * 0.05);
}

// Sizes the codec cannot take are rounded up to its step (RealVideo 2.0: 4, 1.0: 16).
INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertInputTest,
    testing::Values(
        InputCase{"H264AacMp4", "h264_aac.mp4", {}, "rv20", 320, 240, 25, "ac3", 0},
        InputCase{"Mpeg4Mp3Avi", "mpeg4_mp3.avi", {}, "rv20", 320, 240, 25, "ac3", 0},
        InputCase{"Wav", "tone.wav", {}, nullptr, 0, 0, 0, "ac3", 48000},
        InputCase{"VideoOnlyMp4", "video_only.mp4", {}, "rv20", 320, 240, 25, nullptr, 0},
        InputCase{"AudioOnlyM4a", "audio_only.m4a", {}, nullptr, 0, 0, 0, "ac3", 44100},
        InputCase{"OddSizeNtscRate", "odd_ntsc.mkv", {}, "rv20", 324, 244, 29.97, "ac3", 48000},
        InputCase{"RealVideo1RealAudio1",
                  "odd_ntsc.mkv",
                  {"V_Codec=rv10", "A_Codec=ra_144"},
                  "rv10",
                  336,
                  256,
                  29.97,
                  "ra_144",
                  8000},
        InputCase{"ScaledTo176x144",
                  "h264_aac.mp4",
                  {"V_FrameSize_Width=176", "V_FrameSize_Height=144"},
                  "rv20",
                  176,
                  144,
                  25,
                  "ac3",
                  0}),
    [](const testing::TestParamInfo<InputCase>& instance) { return instance.param.name; });

struct SizeCase
{
    const char* name;
    const char* source; // the picture's size, "<w>:<h>"
    std::vector<std::string> settings;
    const char* codec;
    int width;
    int height;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertSizeTest : public QConvertTest, public testing::WithParamInterface<SizeCase>
{
};

// Both sides of a picture are rounded the same way, up: odd sizes to even in the transform,
// then to the codec's step.
TEST_P(QConvertSizeTest, BothSidesAreRoundedUpToWhatTheCodecTakes)
{
    const SizeCase& c = GetParam();
    const fs::path input = m_dir / "picture.mkv";
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64:rate=25", "-frames:v", "10",
                           "-vf", std::string("scale=") + c.source, "-c:v", "ffv1", "-pix_fmt",
                           "yuv420p", input.string()}));
    std::vector<std::string> arguments;
    for (const std::string& setting : c.settings)
        arguments.insert(arguments.end(), {"--set", setting});
    arguments.push_back(input.string());
    const QConvertRun run = Run(arguments);
    ASSERT_EQ(Results(run), std::vector<std::string>{"done"}) << run.child.out << run.child.err;

    const ProbeResult probe = CleanOutput(m_out / "picture.rm");
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->at("codec_name"), c.codec);
    EXPECT_EQ(std::stoi(video->at("width")), c.width);
    EXPECT_EQ(std::stoi(video->at("height")), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertSizeTest,
    testing::Values(
        SizeCase{"Odd7x5", "7:5", {}, "rv20", 8, 8}, SizeCase{"Odd5x7", "5:7", {}, "rv20", 8, 8},
        SizeCase{"Even322x242", "322:242", {}, "rv20", 324, 244},
        SizeCase{"Whole320x240", "320:240", {}, "rv20", 320, 240},
        SizeCase{"Asked9x3",
                 "32:32",
                 {"V_FrameSize_Width=9", "V_FrameSize_Height=3", "V_FrameSize_KeepAspect=0"},
                 "rv20",
                 12,
                 4},
        SizeCase{"RealVideo1Odd7x5", "7:5", {"V_Codec=rv10"}, "rv10", 16, 16},
        SizeCase{"RealVideo1Even322x242", "322:242", {"V_Codec=rv10"}, "rv10", 336, 256}),
    [](const testing::TestParamInfo<SizeCase>& instance)
    { return std::string(instance.param.name); });

TEST_F(QConvertTest, RangeConvertsOnlyThatPart)
{
    const fs::path input = Files()["ramp.mp4"];
    const QConvertRun run = Run({"--from", "1", "--to", "3", input.string()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_EQ(Results(run), std::vector<std::string>{"done"});

    const fs::path output = m_out / "ramp.rm";
    const ProbeResult probe = CleanOutput(output);
    EXPECT_NEAR(probe.Duration(), 2.0, 2.0 * 0.05);
    // Brightness 16 + 50 per second: the output starts near second 1 and ends near second 3.
    const std::vector<double> luma = e2e::LumaPerFrame(output);
    ASSERT_GE(luma.size(), 40u);
    EXPECT_NEAR(luma.front(), 66, 10);
    EXPECT_NEAR(luma.back(), 164, 10);
}

TEST_F(QConvertTest, MergeOfThreeInputsGivesOneFileOfTheirSum)
{
    const fs::path first = Files()["part1.mp4"];
    const QConvertRun run = Run(
        {"--merge", first.string(), Files()["part2.avi"].string(), Files()["part3.mkv"].string()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_EQ(Results(run), (std::vector<std::string>{"done", "done", "done"}));
    const fs::path output = m_out / "part1.rm";
    for (const Line& line : run.lines)
        EXPECT_EQ(line.text, output.string());
    EXPECT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{output});

    const ProbeResult probe = CleanOutput(output);
    EXPECT_EQ(probe.Count("video"), 1);
    EXPECT_EQ(probe.Count("audio"), 1);
    EXPECT_NEAR(probe.Duration(), 4.5, 4.5 * 0.05);
}

// A decoder of the test's own that reads nothing: probing the trigger file deletes the victim,
// so a file the real decoder already probed is gone when its turn to convert comes.
class RemovingDecoder final : public qvtest::FakeDecoder
{
public:
    RemovingDecoder(fs::path trigger, fs::path victim, qvtest::CallLog& log)
        : FakeDecoder("removing", qvtest::Answer::Refuse, log), m_trigger(std::move(trigger)),
          m_victim(std::move(victim))
    {
    }

    int Open(MediaFileInfo* file, int) override
    {
        if (fs::path(wxString(file->srcPath).utf8_string()) == m_trigger)
        {
            std::error_code ignored;
            fs::remove(m_victim, ignored);
        }
        return -1;
    }

private:
    fs::path m_trigger;
    fs::path m_victim;
};

// The tool's run in this process, on the same plug-ins and defaults as the program, with a
// removing decoder that outranks the others for the trigger's extension.
class QConvertInProcessTest : public QConvertTest
{
protected:
    void TearDown() override
    {
        if (CPluginManager* manager = CPluginManager::Instance())
        {
            manager->UnloadPlugins();
            CPluginManager::DeleteInstance();
        }
    }

    QConvertRun RunRemovingAfterProbe(const fs::path& trigger, const fs::path& victim,
                                      const std::vector<std::string>& files,
                                      const ConvertRunOptions& options)
    {
        QConvertRun result;
        CPluginManager* manager = CPluginManager::Instance();
        manager->m_pluginsDir = wxString::FromUTF8(PluginsPath().string());
        if (manager->LoadPlugins() != 0)
        {
            ADD_FAILURE() << "the plug-ins did not load";
            return result;
        }
        qvtest::CallLog log;
        RemovingDecoder removing(trigger, victim, log);
        qvtest::AddDecoderEntry(*manager, "removing",
                                trigger.extension().string().substr(1) + "=100", &removing);

        CStderrMessagePort messages;
        CParameterManager params;
        ApplyConvertDefaults(params);
        params.m_G_OutFolder = m_out.wstring();
        for (const auto& plugin : manager->m_plugins)
        {
            if (plugin->m_muxerFilter && !params.GetEncoderPlugin())
                params.SetEncoderPlugin(plugin.get());
        }
        fs::create_directories(m_out);
        std::ostringstream out;
        {
            CConvertRun run(params, messages, out);
            // The program's exit status: 1 when any file was not converted.
            result.child.status = run.Run(files, options) == 0 ? 0 : 1;
        }
        // The entry goes while the decoder it points to is still there.
        manager->m_plugins.pop_back();
        result.child.out = out.str();
        result.lines = e2e::ReadQConvertReport(result.child.out);
        return result;
    }
};

// Each bad input fails with a text, leaves no output, and the files around it convert.
TEST_F(QConvertInProcessTest, BadInputsFailCleanlyAndTheRunGoesOn)
{
    const fs::path vanishing = m_dir / "vanishing.mp4";
    fs::copy_file(Files()["h264_aac.mp4"], vanishing);
    const std::vector<std::string> bad = {Files()["truncated.mp4"].string(),
                                          Files()["truncated_faststart.mp4"].string(),
                                          Files()["truncated.mkv"].string(),
                                          Files()["random.mp4"].string(),
                                          Files()["unknown_codec.avi"].string(),
                                          Files()["empty.mp4"].string(),
                                          vanishing.string()};
    std::vector<std::string> arguments = {Files()["part1.mp4"].string()};
    arguments.insert(arguments.end(), bad.begin(), bad.end());
    arguments.push_back(Files()["part3.mkv"].string());
    ConvertRunOptions options;
    options.keepGoing = true;
    // Probing the last file removes the vanishing one, which was probed before it.
    const QConvertRun run =
        RunRemovingAfterProbe(Files()["part3.mkv"], vanishing, arguments, options);

    EXPECT_EQ(run.child.status, 1) << run.child.err;
    ASSERT_EQ(run.lines.size(), bad.size() + 2) << run.child.out;
    EXPECT_EQ(run.lines.front().result, "done");
    EXPECT_EQ(run.lines.back().result, "done");
    for (size_t i = 0; i < bad.size(); ++i)
    {
        const Line& line = run.lines[i + 1];
        EXPECT_EQ(line.file, bad[i]);
        EXPECT_EQ(line.result, "failed") << line.file;
        EXPECT_FALSE(line.text.empty()) << line.file;
    }
    EXPECT_EQ(e2e::FilesIn(m_out), (std::vector<fs::path>{m_out / "part1.rm", m_out / "part3.rm"}));
    EXPECT_NEAR(CleanOutput(m_out / "part1.rm").Duration(), 1.0, 0.05);
    EXPECT_NEAR(CleanOutput(m_out / "part3.rm").Duration(), 2.0, 0.1);
}

// As in the list, a file that fails to convert ends the run; one the probe refused does not.
TEST_F(QConvertInProcessTest, AFailureEndsTheRun)
{
    const fs::path vanishing = m_dir / "vanishing.mp4";
    fs::copy_file(Files()["h264_aac.mp4"], vanishing);
    const QConvertRun run =
        RunRemovingAfterProbe(Files()["part3.mkv"], vanishing,
                              {Files()["empty.mp4"].string(), Files()["part1.mp4"].string(),
                               vanishing.string(), Files()["part3.mkv"].string()},
                              {});

    EXPECT_EQ(run.child.status, 1);
    EXPECT_EQ(Results(run), (std::vector<std::string>{"failed", "done", "failed", "skipped"}));
    EXPECT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{m_out / "part1.rm"});
}

// A failure while streaming, after the muxer has begun the file: the partial output goes.
TEST_F(QConvertTest, StreamingFailureLeavesNoOutput)
{
    const QConvertRun run =
        Run({"--keep-going", Files()["part1.mp4"].string(), Files()["part3.mkv"].string()},
            {"QV_ENCSDK_FAIL=EncInputPin.EncodeSample:80004005"});

    EXPECT_EQ(run.child.status, 1) << run.child.err;
    EXPECT_EQ(Results(run), (std::vector<std::string>{"failed", "failed"}));
    for (const Line& line : run.lines)
        EXPECT_FALSE(line.text.empty());
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
}

// A failed file takes only the output qconvert wrote for it: a log the user redirected into
// the output folder, a file of another program that grows during the run and a file in a
// folder below stay as they are.
TEST_F(QConvertTest, FailureRemovesOnlyItsOwnOutput)
{
    const fs::path log = m_out / "log";
    const fs::path below = m_out / "older" / "part1.rm";
    const fs::path growing = m_out / "recording.part";
    fs::create_directories(below.parent_path());
    qvtest::WriteBytes(log, "earlier run\n");
    qvtest::WriteBytes(below, "kept");

    std::atomic<bool> running{true};
    std::atomic<size_t> written{0};
    std::thread writer(
        [&]
        {
            std::ofstream out(growing, std::ios::binary);
            while (running)
            {
                out << "0123456789abcdef" << std::flush;
                written += 16;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    const QConvertRun run =
        Run({"--keep-going", Files()["part1.mp4"].string(), Files()["part3.mkv"].string()},
            {"QV_ENCSDK_FAIL=EncInputPin.EncodeSample:80004005"});
    running = false;
    writer.join();

    EXPECT_EQ(Results(run), (std::vector<std::string>{"failed", "failed"}));
    EXPECT_EQ(qvtest::ReadBytes(log), "earlier run\n");
    EXPECT_EQ(qvtest::ReadBytes(below), "kept");
    ASSERT_TRUE(fs::exists(growing));
    EXPECT_EQ(fs::file_size(growing), written.load());
    EXPECT_EQ(e2e::FilesIn(m_out), (std::vector<fs::path>{log, growing}));
}

// The disk fills up: the file fails with the system's reason, never "done", and nothing that
// looks like a converted file is left. A real small disk (where the file is written out only
// when it is finished) and the stand-in's switch (full while the samples come) fail at
// different points of the job.
struct DiskFullCase
{
    const char* name;
    size_t tmpfsBytes; // 0: the stand-in's switch instead of a real disk
};

class QConvertDiskFullTest : public QConvertTest, public testing::WithParamInterface<DiskFullCase>
{
};

TEST_P(QConvertDiskFullTest, TheFileFailsWithTheReason)
{
    const DiskFullCase& c = GetParam();
    std::unique_ptr<qvtest::ScopedTmpfs> disk;
    std::vector<std::string> environment;
    if (c.tmpfsBytes == 0)
        environment.push_back("QV_ENCSDK_DISK_SPACE=16384");
    else
    {
        disk = std::make_unique<qvtest::ScopedTmpfs>(c.tmpfsBytes);
        if (!disk->Mounted())
            GTEST_SKIP() << "mounting a tmpfs failed (" << disk->Why() << ")";
        m_out = disk->Path() / "out";
    }
    const fs::path input = Files()["h264_aac.mp4"];
    const QConvertRun run = Run({input.string()}, environment);

    EXPECT_EQ(run.child.status, 1) << run.child.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.child.out;
    EXPECT_EQ(run.lines[0].result, "failed");
    EXPECT_EQ(run.lines[0].text,
              std::string("Writing the output file failed: ") + std::strerror(ENOSPC) + ".");
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
}

INSTANTIATE_TEST_SUITE_P(E2e, QConvertDiskFullTest,
                         testing::Values(DiskFullCase{"Injected", 0},
                                         DiskFullCase{"Disk60KiB", 60 * 1024},
                                         DiskFullCase{"Disk8KiB", 8 * 1024}),
                         [](const testing::TestParamInfo<DiskFullCase>& instance)
                         { return std::string(instance.param.name); });

// One sample a second is no rate any encoder takes; the sound is resampled, not refused.
TEST_F(QConvertTest, SoundOfOneSampleASecondConverts)
{
    const QConvertRun run = Run({Files()["one_hertz.wav"].string()});
    EXPECT_EQ(run.child.status, 0) << run.child.out << run.child.err;
    EXPECT_EQ(Results(run), std::vector<std::string>{"done"});
    const ProbeResult probe = CleanOutput(m_out / "one_hertz.rm");
    EXPECT_EQ(probe.Count("audio"), 1);
    EXPECT_NEAR(probe.Duration(), 5.0, 0.25);
}

struct EmptyTrackCase
{
    const char* name;
    const char* media;
    double seconds; // the input's real length
};

class QConvertEmptyTrackTest : public QConvertTest,
                               public testing::WithParamInterface<EmptyTrackCase>
{
};

// A sound track without samples beside pictures gives an output whose sound stream, and the
// file, report the real length rather than the hour the muxer puts down for a stream it never
// got a packet for. (A file without a single sample converts nothing and fails: see
// QConvertOutputTest.)
TEST_P(QConvertEmptyTrackTest, TheOutputReportsItsRealLength)
{
    const EmptyTrackCase& c = GetParam();
    const fs::path input = Files()[c.media];
    const QConvertRun run = Run({input.string()});
    ASSERT_EQ(run.child.status, 0) << run.child.out << run.child.err;
    EXPECT_EQ(Results(run), std::vector<std::string>{"done"});

    const ProbeResult probe = CleanOutput(m_out / (input.stem().string() + ".rm"));
    EXPECT_NEAR(probe.Duration(), c.seconds, 0.25);
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_NEAR(std::stod(probe.Stream("audio")->at("duration")), 0.0, 0.25);
}

INSTANTIATE_TEST_SUITE_P(E2e, QConvertEmptyTrackTest,
                         testing::Values(EmptyTrackCase{"BesidePictures", "silent_track.avi", 2.0}),
                         [](const testing::TestParamInfo<EmptyTrackCase>& instance)
                         { return std::string(instance.param.name); });

// Pictures of a few pixels (and a little sound to resample) through the decoder's and the
// transform's scalers and resamplers, the encoder and the muxer, under valgrind: FFmpeg's vector
// code writes past a picture that has no room for it, and neither the release build nor the address
// sanitizer sees that.
TEST_F(QConvertTest, TinyPicturesConvertWithoutAMemoryError)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
    const std::vector<std::string> files = {Files()["tiny_7x5_sound.mkv"].string(),
                                            Files()["tiny_1x1.avi"].string(),
                                            Files()["tiny_3x1_rgb.avi"].string()};
    std::vector<std::string> arguments = {"--keep-going", "--set", "A_SampleRate=22050", "--set",
                                          "A_Channels=2"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const QConvertRun run = Run(arguments, {},
                                {"valgrind", "--quiet", "--error-exitcode=99",
                                 std::string("--suppressions=") + QV_VALGRIND_SUPPRESSIONS});

    EXPECT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_EQ(Results(run), (std::vector<std::string>{"done", "done", "done"})) << run.child.out;
    for (const char* output : {"tiny_7x5_sound.rm", "tiny_1x1.rm", "tiny_3x1_rgb.rm"})
        EXPECT_EQ(CleanOutput(m_out / output).Count("video"), 1) << output;
    EXPECT_EQ(Probe(m_out / "tiny_7x5_sound.rm").Count("audio"), 1);
}

// A merged output that misses a file is not the output asked for: it goes as a whole.
TEST_F(QConvertTest, FailedMergedRunLeavesNoOutput)
{
    const QConvertRun run =
        Run({"--merge", Files()["part1.mp4"].string(), Files()["truncated_faststart.mp4"].string(),
             Files()["part3.mkv"].string()});

    EXPECT_EQ(run.child.status, 1) << run.child.err;
    EXPECT_EQ(Results(run), (std::vector<std::string>{"done", "failed", "skipped"}));
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
}

// The file keeps whole frames per second: a fractional rate, the source's own or one typed,
// is written at the whole rate below it with a frame left out now and then, so the length
// stays; a rate below one frame a second cannot be written, and the file fails rather than
// losing its pictures.
struct RateCase
{
    const char* name;
    const char* media;
    const char* rate;       // V_FrameRate, "" for the source's own
    const char* fileRate;   // the output's r_frame_rate; null when the file fails
    double framesPerSecond; // of the output
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertRateTest : public QConvertTest, public testing::WithParamInterface<RateCase>
{
};

TEST_P(QConvertRateTest, OutputRateIsWholeOrTheFileFails)
{
    const RateCase& c = GetParam();
    const fs::path input = Files()[c.media];
    std::vector<std::string> arguments;
    if (*c.rate)
        arguments = {"--set", std::string("V_FrameRate=") + c.rate};
    arguments.push_back(input.string());
    const QConvertRun run = Run(arguments);
    ASSERT_EQ(run.lines.size(), 1u) << run.child.out << run.child.err;

    if (!c.fileRate)
    {
        EXPECT_EQ(run.child.status, 1);
        EXPECT_EQ(run.lines[0].result, "failed");
        EXPECT_EQ(run.lines[0].text, "Can not convert the video stream of '" + input.string() +
                                         "', please check your video settings.");
        EXPECT_TRUE(e2e::FilesIn(m_out).empty());
        return;
    }
    EXPECT_EQ(run.child.status, 0) << run.child.err;
    EXPECT_EQ(run.lines[0].result, "done");
    const ProbeResult probe = CleanOutput(m_out / (input.stem().string() + ".rm"));
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->at("r_frame_rate"), c.fileRate);
    EXPECT_EQ(probe.Count("audio"), 1);
    const double seconds = Probe(input).Duration();
    EXPECT_NEAR(probe.Duration(), seconds, 0.1);
    EXPECT_NEAR(double(e2e::LumaPerFrame(m_out / (input.stem().string() + ".rm")).size()),
                c.framesPerSecond * seconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P(E2e, QConvertRateTest,
                         testing::Values(RateCase{"SourceNtsc", "odd_ntsc.mkv", "", "29/1", 29},
                                         RateCase{"TypedNtsc", "h264_aac.mp4", "29.97", "29/1", 29},
                                         RateCase{"One", "h264_aac.mp4", "1", "1/1", 1},
                                         RateCase{"Half", "h264_aac.mp4", "0.5", nullptr, 0},
                                         RateCase{"JustBelowOne", "h264_aac.mp4", "0.99", nullptr,
                                                  0}),
                         [](const testing::TestParamInfo<RateCase>& instance)
                         { return std::string(instance.param.name); });

// An earlier output of the user's listed for conversion where the run's output would go: the
// file that would write it fails before anything is written, the run ends, and every input
// keeps its bytes.
struct ListedOutputCase
{
    const char* name;
    bool merge;
};

void PrintTo(const ListedOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertListedOutputTest : public QConvertTest,
                                 public testing::WithParamInterface<ListedOutputCase>
{
};

TEST_P(QConvertListedOutputTest, NoInputIsWrittenOver)
{
    const fs::path input = Files()["part1.mp4"];
    const fs::path earlier = m_out / "part1.rm";
    ASSERT_EQ(Run({input.string()}).child.status, 0);
    const std::string earlierBytes = qvtest::ReadBytes(earlier);
    const std::string inputBytes = qvtest::ReadBytes(input);

    std::vector<std::string> arguments = {input.string(), earlier.string()};
    if (GetParam().merge)
        arguments.insert(arguments.begin(), "--merge");
    const QConvertRun run = Run(arguments);

    EXPECT_EQ(run.child.status, 1) << run.child.out << run.child.err;
    EXPECT_EQ(Results(run), (std::vector<std::string>{"failed", "skipped"})) << run.child.out;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0].text, "The output file '" + earlier.string() +
                                     "' is one of the files to convert, please give a different "
                                     "output folder.");
    EXPECT_TRUE(fs::exists(earlier) && qvtest::ReadBytes(earlier) == earlierBytes)
        << "the earlier output changed";
    EXPECT_TRUE(qvtest::ReadBytes(input) == inputBytes) << "the input changed";
    EXPECT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{earlier});
}

INSTANTIATE_TEST_SUITE_P(E2e, QConvertListedOutputTest,
                         testing::Values(ListedOutputCase{"OneByOne", false},
                                         ListedOutputCase{"Merged", true}),
                         [](const testing::TestParamInfo<ListedOutputCase>& instance)
                         { return std::string(instance.param.name); });

// The output folder is removed while a file is written into it: the file fails saying so, and
// nothing that looks converted is left anywhere. The stand-in's call record goes through a
// pipe of one page that this test reads: qconvert cannot get further than a page of record
// lines ahead of the reader, so the folder goes while the file's samples are still coming.
TEST_F(QConvertTest, OutputFolderRemovedDuringTheRunFailsTheFile)
{
    const fs::path input = Files()["vga_10s.mp4"];
    const fs::path record = m_dir / "record.fifo";
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = ::open(record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    // Kept open until qconvert has ended, so the reader sees the end only then.
    int holder = ::open(record.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);

    QConvertRun run;
    std::thread converting(
        [&]
        {
            run = Run({input.string()}, {"QV_ENCSDK_RECORD=" + record.string()});
            ::close(holder);
        });
    std::string text;
    bool removed = false;
    char buffer[512];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) != 0;)
    {
        if (got < 0 && errno == EINTR)
            continue;
        ASSERT_GT(got, 0) << std::strerror(errno);
        text.append(buffer, size_t(got));
        // Samples flow once the job has started, and with it the output file.
        if (!removed && text.find("EncodeSample") != std::string::npos)
        {
            fs::remove_all(m_out);
            removed = true;
        }
        text.erase(0, text.size() > 64 ? text.size() - 64 : 0);
    }
    converting.join();
    ::close(reader);

    ASSERT_TRUE(removed) << run.child.out << run.child.err;
    EXPECT_EQ(run.child.status, 1) << run.child.out << run.child.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.child.out;
    EXPECT_EQ(run.lines[0].result, "failed");
    EXPECT_EQ(run.lines[0].text,
              "The output folder '" + m_out.string() + "' was removed during the conversion.");
    EXPECT_FALSE(fs::exists(m_out));
    EXPECT_EQ(e2e::FilesIn(m_dir.Path()), std::vector<fs::path>{});
}

// A name setting that points outside the output folder, as a shared profile may carry it: the
// file fails with the name it refused, the file it pointed at stays, and nothing is written.
struct EscapeCase
{
    const char* name;
    std::vector<std::string> settings;
    const char* refused;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertEscapeTest : public QConvertTest, public testing::WithParamInterface<EscapeCase>
{
};

TEST_P(QConvertEscapeTest, TheOutputStaysInsideTheFolder)
{
    const EscapeCase& c = GetParam();
    const fs::path victim = m_dir / "victim.txt";
    qvtest::WriteBytes(victim, "the user's file\n");
    std::vector<std::string> arguments;
    for (const std::string& setting : c.settings)
        arguments.insert(arguments.end(), {"--set", setting});
    arguments.push_back(Files()["part1.mp4"].string());
    const QConvertRun run = Run(arguments);

    EXPECT_EQ(run.child.status, 1) << run.child.out << run.child.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.child.out;
    EXPECT_EQ(run.lines[0].result, "failed");
    EXPECT_EQ(run.lines[0].text, std::string("The output file name '") + c.refused +
                                     "' does not name a file inside the output folder: it may "
                                     "not hold '/' nor be '.' or '..'.");
    EXPECT_EQ(qvtest::ReadBytes(victim), "the user's file\n");
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
    EXPECT_EQ(e2e::FilesIn(m_dir.Path()), std::vector<fs::path>{victim});
}

INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertEscapeTest,
    testing::Values(EscapeCase{"NumberedParent",
                               {"G_Filename=../victim.txt%.0d", "G_StartNumber=0"},
                               "../victim.txt%.0d"},
                    EscapeCase{"FixedParent", {"G_Filename=../victim.txt"}, "../victim.txt"},
                    EscapeCase{"FormattedParent", {"G_Filename=..%.0d", "G_StartNumber=0"}, ".."},
                    EscapeCase{"ExtensionIntoTheParent",
                               {"G_Ext=${INFILE}/../../victim.txt"},
                               "${INFILE}/../../victim.txt"}),
    [](const testing::TestParamInfo<EscapeCase>& instance) { return instance.param.name; });

// The default of a setting in a .profile (the <default> of the element whose <id> is key), or
// nothing when the profile has no such setting.
std::optional<std::string> ProfileDefault(const fs::path& profile, const std::string& key)
{
    const std::string text = qvtest::ReadBytes(profile);
    const size_t id = text.find("<id>" + key + "</id>");
    if (id == std::string::npos)
        return std::nullopt;
    const size_t next = text.find("<id>", id + 1);
    const size_t open = text.find("<default>", id);
    const size_t close = text.find("</default>", id);
    if (open == std::string::npos || close == std::string::npos || close > next || open >= close)
        return std::nullopt;
    return text.substr(open + std::strlen("<default>"), close - open - std::strlen("<default>"));
}

// What the SDK stand-in writes for a RealAudio codec a profile names.
std::string WrittenAudioCodec(const std::string& profileCodec)
{
    return profileCodec == "ra_144" ? "ra_144" : "ac3";
}

struct ProfileCase
{
    const char* name;
    const char* profile;    // the file's name without ".profile"; its folder is the part before '_'
    int kbps;               // the whole file's average
    const char* videoCodec; // null: no video stream expected
    int width;
    int height;
    const char* audioCodec; // null: no audio stream expected
    std::vector<std::string> settings = {};
};

void PrintTo(const ProfileCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertProfileTest : public QConvertTest, public testing::WithParamInterface<ProfileCase>
{
protected:
    static fs::path ProfilePath(const std::string& profile)
    {
        return PluginsPath() / "RealMedia" /
               profile.substr(0, profile.find('_')) / (profile + ".profile");
    }

    // The row of a profile converted as shipped must say what the profile says, so a changed
    // profile fails here rather than passing against a stale expectation.
    static void ExpectRowMatchesProfile(const ProfileCase& c, const fs::path& profile)
    {
        EXPECT_EQ(ProfileDefault(profile, "G_FileBitrate"), std::to_string(c.kbps));
        EXPECT_EQ(ProfileDefault(profile, "V_Enable"), c.videoCodec ? "True" : "False");
        if (c.videoCodec)
        {
            EXPECT_EQ(ProfileDefault(profile, "V_Codec"), c.videoCodec);
            EXPECT_EQ(ProfileDefault(profile, "V_FrameSize_Width"), std::to_string(c.width));
            EXPECT_EQ(ProfileDefault(profile, "V_FrameSize_Height"), std::to_string(c.height));
        }
        EXPECT_EQ(ProfileDefault(profile, "A_Enable"), c.audioCodec ? "True" : "False");
        if (c.audioCodec)
        {
            const auto codec = ProfileDefault(profile, "A_Codec");
            ASSERT_TRUE(codec.has_value());
            EXPECT_EQ(WrittenAudioCodec(*codec), c.audioCodec);
        }
    }
};

TEST_P(QConvertProfileTest, OutputHasTheProfilesCodecsSizeAndBitRate)
{
    const ProfileCase& c = GetParam();
    const fs::path profile = ProfilePath(c.profile);
    ASSERT_TRUE(fs::is_regular_file(profile)) << profile;
    if (c.settings.empty())
        ExpectRowMatchesProfile(c, profile);

    const fs::path input = Files()["vga_10s.mp4"];
    std::vector<std::string> arguments = {"--profile", profile.string()};
    for (const std::string& setting : c.settings)
        arguments.insert(arguments.end(), {"--set", setting});
    arguments.push_back(input.string());
    const QConvertRun run = Run(arguments);
    ASSERT_EQ(run.child.status, 0) << run.child.out << run.child.err;
    ASSERT_EQ(Results(run), std::vector<std::string>{"done"}) << run.child.out;

    const fs::path output = m_out / "vga_10s.rm";
    const ProbeResult probe = CleanOutput(output);
    EXPECT_EQ(probe.Count("video"), c.videoCodec ? 1 : 0);
    EXPECT_EQ(probe.Count("audio"), c.audioCodec ? 1 : 0);
    if (const auto* video = probe.Stream("video"); video && c.videoCodec)
    {
        EXPECT_EQ(video->at("codec_name"), c.videoCodec);
        EXPECT_EQ(std::stoi(video->at("width")), c.width);
        EXPECT_EQ(std::stoi(video->at("height")), c.height);
    }
    if (const auto* audio = probe.Stream("audio"); audio && c.audioCodec)
    {
        EXPECT_EQ(audio->at("codec_name"), c.audioCodec);
    }

    // The bit rate a user meets is the file's size over its playing time: that is what a
    // download or a disk holds, packet and file headers included. The streams' own rates in
    // the header only say what the encoders were asked for.
    const double seconds = probe.Duration();
    ASSERT_NEAR(seconds, 10.0, 0.5);
    const double kbps = double(fs::file_size(output)) * 8 / seconds / 1000;
    EXPECT_NEAR(kbps, c.kbps, c.kbps * 0.15);
}

// Every shipped profile as it is, then --set after --profile overriding single keys.
const std::vector<ProfileCase> kProfileCases = {
    {"RealAudio8KVoice", "RealAudio_8K_Voice", 8, nullptr, 0, 0, "ra_144"},
    {"RealAudio32KVoice", "RealAudio_32K_Voice", 32, nullptr, 0, 0, "ac3"},
    {"RealAudio64KMusic", "RealAudio_64K_Music", 64, nullptr, 0, 0, "ac3"},
    {"RealAudio128KMusic", "RealAudio_128K_Music", 128, nullptr, 0, 0, "ac3"},
    {"RealAudio192KMusic", "RealAudio_192K_Music", 192, nullptr, 0, 0, "ac3"},
    {"RealVideo176x144At64K", "RealVideo_176x144_64K", 64, "rv20", 176, 144, "ac3"},
    {"RealVideo320x240At256K", "RealVideo_320x240_256K_VideoOnly", 256, "rv20", 320, 240, nullptr},
    {"RealVideo320x240At384K", "RealVideo_320x240_384K", 384, "rv20", 320, 240, "ac3"},
    {"RealVideo640x480At768K", "RealVideo_640x480_768K", 768, "rv20", 640, 480, "ac3"},
    {"RealVideo720x576At1500K", "RealVideo_720x576_1500K", 1500, "rv20", 720, 576, "ac3"},
    {"RealVideo1280x720At2500K", "RealVideo_1280x720_2500K", 2500, "rv20", 1280, 720, "ac3"},
    {"SetFrameSize",
     "RealVideo_640x480_768K",
     768,
     "rv20",
     320,
     240,
     "ac3",
     {"V_FrameSize_Width=320", "V_FrameSize_Height=240"}},
    {"SetBitRate", "RealVideo_640x480_768K", 384, "rv20", 640, 480, "ac3", {"G_FileBitrate=384"}},
    {"SetNoSound", "RealVideo_640x480_768K", 768, "rv20", 640, 480, nullptr, {"A_Enable=0"}},
    {"SetRealVideo10AndRealAudio10",
     "RealVideo_320x240_384K",
     384,
     "rv10",
     320,
     240,
     "ra_144",
     {"V_Codec=rv10", "A_Codec=ra_144"}},
};

INSTANTIATE_TEST_SUITE_P(E2e, QConvertProfileTest, testing::ValuesIn(kProfileCases),
                         [](const testing::TestParamInfo<ProfileCase>& instance)
                         { return instance.param.name; });

// A profile shipped later gets a row above, or this fails.
TEST_F(QConvertTest, EveryShippedProfileHasACase)
{
    std::vector<std::string> shipped;
    for (const auto& entry :
         fs::recursive_directory_iterator(PluginsPath() / "RealMedia"))
        if (entry.is_regular_file() && entry.path().extension() == ".profile")
            shipped.push_back(entry.path().stem().string());
    std::vector<std::string> covered;
    for (const ProfileCase& c : kProfileCases)
        if (c.settings.empty())
            covered.push_back(c.profile);
    std::sort(shipped.begin(), shipped.end());
    std::sort(covered.begin(), covered.end());
    EXPECT_FALSE(shipped.empty());
    EXPECT_EQ(covered, shipped);
}

// Run without --plugins, qconvert loads the Plugins folder beside itself: in the laid-out tree,
// and in a program folder of its own (not one beside the current folder, not the build's).
struct ProgramFolderCase
{
    const char* name;
    bool laidOutTree;   // the tool as built; else a copy in a temporary program folder
    bool pluginsBeside; // the copy's folder holds a Plugins tree
};

class QConvertProgramFolderTest : public QConvertTest,
                                  public testing::WithParamInterface<ProgramFolderCase>
{
};

TEST_P(QConvertProgramFolderTest, LoadsThePluginsBesideItself)
{
    const ProgramFolderCase& c = GetParam();
    fs::path tool = Program();
    const fs::path program = m_dir / "program";
    if (!c.laidOutTree)
    {
        fs::create_directories(program);
        tool = program / "qconvert";
        fs::copy_file(Program(), tool);
        if (c.pluginsBeside)
            fs::copy(PluginsPath(), program / "Plugins",
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    const fs::path input = Files()["part1.mp4"];
    const QConvertRun run = e2e::RunQConvert(tool, fs::path(), m_out, {input.string()});
    if (c.laidOutTree || c.pluginsBeside)
    {
        ASSERT_EQ(run.child.status, 0) << run.child.err;
        ASSERT_EQ(Results(run), std::vector<std::string>{"done"});
        CleanOutput(m_out / "part1.rm");
    }
    else
    {
        EXPECT_EQ(run.child.status, 2);
        EXPECT_TRUE(run.lines.empty()) << run.child.out;
        EXPECT_NE(run.child.err.find((program / "Plugins").string()), std::string::npos)
            << run.child.err;
        EXPECT_FALSE(fs::exists(m_out));
    }
}

INSTANTIATE_TEST_SUITE_P(E2e, QConvertProgramFolderTest,
                         testing::Values(ProgramFolderCase{"LaidOutTree", true, false},
                                         ProgramFolderCase{"CopyWithPlugins", false, true},
                                         ProgramFolderCase{"CopyAlone", false, false}),
                         [](const testing::TestParamInfo<ProgramFolderCase>& instance)
                         { return std::string(instance.param.name); });

struct UsageCase
{
    const char* name;
    std::vector<std::string> arguments;
};

class QConvertUsageTest : public QConvertTest, public testing::WithParamInterface<UsageCase>
{
};

TEST_P(QConvertUsageTest, RefusesBeforeConverting)
{
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back(Files()["part1.mp4"].string());
    const QConvertRun run = Run(arguments);
    EXPECT_EQ(run.child.status, 2);
    EXPECT_TRUE(run.lines.empty()) << run.child.out;
    EXPECT_FALSE(run.child.err.empty());
    EXPECT_FALSE(fs::exists(m_out));
}

INSTANTIATE_TEST_SUITE_P(E2e, QConvertUsageTest,
                         testing::Values(UsageCase{"UnknownOption", {"--fast"}},
                                         UsageCase{"SettingWithoutValue", {"--set", "V_Enable"}},
                                         UsageCase{"UnreadableBoolean",
                                                   {"--set", "A_Enable=maybe"}},
                                         UsageCase{"RangeBackwards", {"--from", "3", "--to", "1"}},
                                         UsageCase{"NoSuchEncoder", {"--encoder", "Nothing"}}),
                         [](const testing::TestParamInfo<UsageCase>& instance)
                         { return instance.param.name; });
} // namespace
