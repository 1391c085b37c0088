// Files nobody here made, converted with qconvert as a user does: names that are not UTF-8,
// formats known only by their extension, merges and ranges where a stream is missing or
// empty, unusual sample rates and damaged streams.
#include "tests/e2e/QConvertSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

namespace
{
namespace fs = std::filesystem;

class QConvertInputTest : public e2e::QConvertFixture
{
protected:
    // The suite's media, each made the first time a test asks for it.
    static fs::path Media(const std::string& name)
    {
        static const Recipes recipes = {
            {"pictures2.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-c:v", "mpeg4"}},
            {"short_sound.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a", "aac"}},
            {"clip2.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
              "-shortest"}},
        };
        return SuiteMedia(recipes, name);
    }
};

// A Linux file name is bytes: one that is not UTF-8 opens, and its output keeps those bytes.
TEST_F(QConvertInputTest, ANameThatIsNotUtf8ConvertsUnderTheSameBytes)
{
    const std::string stem = "bad\xff\xfename \xc3";
    const fs::path source = m_dir / (stem + ".mp4");
    fs::copy_file(Media("clip2.mp4"), source);

    const e2e::QConvertRun run = Run({source.string()});

    ASSERT_EQ(run.Results(), std::vector<std::string>{"done"}) << run.child.out << run.child.err;
    const fs::path output = m_out / (stem + ".rm");
    ASSERT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{output});
    EXPECT_EQ(e2e::DecodeErrors(output), "");
    EXPECT_NEAR(e2e::Probe(output).Duration(), 2.0, 0.15);
}

