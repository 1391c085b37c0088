// What qconvert leaves in the output folder, as a user finds it: a file from which nothing was
// converted fails with a text that says so and leaves nothing.
#include "tests/e2e/QConvertSupport.h"

#include <algorithm>
#include <map>

#ifndef QV_QCONVERT
#error "QV_QCONVERT must name the qconvert tool"
#endif
#ifndef QV_APP_PLUGINS_DIR
#error "QV_APP_PLUGINS_DIR must name the runnable tree's Plugins folder"
#endif

namespace
{
namespace fs = std::filesystem;

constexpr const char* kNothingConverted =
    "Nothing was converted: the file has no picture or sound in the range to convert.";

class QConvertOutputTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const fs::path app(QV_APP_PLUGINS_DIR);
        s_tree = new e2e::PluginsTree({app / "Decoder", app / "Transform", app / "RealMedia"});
        s_media = new qvtest::TempDir("qv-e2e-output-media");
    }
    static void TearDownTestSuite()
    {
        delete s_tree;
        s_tree = nullptr;
        delete s_media;
        s_media = nullptr;
    }

    // The suite's media, each made the first time a test asks for it.
    static fs::path Media(const std::string& name)
    {
        static const std::map<std::string, std::vector<std::string>> recipes = {
            {"clip5.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=5", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=5", "-c:v", "mpeg4", "-c:a", "aac",
              "-shortest"}},
            {"clip2.mkv",
             {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
              "-shortest"}},
            {"pictures5.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=5", "-c:v", "mpeg4"}},
            {"tone5.wav",
             {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=5", "-c:a",
              "pcm_s16le"}},
            {"no_samples.wav",
             {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0", "-c:a", "pcm_s16le"}},
        };
        const fs::path path = s_media->Path() / name;
        if (!fs::exists(path))
        {
            std::vector<std::string> arguments = recipes.at(name);
            arguments.push_back(path.string());
            EXPECT_TRUE(e2e::RunFfmpeg(arguments)) << name;
        }
        return path;
    }

    e2e::QConvertRun Run(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {})
    {
        return e2e::RunQConvert(QV_QCONVERT, s_tree->Path(), m_out, arguments, environment);
    }

    static inline e2e::PluginsTree* s_tree = nullptr;
    static inline qvtest::TempDir* s_media = nullptr;
    qvtest::TempDir m_dir{"qv-e2e-output"};
    fs::path m_out = m_dir / "out";
};

struct RangeCase
{
    const char* name;
    std::vector<std::string> media;
    std::vector<std::string> options;
    std::vector<std::string> results;
    double seconds; // the output's length when one is left, else 0
};

void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class QConvertRangeTest : public QConvertOutputTest, public testing::WithParamInterface<RangeCase>
{
};

TEST_P(QConvertRangeTest, AFileThatGaveNothingFailsAndLeavesNothing)
{
    const RangeCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    for (const std::string& name : c.media)
        arguments.push_back(Media(name).string());
    const e2e::QConvertRun run = Run(arguments);

    ASSERT_EQ(run.Results(), c.results) << run.child.out << run.child.err;
    const bool allDone = std::all_of(c.results.begin(), c.results.end(),
                                     [](const std::string& result) { return result == "done"; });
    EXPECT_EQ(run.child.status, allDone ? 0 : 1);
    for (const e2e::QConvertLine& line : run.lines)
    {
        if (line.result == "failed")
        {
            EXPECT_EQ(line.text, kNothingConverted) << line.file;
        }
    }
    if (c.seconds == 0)
    {
        EXPECT_TRUE(e2e::FilesIn(m_out).empty());
        return;
    }
    const fs::path output = m_out / (fs::path(c.media.front()).stem().string() + ".rm");
    ASSERT_EQ(e2e::FilesIn(m_out), std::vector<fs::path>{output});
    EXPECT_EQ(e2e::DecodeErrors(output), "");
    EXPECT_NEAR(e2e::Probe(output).Duration(), c.seconds, 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, QConvertRangeTest,
    testing::Values(
        RangeCase{"StartPastTheEnd", {"clip5.mp4"}, {"--from", "9"}, {"failed"}, 0},
        RangeCase{"StartJustPastTheEnd", {"clip5.mp4"}, {"--from", "5.5"}, {"failed"}, 0},
        RangeCase{"SoundOnlyPastTheEnd", {"tone5.wav"}, {"--from", "6"}, {"failed"}, 0},
        RangeCase{"PicturesOnlyPastTheEnd", {"pictures5.mp4"}, {"--from", "7"}, {"failed"}, 0},
        RangeCase{"NoSampleAtAll", {"no_samples.wav"}, {}, {"failed"}, 0},
        RangeCase{"TheLastSecond", {"clip5.mp4"}, {"--from", "4"}, {"done"}, 1.0},
        RangeCase{"TheNextFileGoesOn",
                  {"clip5.mp4", "clip2.mkv"},
                  {"--keep-going", "--from", "3"},
                  {"done", "failed"},
                  2.0},
        // A merged output that misses a file is not the output asked for.
        RangeCase{"MergedFileThatGaveNothing",
                  {"clip5.mp4", "clip2.mkv", "tone5.wav"},
                  {"--merge", "--from", "3"},
                  {"done", "failed", "skipped"},
                  0}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });
} // namespace
