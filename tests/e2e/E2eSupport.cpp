/*
 * Helpers for end-to-end tests that run ffmpeg and ffprobe as child processes and turn their
 * output into values a test can check: stream and format fields, decode errors, the pitch of a
 * tone and the mean luma of each frame. Every helper goes through RunChild. RunChild builds the
 * child's environment from the test's own, with the given entries replacing those of the same
 * name. It starts the child in its own process group with standard input from /dev/null, then
 * reads both output pipes until they close or the time limit passes.
 */
#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace e2e
{
namespace
{
class Pipe
{
public:
    Pipe()
    {
        // O_CLOEXEC keeps these ends out of the child; the duplicates made onto descriptors 1 and
        // 2 in RunChild are the only copies it inherits. On failure both ends become -1, so Ok()
        // need test only one.
        if (::pipe2(m_fds.data(), O_CLOEXEC) != 0)
            m_fds = {-1, -1};
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Ok() const { return m_fds[0] >= 0; }
    int Read() const { return m_fds[0]; }
    int Write() const { return m_fds[1]; }
    void CloseRead() { Close(m_fds[0]); }
    void CloseWrite() { Close(m_fds[1]); }

private:
    // Setting the descriptor to -1 makes a second close harmless, as when the destructor runs
    // after CloseWrite.
    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    std::array<int, 2> m_fds;
};

// An extra entry replaces a parent entry with the same text before the first '='. For example,
// with LANG=C in the environment and LANG=en in extra, only LANG=en reaches the child, after all
// kept parent entries.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& add : extra)
            replaced = replaced || add.substr(0, add.find('=')) == name;
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// The pointers point into the strings' own buffers, so texts must outlive them and stay unchanged;
// the trailing null ends the array as the spawn functions need.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// ffprobe's "flat" value: a number, or a quoted text with backslash escapes.
std::string FlatValue(const std::string& raw)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return raw;
    std::string value;
    for (size_t i = 1; i + 1 < raw.size(); ++i)
    {
        // A backslash is dropped and the next character kept as it is, so "a\"b" becomes a"b. A
        // backslash right before the closing quote stays as text.
        if (raw[i] == '\\' && i + 2 < raw.size())
            ++i;
        value += raw[i];
    }
    return value;
}
} // namespace

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, std::chrono::seconds limit)
{
    ChildResult result;
    Pipe out;
    Pipe err;
    // This is checked before args[0] is used below.
    if (argv.empty() || !out.Ok() || !err.Ok())
    {
        result.err = "cannot start a child process";
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.Write(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that a child that hangs is killed with whatever it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which kill(-pid, ...) targets on a timeout.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(env);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes,
                                     argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write ends must be closed, or read would never see end-of-file and the loop
    // would run to the deadline.
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0)
    {
        // posix_spawnp returns its error number instead of setting errno, hence strerror(spawned).
        result.err = "cannot run " + args[0] + ": " + std::strerror(spawned);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<pollfd, 2> fds = {pollfd{out.Read(), POLLIN, 0}, pollfd{err.Read(), POLLIN, 0}};
    std::array<std::string*, 2> sinks = {&result.out, &result.err};
    // Counts the pipes not yet at end-of-file; the loop ends when both have closed.
    int open = 2;
    while (open > 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On timeout the whole group is killed and what was read so far is kept; waitpid below
        // then reaps the killed child, whose signal lands in result.signal.
        if (left.count() <= 0)
        {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        // The wait is bounded by the time left; after an interrupted poll the time left is
        // computed again.
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i)
        {
            // POLLHUP and POLLERR count too, so a closed pipe is read once more, returns 0 and is
            // retired. Poll skips the entries whose fd is negative.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
            {
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

bool RunFfmpeg(const std::vector<std::string>& arguments)
{
    // -nostdin and -v error keep ffmpeg off the terminal and limit stderr to errors, which the
    // failure message shows; -y overwrites existing outputs.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ChildResult result = RunChild(argv);
    // ADD_FAILURE marks the test failed but lets it go on, so callers decide from the returned
    // value whether to stop.
    if (result.status != 0)
        ADD_FAILURE() << "ffmpeg failed: " << result.err;
    return result.status == 0;
}

// Returns the first stream whose codec_type matches, such as "audio", or null; the pointer is
// valid while this ProbeResult is unchanged.
const std::map<std::string, std::string>* ProbeResult::Stream(const std::string& type) const
{
    for (const auto& stream : streams)
    {
        const auto found = stream.find("codec_type");
        if (found != stream.end() && found->second == type)
            return &stream;
    }
    return nullptr;
}

int ProbeResult::Count(const std::string& type) const
{
    int count = 0;
    for (const auto& stream : streams)
    {
        const auto found = stream.find("codec_type");
        count += found != stream.end() && found->second == type ? 1 : 0;
    }
    return count;
}

double ProbeResult::Duration() const
{
    const auto found = format.find("duration");
    // -1 means ffprobe gave no duration; a non-numeric value gives 0 through atof.
    return found == format.end() ? -1.0 : std::atof(found->second.c_str());
}

ProbeResult Probe(const fs::path& path)
{
    ProbeResult probe;
    const ChildResult result =
        RunChild({"ffprobe", "-v", "error", "-show_entries",
                  "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
                  "channel_layout,duration:"
                  "format=duration,format_name:format_tags",
                  "-of", "flat", path.string()});
    // stderr is kept even when ffprobe succeeds.
    probe.error = result.err;
    if (result.status != 0)
        return probe;

    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = FlatValue(line.substr(equals + 1));
        // A line such as streams.stream.1.width="640" gives index 1 and key width. Resizing lets
        // an index arrive before those below it.
        if (key.rfind("streams.stream.", 0) == 0)
        {
            const std::string rest = key.substr(std::strlen("streams.stream."));
            const size_t dot = rest.find('.');
            const size_t index = std::stoul(rest.substr(0, dot));
            if (probe.streams.size() <= index)
                probe.streams.resize(index + 1);
            probe.streams[index][rest.substr(dot + 1)] = value;
        }
        else if (key.rfind("format.", 0) == 0)
            probe.format[key.substr(std::strlen("format."))] = value;
    }
    probe.ok = true;
    return probe;
}

std::string DecodeErrors(const fs::path& path)
{
    const ChildResult result =
        RunChild({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "null", "-"});
    // Empty text means the whole file decoded cleanly and ffmpeg exited with 0.
    std::string errors = result.out + result.err;
    if (result.status != 0)
        errors += "ffmpeg exited with " + std::to_string(result.status);
    return errors;
}

Tone ToneOf(const fs::path& path)
{
    constexpr int kRate = 48000;
    // Hysteresis: a rise counts only after the signal has gone below -300 and then above +300, so
    // noise near zero adds no crossings.
    constexpr int kDeadBand = 300;
    const ChildResult result =
        RunChild({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-vn", "-ac", "1",
                  "-ar", std::to_string(kRate), "-f", "s16le", "-"});
    Tone tone;
    if (result.status != 0)
        return tone;
    const size_t count = result.out.size() / 2;
    tone.seconds = double(count) / kRate;
    bool low = false;
    size_t first = 0;
    size_t last = 0;
    int rises = 0;
    for (size_t i = 0; i < count; ++i)
    {
        int16_t sample;
        std::memcpy(&sample, result.out.data() + 2 * i, sizeof sample);
        if (sample < -kDeadBand)
            low = true;
        else if (low && sample > kDeadBand)
        {
            low = false;
            if (rises++ == 0)
                first = i;
            last = i;
        }
    }
    if (rises > 1)
        tone.hertz = (rises - 1) * double(kRate) / double(last - first);
    return tone;
}

std::vector<double> LumaPerFrame(const fs::path& path)
{
    const ChildResult result = RunChild(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-an", "-vf",
         "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-"});
    std::vector<double> luma;
    std::istringstream lines(result.out);
    std::string line;
    const std::string key = "lavfi.signalstats.YAVG=";
    while (std::getline(lines, line))
    {
        // The exit status is not checked, so a failed decode shows as a short or empty vector.
        if (line.rfind(key, 0) == 0)
            luma.push_back(std::atof(line.c_str() + key.size()));
    }
    return luma;
}

double Rate(const std::string& text)
{
    const size_t slash = text.find('/');
    const double num = std::atof(text.substr(0, slash).c_str());
    // "30000/1001" gives 29.97 and "25" gives 25; a zero denominator, as in "0/0", gives 0.
    const double den = slash == std::string::npos ? 1.0 : std::atof(text.c_str() + slash + 1);
    return den > 0 ? num / den : 0.0;
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // With the error_code overload, a missing folder gives an empty list instead of an exception;
    // sorting makes the order independent of the directory's.
    for (const auto& entry : fs::directory_iterator(folder, error))
    {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// m_plugins is built from m_dir, so m_dir must be declared before it in the class. Each folder is
// copied under its own last name, and a failed copy throws.
PluginsTree::PluginsTree(const std::vector<fs::path>& pluginFolders) : m_plugins(m_dir / "Plugins")
{
    fs::create_directories(m_plugins);
    for (const fs::path& folder : pluginFolders)
        fs::copy(folder, m_plugins / folder.filename(), fs::copy_options::recursive);
}
} // namespace e2e
