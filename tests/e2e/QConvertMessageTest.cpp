// What qconvert says when a file cannot be converted because of its sound or picture, or of a
// setting out of range: the cause, not a catch-all, and nothing left in the output folder.
#include "tests/e2e/QConvertSupport.h"

namespace
{
namespace fs = std::filesystem;

// One failing conversion: the input that Media builds, the settings passed to qconvert, and the
// exact message its one result line must carry.
struct MessageCase
{
    const char* name;
    const char* media;
    std::vector<std::string> settings;
    const char* text;
};

// Lets the test output name a case by its label rather than by its bytes.
void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertMessageTest : public e2e::QConvertFixture,
                            public testing::WithParamInterface<MessageCase>
{
protected:
    // Writes the named input into m_dir on every call, with no caching. An unknown name records a
    // failure but still returns a path, where no file exists.
    fs::path Media(const std::string& name)
    {
        const fs::path path = m_dir / name;
        // The clip is valid, so it fails only through an out-of-range setting. The 400000 Hz
        // inputs lie above the 384000 Hz limit quoted in the expected text.
        if (name == "clip.mp4")
            EXPECT_TRUE(e2e::RunFfmpeg(
                {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a",
                 "aac", "-shortest", path.string()}));
        else if (name == "rate_400k.wav")
            EXPECT_TRUE(e2e::RunFfmpeg({"-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=400000:duration=0.5",
                                        "-c:a", "pcm_s16le", path.string()}));
        else if (name == "picture_and_400k.mkv")
            EXPECT_TRUE(e2e::RunFfmpeg(
                {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=400000:duration=1", "-c:v", "mpeg4", "-c:a",
                 "pcm_s16le", "-shortest", path.string()}));
        else if (name == "channels_64.wav")
            qvtest::WriteBytes(path, qvtest::PlainWav(64, 8000, 4000));
        else
            ADD_FAILURE() << "no recipe for " << name;
        return path;
    }

};

TEST_P(QConvertMessageTest, TheFileFailsWithItsCause)
{
    const MessageCase& c = GetParam();
    std::vector<std::string> arguments;
    // Each setting becomes its own "--set" pair ahead of the file: {"A_Channels=1000"} gives
    // "--set", "A_Channels=1000", then the path.
    for (const std::string& setting : c.settings)
        arguments.insert(arguments.end(), {"--set", setting});
    arguments.push_back(Media(c.media).string());
    const e2e::QConvertRun run = Run(arguments);

    // A failed file makes qconvert exit with 1. Exactly one result line is expected, so a second
    // message or a partial success fails the case.
    EXPECT_EQ(run.child.status, 1) << run.child.err;
    ASSERT_EQ(run.lines.size(), 1u) << run.child.out;
    EXPECT_EQ(run.lines[0].result, "failed");
    EXPECT_EQ(run.lines[0].text, c.text);
    // A failure must not leave a partial output behind in m_out.
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
}

// The name generator returns each case's name, so each name must be unique and made only of
// letters and digits to be a valid test name.
INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertMessageTest,
    testing::Values(
        MessageCase{"SampleRateAboveTheHighest",
                    "rate_400k.wav",
                    {},
                    "The sound's sample rate of 400000 Hz is above 384000 Hz, the highest that "
                    "can be converted."},
        // The picture alone is not converted: the file would count as done without its sound.
        MessageCase{"PictureWithSoundAboveTheHighestRate",
                    "picture_and_400k.mkv",
                    {},
                    "The sound's sample rate of 400000 Hz is above 384000 Hz, the highest that "
                    "can be converted."},
        MessageCase{"SixtyFourChannels",
                    "channels_64.wav",
                    {},
                    "The sound's 64 channels have no known layout, so they cannot be mixed down "
                    "to the 8 that can be converted."},
        MessageCase{"FrameWidth100000",
                    "clip.mp4",
                    {"V_FrameSize_Width=100000"},
                    "The frame width 100000 is more than the widest picture that can be "
                    "converted, 16384. Please check your output settings."},
        MessageCase{"NegativeSampleRate",
                    "clip.mp4",
                    {"A_SampleRate=-8000"},
                    "The sample rate -8000 Hz is no rate. Please check your output settings."},
        MessageCase{"ThousandChannels",
                    "clip.mp4",
                    {"A_Channels=1000"},
                    "The channel count 1000 is more than the most channels that can be "
                    "converted, 8. Please check your output settings."}),
    [](const testing::TestParamInfo<MessageCase>& instance)
    { return std::string(instance.param.name); });
} // namespace
