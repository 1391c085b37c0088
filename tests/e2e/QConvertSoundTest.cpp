// Sound of every channel count and of low and high rates converted by qconvert through the
// FFmpeg decoder and transform and the RealMedia plug-in, judged as a listener would: the
// output's channel layout, the pitch of the tone and its length.
#include "tests/e2e/QConvertSupport.h"

#include <map>

namespace
{
namespace fs = std::filesystem;

// Must match the frequency written into Tone's sine source. That source spells out 440 rather than
// using this constant.
constexpr double kToneHertz = 440;
// The length of the tone. std::to_string gives "3.000000", which ffmpeg reads as three seconds.
constexpr double kSeconds = 3;

// One case per input layout and rate. Every case is expected to give a "done" file.
struct SoundCase
{
    const char* name;
    const char* layout; // the input's channel layout, the tone on every channel
    int sampleRate;
    const char* container; // "wav" (16-bit PCM) or "mp4" (AAC)
    // Each entry is passed to qconvert as "--set <entry>".
    std::vector<std::string> settings;
    // The channel_layout that ffprobe must report for the output. Only the mono input and the
    // A_Channels=1 case expect mono; every other case, including those that ask for 6 or 8
    // channels, expects stereo.
    const char* outputLayout;
};

// Lets gtest name the case in its messages instead of printing the struct's bytes.
void PrintTo(const SoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertSoundTest : public e2e::QConvertFixture,
                          public testing::WithParamInterface<SoundCase>
{
protected:
    // A steady tone, the same on every channel of the layout.
    fs::path Tone(const SoundCase& c)
    {
        // The file lives in the test's own folder, and its stem "tone" fixes the output name,
        // tone.rm.
        const fs::path path = m_dir / (std::string("tone.") + c.container);
        // For "2.1" this builds "pan=2.1|c0=c0|c1=c0|c2=c0", which copies the mono sine onto each
        // of the three channels.
        std::string pan = std::string("pan=") + c.layout;
        const int channels = LayoutChannels(c.layout);
        for (int channel = 0; channel < channels; ++channel)
            pan += "|c" + std::to_string(channel) + "=c0";
        const std::vector<std::string> codec = std::string(c.container) == "wav"
                                                   ? std::vector<std::string>{"-c:a", "pcm_s16le"}
                                                   : std::vector<std::string>{"-c:a", "aac"};
        std::vector<std::string> arguments = {
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(c.sampleRate) +
                ":duration=" + std::to_string(kSeconds),
            "-af",
            pan};
        arguments.insert(arguments.end(), codec.begin(), codec.end());
        arguments.push_back(path.string());
        // An EXPECT because the helper returns a path. If ffmpeg fails, the channel-count ASSERT
        // in the test stops it.
        EXPECT_TRUE(e2e::RunFfmpeg(arguments));
        return path;
    }

    static int LayoutChannels(const std::string& layout)
    {
        // Channel counts of the layouts named in the cases.
        static const std::map<std::string, int> counts = {{"mono", 1}, {"stereo", 2}, {"2.1", 3},
                                                          {"4.0", 4},  {"5.0", 5},    {"5.1", 6},
                                                          {"6.1", 7},  {"7.1", 8}};
        // at throws for a layout not in the map, so a case with a new layout needs an entry here.
        return counts.at(layout);
    }

};

TEST_P(QConvertSoundTest, TheToneKeepsItsPitchAndLength)
{
    const SoundCase& c = GetParam();
    const fs::path input = Tone(c);
    // Checks the input itself first, so a wrong channel count is blamed on the input rather than
    // on qconvert.
    ASSERT_EQ(e2e::Probe(input).Stream("audio")->at("channels"),
              std::to_string(LayoutChannels(c.layout)));
    std::vector<std::string> arguments;
    for (const std::string& setting : c.settings)
        arguments.insert(arguments.end(), {"--set", setting});
    arguments.push_back(input.string());
    const e2e::QConvertRun run = Run(arguments);
    ASSERT_EQ(run.Results(), std::vector<std::string>{"done"}) << run.child.out << run.child.err;

    const fs::path output = m_out / "tone.rm";
    EXPECT_EQ(e2e::DecodeErrors(output), "");
    const e2e::ProbeResult probe = e2e::Probe(output);
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->at("channel_layout"), c.outputLayout);
    const e2e::Tone tone = e2e::ToneOf(output);
    // A tolerance of one percent of the pitch, 4.4 Hz, around 440.
    EXPECT_NEAR(tone.hertz, kToneHertz, kToneHertz * 0.01);
    EXPECT_NEAR(tone.seconds, kSeconds, 0.1);
    // The container's duration is held to the same 0.1 seconds as the measured length of the tone.
    EXPECT_NEAR(probe.Duration(), kSeconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertSoundTest,
    testing::Values(
        SoundCase{"Mono8kHz", "mono", 8000, "wav", {}, "mono"},
        SoundCase{"Stereo44kHz", "stereo", 44100, "wav", {}, "stereo"},
        SoundCase{"TwoPointOne22kHz", "2.1", 22050, "wav", {}, "stereo"},
        SoundCase{"Quad32kHz", "4.0", 32000, "wav", {}, "stereo"},
        SoundCase{"FiveChannels16kHz", "5.0", 16000, "wav", {}, "stereo"},
        SoundCase{"FivePointOneAac48kHz", "5.1", 48000, "mp4", {}, "stereo"},
        SoundCase{"FivePointOne11kHz", "5.1", 11025, "wav", {}, "stereo"},
        SoundCase{"SixPointOne44kHz", "6.1", 44100, "wav", {}, "stereo"},
        SoundCase{"SevenPointOne8kHz", "7.1", 8000, "wav", {}, "stereo"},
        SoundCase{"FivePointOneAskedForSix", "5.1", 48000, "mp4", {"A_Channels=6"}, "stereo"},
        SoundCase{"StereoAskedForEight",
                  "stereo",
                  22050,
                  "wav",
                  {"A_Channels=8", "A_SampleRate=8000"},
                  "stereo"},
        SoundCase{"SevenPointOneAskedForMono", "7.1", 44100, "wav", {"A_Channels=1"}, "mono"}),
    [](const testing::TestParamInfo<SoundCase>& instance)
    { return std::string(instance.param.name); });
} // namespace
