#pragma once
// What the end-to-end suites share: child processes with a time limit (qconvert, ffmpeg,
// ffprobe), media generated with the ffmpeg program, ffprobe's view of an output, a decode
// pass, the pitch and length of a tone, per-frame brightness, and a Plugins tree laid out in a temporary folder.

#include "tests/support/TestSupport.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace e2e
{
namespace fs = std::filesystem;

struct ChildResult
{
    int status = -1;       // exit status; -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, 0 when none did
    bool timedOut = false; // killed after the time limit
    std::string out;
    std::string err;
};

// Runs a program found on PATH (or by its path) with these arguments and extra environment
// entries ("NAME=value"); the child is killed when it outlives the limit.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment = {},
                     std::chrono::seconds limit = std::chrono::seconds(120));

// Runs "ffmpeg -nostdin -v error -y <arguments>"; true when it succeeded.
bool RunFfmpeg(const std::vector<std::string>& arguments);

// ffprobe's view of a file: one map per stream and the format's fields (tags as "tags.<key>").
struct ProbeResult
{
    bool ok = false;
    std::string error;
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;

    // The first stream of that type ("video", "audio"), or null.
    const std::map<std::string, std::string>* Stream(const std::string& type) const;
    int Count(const std::string& type) const;
    double Duration() const;
};
ProbeResult Probe(const fs::path& path);

// What a full decode with errors shown prints; empty when the file decodes cleanly.
std::string DecodeErrors(const fs::path& path);

// What a listener hears of a file's sound, mixed to one channel: the pitch of a steady tone
// (rising passes through zero, with a dead band so coding noise near zero does not count,
// between the first and the last) and how long the decoded sound lasts.
struct Tone
{
    double hertz = 0;
    double seconds = 0;
};
Tone ToneOf(const fs::path& path);

// The average luma of every decoded picture, in order.
std::vector<double> LumaPerFrame(const fs::path& path);

// A frame rate as ffprobe writes it ("30000/1001"), 0 when it cannot be read.
double Rate(const std::string& text);

// The regular files directly in a folder.
std::vector<fs::path> FilesIn(const fs::path& folder);

// A Plugins folder holding copies of the given plug-in folders, as the program finds them.
class PluginsTree
{
public:
    explicit PluginsTree(const std::vector<fs::path>& pluginFolders);
    const fs::path& Path() const { return m_plugins; }

private:
    qvtest::TempDir m_dir{"qv-e2e-plugins"};
    fs::path m_plugins;
};
} // namespace e2e