// A range in which one stream of the file has nothing converts nothing of the file: the file
// fails as a range past its end does, and leaves no output.
TEST_F(QConvertInputTest, AStreamWithNothingInTheRangeFailsTheFile)
{
    const struct
    {
        const char* name;
        const char* media;
        std::vector<std::string> options;
        size_t files;
        std::vector<std::string> results;
    } cases[] = {
        // The last picture starts 40 ms before the end; a little sound is left after it.
        {"PicturesAlone", "clip2.mp4", {"--from", "1.99"}, 1, {"failed"}},
        {"PicturesMerged", "clip2.mp4", {"--merge", "--from", "1.99"}, 2, {"failed", "skipped"}},
        // The sound ends after one second, the pictures go on.
        {"SoundAlone", "short_sound.mp4", {"--from", "1.5"}, 1, {"failed"}},
        {"SoundMerged", "short_sound.mp4", {"--merge", "--from", "1.5"}, 2, {"failed", "skipped"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.options;
        for (size_t i = 0; i < c.files; ++i)
        {
            const fs::path copy = m_dir / (std::string(c.name) + std::to_string(i) + ".mp4");
            fs::copy_file(Media(c.media), copy);
            arguments.push_back(copy.string());
        }
        const e2e::QConvertRun run = Run(arguments);
        EXPECT_EQ(run.Results(), c.results) << run.child.out << run.child.err;
        EXPECT_EQ(run.lines.front().text,
                  "Nothing was converted: the file has no picture or sound in the range to "
                  "convert.");
        EXPECT_TRUE(e2e::FilesIn(m_out).empty());
    }
}

// Sound at a rate the codec does not take is resampled, however slow and however short: the
// output has sound lasting, within one coded frame, as long as the input's.
TEST_F(QConvertInputTest, SoundAtAnyRateAndLengthConverts)
{
    const struct
    {
        int rate;
        int samples;
    } cases[] = {{1234, 3 * 1234}, {999, 3 * 999}, {1234, 12}, {8000, 12}, {22050, 12}};
    // An AC-3 frame holds 1536 samples at 32 kHz, the slowest rate it is written at.
    constexpr double kFrameSeconds = 1536.0 / 32000;
    for (const auto& c : cases)
    {
        const std::string name = std::to_string(c.rate) + "_" + std::to_string(c.samples);
        SCOPED_TRACE(name);
        const fs::path source = m_dir / (name + ".wav");
        ASSERT_TRUE(e2e::RunFfmpeg({"-f", "lavfi", "-i",
                                    "sine=frequency=100:sample_rate=" + std::to_string(c.rate),
                                    "-af", "atrim=end_sample=" + std::to_string(c.samples), "-c:a",
                                    "pcm_s16le", source.string()}));
        const e2e::QConvertRun run = Run({source.string()});
        ASSERT_EQ(run.Results(), std::vector<std::string>{"done"})
            << run.child.out << run.child.err;
        const fs::path output = m_out / (name + ".rm");
        EXPECT_EQ(e2e::DecodeErrors(output), "");
        const e2e::ProbeResult probe = e2e::Probe(output);
        ASSERT_NE(probe.Stream("audio"), nullptr);
        const double seconds = double(c.samples) / c.rate;
        EXPECT_GT(std::stod(probe.Stream("audio")->at("duration")), 0);
        EXPECT_NEAR(std::stod(probe.Stream("audio")->at("duration")), seconds, kFrameSeconds);
    }
}

// --help says what Overwrite does when it is not set, and a run does what it says: a second
// conversion of a file replaces the first one's output, and with G_Overwrite=0 takes the next
// numbered name the help gives.
TEST_F(QConvertInputTest, TheHelpTellsTheOverwriteDefaultThatRunsKeep)
{
    const e2e::ChildResult help = e2e::RunChild({Program().string(), "--help"});
    ASSERT_EQ(help.status, 0);
    const std::string text = help.out + help.err;
    EXPECT_NE(text.find("G_Overwrite=1: an output whose name is taken\n"
                        "                  replaces the file there"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("G_Overwrite=0 writes clip[1].rm"), std::string::npos) << text;

    const fs::path source = m_dir / "clip.mp4";
    fs::copy_file(Media("clip2.mp4"), source);
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(Run({source.string()}).Results(), std::vector<std::string>{"done"});
    EXPECT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{m_out / "clip.rm"});
    ASSERT_EQ(Run({"--set", "G_Overwrite=0", source.string()}).Results(),
              std::vector<std::string>{"done"});
    EXPECT_EQ(e2e::FilesIn(m_out),
              (std::vector<fs::path>{m_out / "clip.rm", m_out / "clip[1].rm"}));
}

// The CRC of an Ogg page: polynomial 0x04C11DB7, not reflected, starting at 0, over the page
// with its CRC field zero.
uint32_t OggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page)
    {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Damages the Vorbis pages of an Ogg file after its three header packets: every damageEvery-th
// page gets a quarter of its packet bytes inverted (0: none), and every backEvery-th page a
// granule position backSeconds earlier, so the stamps of its packets jump back. Each page gets
// its CRC again, so the demuxer reads it.
std::string DamageVorbisPages(std::string ogg, int damageEvery, int backEvery, double backSeconds,
                              int sampleRate)
{
    struct Page
    {
        size_t at;
        size_t header;
        size_t body;
    };
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0;)
    {
        const size_t segments = static_cast<unsigned char>(ogg[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(ogg[at + 27 + i]);
        pages.push_back({at, 27 + segments, body});
        at += 27 + segments + body;
    }
    uint32_t vorbisSerial = 0;
    bool found = false;
    for (const Page& page : pages)
    {
        if (ogg.compare(page.at + page.header, 7, "\x01vorbis") == 0)
        {
            std::memcpy(&vorbisSerial, ogg.data() + page.at + 14, 4);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    int index = 0;
    for (const Page& page : pages)
    {
        uint32_t serial = 0;
        std::memcpy(&serial, ogg.data() + page.at + 14, 4);
        if (serial != vorbisSerial || index++ < 3)
            continue;
        if (damageEvery > 0 && index % damageEvery == 0)
        {
            for (size_t i = 0; i < page.body; i += 4)
                ogg[page.at + page.header + i] = char(~ogg[page.at + page.header + i]);
        }
        int64_t granule = 0;
        std::memcpy(&granule, ogg.data() + page.at + 6, 8);
        if (backEvery > 0 && index % backEvery == 1 && granule > 0)
        {
            granule = std::max<int64_t>(0, granule - int64_t(backSeconds * sampleRate));
            std::memcpy(ogg.data() + page.at + 6, &granule, 8);
        }
        std::memset(ogg.data() + page.at + 22, 0, 4);
        const uint32_t crc = OggCrc(ogg.substr(page.at, page.header + page.body));
        std::memcpy(ogg.data() + page.at + 22, &crc, 4);
    }
    return ogg;
}

// A damaged Ogg: Vorbis packets that fail to decode and stamps that jump back. The sound
// keeps to its stamps where they go forward, a jump back never lengthens the output, and the
// output lasts, within a frame, as long as the pictures that decode.
TEST_F(QConvertInputTest, ADamagedOggLastsAsLongAsWhatDecodes)
{
    const fs::path clean = m_dir / "clean.ogg";
    ASSERT_TRUE(
        e2e::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=8.3", "-f",
                        "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=8.3", "-c:v",
                        "libtheora", "-c:a", "libvorbis", "-shortest", clean.string()}));
    const e2e::ProbeResult cleanProbe = e2e::Probe(clean);
    ASSERT_NE(cleanProbe.Stream("video"), nullptr);
    const double pictures = std::stod(cleanProbe.Stream("video")->at("duration"));
    constexpr double kFrame = 0.05; // a picture at 25 a second, or an AC-3 frame

    const struct
    {
        const char* name;
        int damageEvery;
        int backEvery;
        double backSeconds;
    } cases[] = {
        {"StampsBack", 0, 3, 2.0},
        {"StampsOftenBack", 0, 2, 1.0},
        {"DamagedAndBack", 3, 2, 1.0},
        {"DamagedAndFarBack", 3, 2, 6.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path damaged = m_dir / (std::string(c.name) + ".ogg");
        std::ofstream(damaged, std::ios::binary) << DamageVorbisPages(
            qvtest::ReadBytes(clean), c.damageEvery, c.backEvery, c.backSeconds, 44100);
        const e2e::QConvertRun run = Run({damaged.string()});
        ASSERT_EQ(run.Results(), std::vector<std::string>{"done"})
            << run.child.out << run.child.err;
        const fs::path output = m_out / (std::string(c.name) + ".rm");
        EXPECT_EQ(e2e::DecodeErrors(output), "");
        const e2e::ProbeResult probe = e2e::Probe(output);
        EXPECT_NEAR(probe.Duration(), pictures, kFrame);
        ASSERT_NE(probe.Stream("audio"), nullptr);
        EXPECT_LE(std::stod(probe.Stream("audio")->at("duration")), pictures + kFrame);
    }
}

// The loudness (root mean square of 16-bit samples) of each tenth of a second of a file's
// sound, mixed to one channel.
std::vector<double> LoudnessPerTenth(const fs::path& path)
{
    const e2e::ChildResult decoded =
        e2e::RunChild({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-vn", "-ac", "1",
                       "-ar", "8000", "-f", "s16le", "-"});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    std::vector<double> tenths;
    constexpr size_t kTenth = 800;
    const size_t samples = decoded.out.size() / 2;
    for (size_t first = 0; first + kTenth <= samples; first += kTenth)
    {
        double sum = 0;
        for (size_t i = first; i < first + kTenth; ++i)
        {
            int16_t value = 0;
            std::memcpy(&value, decoded.out.data() + 2 * i, 2);
            sum += double(value) * value;
        }
        tenths.push_back(std::sqrt(sum / kTenth));
    }
    return tenths;
}

struct MergeCase
{
    const char* name;
    std::vector<std::string> media;
    // Per file: whether its part of the output holds the tone; all false: no sound stream.
    std::vector<bool> tone;
};

void PrintTo(const MergeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertMergeSoundTest : public QConvertInputTest,
                               public testing::WithParamInterface<MergeCase>
{
};

// A merged output has sound when any of its files has: a file without sound gets silence for
// its length wherever it stands in the run, and the others' sound stays where it belongs.
TEST_P(QConvertMergeSoundTest, EveryFileKeepsItsPlace)
{
    const MergeCase& c = GetParam();
    std::vector<std::string> arguments = {"--merge"};
    for (size_t i = 0; i < c.media.size(); ++i)
    {
        // Each file once, under a name of its own.
        const fs::path copy = m_dir / (std::to_string(i) + "-" + c.media[i]);
        fs::copy_file(Media(c.media[i]), copy);
        arguments.push_back(copy.string());
    }
    const e2e::QConvertRun run = Run(arguments);

    ASSERT_EQ(run.Results(), std::vector<std::string>(c.media.size(), "done"))
        << run.child.out << run.child.err;
    const fs::path output = m_out / ("0-" + fs::path(c.media.front()).stem().string() + ".rm");
    ASSERT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{output});
    EXPECT_EQ(e2e::DecodeErrors(output), "");
    const e2e::ProbeResult probe = e2e::Probe(output);
    const double seconds = 2.0 * double(c.media.size());
    EXPECT_NEAR(probe.Duration(), seconds, 0.15);
    const bool anyTone = std::find(c.tone.begin(), c.tone.end(), true) != c.tone.end();
    ASSERT_EQ(probe.Count("audio"), anyTone ? 1 : 0);
    if (!anyTone)
        return;

    const std::vector<double> loudness = LoudnessPerTenth(output);
    ASSERT_GE(loudness.size(), size_t(seconds * 10) - 1);
    for (size_t file = 0; file < c.tone.size(); ++file)
    {
        // The tenths well inside the file's two seconds, away from the coding's edges.
        for (size_t tenth = file * 20 + 3; tenth < file * 20 + 17; ++tenth)
        {
            if (c.tone[file])
                EXPECT_GT(loudness[tenth], 1000) << "file " << file << " tenth " << tenth;
            else
                EXPECT_LT(loudness[tenth], 100) << "file " << file << " tenth " << tenth;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertMergeSoundTest,
    testing::Values(
        MergeCase{"SilentFirst", {"pictures2.mp4", "clip2.mp4", "clip2.mp4"}, {false, true, true}},
        MergeCase{"SilentMiddle", {"clip2.mp4", "pictures2.mp4", "clip2.mp4"}, {true, false, true}},
        MergeCase{"SilentFirstTwo",
                  {"pictures2.mp4", "pictures2.mp4", "clip2.mp4"},
                  {false, false, true}},
        MergeCase{"NoneHasSound", {"pictures2.mp4", "pictures2.mp4"}, {false, false}}),
    [](const testing::TestParamInfo<MergeCase>& instance)
    { return std::string(instance.param.name); });

// A four-channel ProTracker module of one pattern: a looped square wave played from the first
// row, at 3 ticks a row instead of 6. At the format's 125 beats a minute a tick lasts
// 2.5 / 125 s, so the pattern's 64 rows last 64 * 3 * 0.02 = 3.84 s.
constexpr double kModuleSeconds = 64 * 3 * 2.5 / 125;

void WriteModule(const fs::path& path)
{
    std::string bytes(20, '\0');
    bytes.replace(0, 4, "tone");
    constexpr int kSampleWords = 64;
    for (int sample = 0; sample < 31; ++sample)
    {
        std::string header(30, '\0');
        if (sample == 0)
        {
            header.replace(0, 6, "square");
            header[22] = char(kSampleWords >> 8); // length in words, big-endian
            header[23] = char(kSampleWords & 0xFF);
            header[25] = 64;                 // volume
            header[29] = char(kSampleWords); // loop of the whole sample
        }
        else
        {
            header[29] = 1; // a one-word loop marks "no loop"
        }
        bytes += header;
    }
    bytes += char(1);   // one position in the song
    bytes += char(127); // restart byte
    bytes += std::string(128, '\0');
    bytes += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    constexpr int kPeriod = 428; // C-3
    pattern[0] = char((1 & 0xF0) | (kPeriod >> 8));
    pattern[1] = char(kPeriod & 0xFF);
    pattern[2] = char(((1 & 0x0F) << 4) | 0xF); // sample 1, effect F: set speed
    pattern[3] = 3;
    bytes += pattern;
    for (int i = 0; i < kSampleWords * 2; ++i)
        bytes += char(i % 32 < 16 ? 100 : -100);
    std::ofstream(path, std::ios::binary) << bytes;
}

struct ExtensionCase
{
    const char* extension;
    // ffmpeg's arguments that write the sample; empty for a tracker module.
    std::vector<std::string> recipe;
    double seconds;
};

void PrintTo(const ExtensionCase& c, std::ostream* out)
{
    *out << c.extension;
}

class QConvertExtensionTest : public QConvertInputTest,
                              public testing::WithParamInterface<ExtensionCase>
{
};

// A format this FFmpeg reads is taken by its extension and converts whole.
TEST_P(QConvertExtensionTest, ConvertsWithItsLength)
{
    const ExtensionCase& c = GetParam();
    const fs::path source = m_dir / (std::string("sample.") + c.extension);
    if (c.recipe.empty())
        WriteModule(source);
    else
    {
        std::vector<std::string> arguments = c.recipe;
        arguments.push_back(source.string());
        ASSERT_TRUE(e2e::RunFfmpeg(arguments));
    }

    const e2e::QConvertRun run = Run({source.string()});

    ASSERT_EQ(run.Results(), std::vector<std::string>{"done"}) << run.child.out << run.child.err;
    const fs::path output = m_out / "sample.rm";
    ASSERT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{output});
    EXPECT_EQ(e2e::DecodeErrors(output), "");
    EXPECT_NEAR(e2e::Probe(output).Duration(), c.seconds, 0.15);
}

std::vector<std::string> Pictures(double seconds, std::vector<std::string> encoding)
{
    std::vector<std::string> arguments = {
        "-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=" + std::to_string(seconds)};
    arguments.insert(arguments.end(), encoding.begin(), encoding.end());
    return arguments;
}

std::vector<std::string> Tone(double seconds, int rate, std::vector<std::string> encoding)
{
    std::vector<std::string> arguments = {"-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                              ":duration=" + std::to_string(seconds)};
    arguments.insert(arguments.end(), encoding.begin(), encoding.end());
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertExtensionTest,
    testing::Values(
        ExtensionCase{"wv", Tone(2, 44100, {"-c:a", "wavpack", "-f", "wv"}), 2.0},
        ExtensionCase{"mpv", Pictures(2, {"-c:v", "mpeg2video", "-f", "mpeg2video"}), 2.0},
        ExtensionCase{"m1v", Pictures(2, {"-c:v", "mpeg1video", "-f", "mpeg1video"}), 2.0},
        ExtensionCase{"m2v", Pictures(2, {"-c:v", "mpeg2video", "-f", "mpeg2video"}), 2.0},
        ExtensionCase{"gif", Pictures(2, {"-r", "10", "-c:v", "gif", "-f", "gif"}), 2.0},
        ExtensionCase{"voc", Tone(2, 22050, {"-c:a", "pcm_u8", "-f", "voc"}), 2.0},
        ExtensionCase{"au", Tone(2, 22050, {"-c:a", "pcm_s16be", "-f", "au"}), 2.0},
        ExtensionCase{"snd", Tone(2, 22050, {"-c:a", "pcm_s16be", "-f", "au"}), 2.0},
        ExtensionCase{"w64", Tone(2, 44100, {"-c:a", "pcm_s16le", "-f", "w64"}), 2.0},
        ExtensionCase{"caf", Tone(2, 44100, {"-c:a", "pcm_s16le", "-f", "caf"}), 2.0},
        ExtensionCase{"tta", Tone(2, 44100, {"-c:a", "tta", "-f", "tta"}), 2.0},
        ExtensionCase{"eac3", Tone(2, 48000, {"-c:a", "eac3", "-f", "eac3"}), 2.0},
        ExtensionCase{"dts", Tone(2, 48000, {"-strict", "-2", "-c:a", "dca", "-f", "dts"}), 2.0},
        ExtensionCase{"m4b", Tone(2, 44100, {"-c:a", "aac", "-f", "ipod"}), 2.0},
        ExtensionCase{"ivf", Pictures(2, {"-c:v", "libvpx", "-f", "ivf"}), 2.0},
        ExtensionCase{"h264", Pictures(2, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"}),
                      2.0},
        ExtensionCase{"265", Pictures(2, {"-c:v", "libx265", "-f", "hevc"}), 2.0},
        // FFmpeg writes no tracker module; one module under each name is read by its content.
        ExtensionCase{"mod", {}, kModuleSeconds}, ExtensionCase{"it", {}, kModuleSeconds},
        ExtensionCase{"xm", {}, kModuleSeconds}, ExtensionCase{"s3m", {}, kModuleSeconds}),
    [](const testing::TestParamInfo<ExtensionCase>& instance)
    { return std::string(instance.param.extension); });
} // namespace
