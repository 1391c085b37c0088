// What qconvert leaves in the output folder, as a user finds it: a file from which nothing was
// converted fails with a text that says so and leaves nothing; a run killed half-way leaves
// nothing that looks like a finished file, and the next run clears what it left.
#include "tests/e2e/QConvertSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kNothingConverted =
    "Nothing was converted: the file has no picture or sound in the range to convert.";

class QConvertOutputTest : public e2e::QConvertFixture
{
protected:
    // The suite's media, each made the first time a test asks for it.
    static fs::path Media(const std::string& name)
    {
        static const Recipes recipes = {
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
            {"long20.mp4",
             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=20", "-c:v", "mpeg4", "-c:a", "aac",
              "-shortest"}},
            {"no_samples.wav",
             {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0", "-c:a", "pcm_s16le"}},
            {"a.mp3",
             {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a",
              "libmp3lame"}},
            {"a.ogg",
             {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a",
              "libvorbis"}},
            {"a.wav",
             {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:a",
              "pcm_s16le"}},
        };
        return SuiteMedia(recipes, name);
    }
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
    [](const testing::TestParamInfo<RangeCase>& instance)
    { return std::string(instance.param.name); });

// A hidden working name of the job's output: "." + name + "." + six letters or digits +
// ".qvpart".
bool IsWorkingNameOf(const fs::path& path, const std::string& output)
{
    const std::string name = path.filename().string();
    const std::string prefix = "." + output + ".";
    return name.size() == prefix.size() + 6 + 7 && name.rfind(prefix, 0) == 0 &&
           name.substr(name.size() - 7) == ".qvpart";
}

// qconvert started in the background, in a process group of its own.
class BackgroundQConvert
{
public:
    BackgroundQConvert(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> args = {e2e::QConvertFixture::Program().string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY,
                                             0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~BackgroundQConvert() { Kill(); }
    BackgroundQConvert(const BackgroundQConvert&) = delete;
    BackgroundQConvert& operator=(const BackgroundQConvert&) = delete;

    bool Started() const { return m_pid > 0; }
    // Waits until it has ended by itself; its exit status, or -1.
    int Wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Whether it has ended by itself.
    bool Ended()
    {
        if (m_pid <= 0)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_pid = -1;
        return true;
    }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// Every entry of the folder, files and folders alike, sorted.
std::vector<fs::path> EntriesIn(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The files in the folder and in the folders directly inside it.
std::vector<fs::path> FilesAtMostOneDown(const fs::path& folder)
{
    std::vector<fs::path> files = e2e::FilesIn(folder);
    for (const fs::path& entry : EntriesIn(folder))
    {
        if (!fs::is_directory(entry))
            continue;
        const std::vector<fs::path> inner = e2e::FilesIn(entry);
        files.insert(files.end(), inner.begin(), inner.end());
    }
    return files;
}

// Waits, by change notices, until a file in the folder (or in a folder inside it) has grown
// past the size; false when the time limit passes or the watched process ends first.
bool WaitForGrowth(const fs::path& folder, uintmax_t size, BackgroundQConvert& process)
{
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0 || ::inotify_add_watch(notify, folder.c_str(), IN_CREATE | IN_MODIFY) < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool grown = false;
    std::vector<fs::path> watched;
    while (!grown && std::chrono::steady_clock::now() < deadline && !process.Ended())
    {
        for (const fs::path& entry : EntriesIn(folder))
        {
            if (fs::is_directory(entry) &&
                std::find(watched.begin(), watched.end(), entry) == watched.end() &&
                ::inotify_add_watch(notify, entry.c_str(), IN_CREATE | IN_MODIFY) >= 0)
                watched.push_back(entry);
        }
        for (const fs::path& file : FilesAtMostOneDown(folder))
        {
            std::error_code error;
            if (fs::file_size(file, error) > size)
                grown = true;
        }
        pollfd event{notify, POLLIN, 0};
        if (!grown && ::poll(&event, 1, 1000) > 0)
        {
            char buffer[4096];
            while (::read(notify, buffer, sizeof buffer) > 0)
            {
            }
        }
    }
    ::close(notify);
    return grown;
}

// A run killed while it writes leaves its file in a hidden working folder only, never under the
// output's name with a header that claims a whole length; the next run removes it.
TEST_F(QConvertOutputTest, AKilledRunLeavesNoFinishedLookingFileAndTheNextRunClearsIt)
{
    fs::create_directories(m_out);
    const fs::path input = Media("long20.mp4");
    {
        BackgroundQConvert run(
            {"--plugins", PluginsPath().string(), "--out", m_out.string(), input.string()});
        ASSERT_TRUE(run.Started());
        // Wherever the file is written, it is the one growing file there.
        ASSERT_TRUE(WaitForGrowth(m_out, 64 * 1024, run)) << "the run never wrote its file";
        run.Kill();
    }
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());
    const std::vector<fs::path> left = EntriesIn(m_out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::is_directory(left[0]));
    EXPECT_TRUE(IsWorkingNameOf(left[0], "long20.rm")) << left[0];
    EXPECT_FALSE(fs::exists(m_out / "long20.rm"));

    const e2e::QConvertRun next = Run({Media("clip2.mkv").string()});
    ASSERT_EQ(next.Results(), std::vector<std::string>{"done"}) << next.child.err;
    EXPECT_EQ(EntriesIn(m_out), std::vector<fs::path>{m_out / "clip2.rm"});
    EXPECT_EQ(e2e::DecodeErrors(m_out / "clip2.rm"), "");
}
} // namespace

namespace
{
// Converting a file again and failing (a range past its end) leaves the earlier output as it
// was, and nothing beside it.
TEST_F(QConvertOutputTest, AFailedRerunLeavesTheEarlierOutputAsItWas)
{
    const fs::path input = Media("clip5.mp4");
    const fs::path output = m_out / "clip5.rm";
    ASSERT_EQ(Run({input.string()}).Results(), std::vector<std::string>{"done"});
    const std::string earlier = qvtest::ReadBytes(output);
    ASSERT_FALSE(earlier.empty());

    const e2e::QConvertRun again = Run({"--from", "9", input.string()});
    ASSERT_EQ(again.Results(), std::vector<std::string>{"failed"}) << again.child.err;
    EXPECT_EQ(again.lines[0].text, kNothingConverted);
    EXPECT_TRUE(qvtest::ReadBytes(output) == earlier) << "the earlier output changed";
    EXPECT_EQ(EntriesIn(m_out), std::vector<fs::path>{output});
}

// Sources of one name in one call each give an output of their own, numbered, under
// overwrite as without it.
TEST_F(QConvertOutputTest, TheOutputsOfOneCallNeverReplaceEachOther)
{
    for (const char* overwrite : {"1", "0"})
    {
        fs::remove_all(m_out);
        const e2e::QConvertRun run =
            Run({"--set", std::string("G_Overwrite=") + overwrite, Media("a.mp3").string(),
                 Media("a.ogg").string(), Media("a.wav").string()});
        ASSERT_EQ(run.Results(), std::vector<std::string>(3, "done")) << run.child.err;
        const std::vector<fs::path> outputs = {m_out / "a.rm", m_out / "a[1].rm",
                                               m_out / "a[2].rm"};
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            EXPECT_EQ(run.lines[i].text, outputs[i].string()) << overwrite;
            EXPECT_EQ(e2e::DecodeErrors(outputs[i]), "") << outputs[i];
            EXPECT_NEAR(e2e::Probe(outputs[i]).Duration(), double(i + 1), 0.15) << outputs[i];
        }
        EXPECT_EQ(EntriesIn(m_out), outputs) << overwrite;
    }
}

// With --keep-going a failed file starts a new run of the same call: a later source of the
// same name still does not replace what the earlier run wrote.
TEST_F(QConvertOutputTest, AFailedFileBetweenSourcesOfOneNameReplacesNothing)
{
    const e2e::QConvertRun run = Run({"--keep-going", Media("a.mp3").string(),
                                      Media("no_samples.wav").string(), Media("a.ogg").string()});
    ASSERT_EQ(run.Results(), (std::vector<std::string>{"done", "failed", "done"})) << run.child.err;
    const std::vector<fs::path> outputs = {m_out / "a.rm", m_out / "a[1].rm"};
    EXPECT_EQ(EntriesIn(m_out), outputs);
    EXPECT_NEAR(e2e::Probe(outputs[0]).Duration(), 1.0, 0.15);
    EXPECT_NEAR(e2e::Probe(outputs[1]).Duration(), 2.0, 0.15);
}

// Files of the user's that only look like working files stay, whatever they hold.
TEST_F(QConvertOutputTest, AConversionLeavesFilesThatOnlyLookLikeWorkingFilesAlone)
{
    fs::create_directories(m_out);
    const std::map<std::string, std::string> own = {
        {".notes.abc123.qvpart", "the user's notes\n"},
        {".x.ABCDEF.qvpart", ".RMF and more of the user's\n"}};
    for (const auto& [name, bytes] : own)
        qvtest::WriteBytes(m_out / name, bytes);

    const e2e::QConvertRun run = Run({Media("clip2.mkv").string()});
    ASSERT_EQ(run.Results(), std::vector<std::string>{"done"}) << run.child.err;
    for (const auto& [name, bytes] : own)
        EXPECT_EQ(qvtest::ReadBytes(m_out / name), bytes) << name;
}

// Two runs without overwrite write into one folder at once, from sources of one name: the run
// that finishes second does not take the name the first has just given its output, so both
// outputs are there.
TEST_F(QConvertOutputTest, TwoRunsWithoutOverwriteAtOnceKeepBothOutputs)
{
    fs::create_directories(m_out);
    const fs::path longer = Media("long20.mp4");
    const fs::path shorter = m_dir / "other" / "long20.mkv";
    fs::create_directories(shorter.parent_path());
    fs::copy_file(Media("clip2.mkv"), shorter);

    BackgroundQConvert first({"--plugins", PluginsPath().string(), "--out", m_out.string(),
                              "--set", "G_Overwrite=0", longer.string()});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForGrowth(m_out, 64 * 1024, first)) << "the first run never wrote its file";
    const e2e::QConvertRun second = Run({"--set", "G_Overwrite=0", shorter.string()});
    ASSERT_EQ(second.Results(), std::vector<std::string>{"done"}) << second.child.err;
    EXPECT_EQ(first.Wait(), 0);

    const std::vector<fs::path> outputs = {m_out / "long20.rm", m_out / "long20[1].rm"};
    ASSERT_EQ(EntriesIn(m_out), outputs);
    std::vector<double> lengths;
    for (const fs::path& output : outputs)
    {
        EXPECT_EQ(e2e::DecodeErrors(output), "") << output;
        lengths.push_back(e2e::Probe(output).Duration());
    }
    std::sort(lengths.begin(), lengths.end());
    EXPECT_NEAR(lengths[0], 2.0, 0.15);
    EXPECT_NEAR(lengths[1], 20.0, 0.15);
}
} // namespace
