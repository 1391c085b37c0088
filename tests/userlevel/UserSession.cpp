/*
 * Runs programs under test in a private X session and drives them as a user would. UserSession
 * lays out a scratch folder, copies the program tree into it and builds an XDisplay, which spawns
 * Xvfb and openbox as Process objects; Start then launches programs with every per-user location
 * pointed into that folder. XDisplay wraps command-line tools (xdotool, xprop, xwininfo, wmctrl,
 * import) to find windows, read their properties, send input and take screenshots, and polls
 * through WaitFor because these tools do not report changes. Image and LoadImage turn screenshots
 * into RGB pixels, while SanitizerReports and ReadSettings read what a program left behind.
 * Teardown stops programs before the window manager, and the window manager before the server.
 */
#include "tests/userlevel/UserSession.h"

#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace userlevel
{
namespace
{
using Clock = std::chrono::steady_clock;

// Builds a null-terminated argv or envp array that points into the strings' own buffers. The texts
// must therefore stay alive and unresized while the array is used; the Process constructor keeps
// its copies for exactly that span.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string NameOf(const std::string& entry)
{
    // The text before the first '=', so "HOME=/x" gives "HOME". An entry without '=' gives its
    // whole text, because find returns npos and substr then takes everything.
    return entry.substr(0, entry.find('='));
}

// This process's environment less the named entries, with the given entries added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& add,
                                         const std::set<std::string>& drop = {})
{
    // Every name in add is also dropped from the inherited environment, so an added entry replaces
    // an inherited one instead of duplicating it. For example, adding "DISPLAY=:5" removes an
    // inherited DISPLAY=:0 and appends DISPLAY=:5.
    std::set<std::string> replaced = drop;
    for (const std::string& entry : add)
        replaced.insert(NameOf(entry));
    std::vector<std::string> entries;
    // environ is checked for null before it is walked.
    for (char** entry = environ; entry && *entry; ++entry)
    {
        if (!replaced.count(NameOf(*entry)))
            entries.push_back(*entry);
    }
    entries.insert(entries.end(), add.begin(), add.end());
    return entries;
}

// Marks the process as ended. status takes the exit code after a normal exit, signal takes the
// signal number after a kill, and the other field keeps its default.
ExitInfo FromWaitStatus(int status)
{
    ExitInfo info;
    info.exited = true;
    if (WIFEXITED(status))
        info.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        info.signal = WTERMSIG(status);
    return info;
}

std::string Hex(WindowId window)
{
    char text[32];
    // Hex form for xwininfo, xprop, wmctrl and import; xdotool calls get the decimal form through
    // to_string instead.
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

std::vector<WindowId> ParseIds(const std::string& text)
{
    std::vector<WindowId> ids;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Lines that do not start with a digit, such as messages or blank lines, are skipped. Base
        // 0 lets stoul read both decimal and 0x-prefixed ids.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            ids.push_back(std::stoul(line, nullptr, 0));
    }
    return ids;
}

bool Contains(const std::vector<WindowId>& windows, WindowId window)
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}
} // namespace

std::ostream& operator<<(std::ostream& out, const ExitInfo& info)
{
    if (!info.exited)
        return out << "still running";
    if (info.signal)
        return out << "ended by signal " << info.signal;
    return out << "exit status " << info.status;
}

std::vector<std::string> SanitizerReports(const std::string& output)
{
    // Markers match anywhere in a line as substrings. The break keeps a line that holds several
    // markers to a single report.
    static const char* const markers[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                          "runtime error:", "WARNING: ThreadSanitizer",
                                          "ERROR: ThreadSanitizer"};
    std::vector<std::string> reports;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        for (const char* marker : markers)
        {
            if (line.find(marker) != std::string::npos)
            {
                reports.push_back(line);
                break;
            }
        }
    }
    return reports;
}

// Checks cond every step until it holds or limit has passed. At the deadline cond is checked one
// last time, so a condition that became true during the final sleep still counts; with a limit of
// 0ms, cond is simply checked twice.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit,
             std::chrono::milliseconds step)
{
    const auto deadline = Clock::now() + limit;
    while (!cond())
    {
        if (Clock::now() >= deadline)
            return cond();
        std::this_thread::sleep_for(step);
    }
    return true;
}

// The child's stdin is /dev/null and its stdout and stderr go to freshly truncated files. passFd,
// when given, becomes the child's descriptor 3; the copy made by dup2 does not carry
// close-on-exec, so it survives exec even though XDisplay opens its pipe with O_CLOEXEC.
Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const fs::path& workingFolder, const fs::path& outFile, const fs::path& errFile,
                 int passFd)
    : m_outFile(outFile), m_errFile(errFile)
{
    // Failures are kept in m_startError instead of being thrown, so callers must check StartError
    // themselves.
    if (argv.empty())
    {
        m_startError = "nothing to start";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (passFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    // addchdir_np is a glibc extension; without a folder the child inherits this process's working
    // folder.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that ending it ends whatever it started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child the leader of a new group whose id equals its pid, which is why Stop
    // signals -m_pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask, so the child does not inherit signals that the spawning thread has blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    // Started as a desktop session starts a program, even from a runner that ignores the
    // termination signals (nohup).
    sigset_t terminations;
    sigemptyset(&terminations);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM})
        sigaddset(&terminations, signal);
    posix_spawnattr_setsigdefault(&attributes, &terminations);

    // Copied because Pointers needs mutable strings. The copies live until posix_spawnp has
    // returned.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(env);
    // posix_spawnp searches PATH when args[0] has no slash. It returns an error number rather than
    // setting errno, hence strerror(failed).
    const int failed = posix_spawnp(&m_pid, args[0].c_str(), &actions, &attributes,
                                    argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
    {
        m_pid = -1;
        m_startError = "cannot start " + args[0] + ": " + std::strerror(failed);
        return;
    }
    // The pidfd lets WaitExit sleep in poll until the child ends. If the syscall fails it yields
    // -1, and WaitExit falls back to sleeping in 20ms steps.
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

Process::~Process()
{
    // Gives the group one second after SIGTERM before SIGKILL.
    Stop(1s);
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool Process::Running()
{
    // Once an exit has been recorded it is never waited for again, since the pid has already been
    // reaped.
    if (m_pid <= 0 || m_exit.exited)
        return false;
    int status = 0;
    // WNOHANG returns the pid when the child has ended, reaping it and recording the exit once,
    // and 0 while it still runs. -1 counts as not running but records no exit.
    const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
    if (got == m_pid)
    {
        m_exit = FromWaitStatus(status);
        return false;
    }
    return got == 0;
}

// Returns m_exit, which still has exited == false if limit passed first.
ExitInfo Process::WaitExit(std::chrono::milliseconds limit)
{
    if (m_pid <= 0 || m_exit.exited)
        return m_exit;
    const auto deadline = Clock::now() + limit;
    while (Running())
    {
        // Recomputed on each pass, so repeated wakeups never stretch the total wait beyond limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        if (m_pidfd >= 0)
        {
            // The pidfd becomes readable when the process ends; the next Running call then reaps
            // it.
            pollfd fd{m_pidfd, POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
        else
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
    return m_exit;
}

ExitInfo Process::Stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return m_exit;
    // SIGTERM goes to the whole group. If the group outlasts grace it gets SIGKILL and up to 10s
    // to be reaped.
    if (Running())
    {
        ::kill(-m_pid, SIGTERM);
        if (!WaitExit(grace).exited)
        {
            ::kill(-m_pid, SIGKILL);
            WaitExit(10s);
        }
    }
    // What the process left behind in its group goes with it.
    ::kill(-m_pid, SIGKILL);
    return m_exit;
}

std::string Process::Out() const
{
    // Reads the whole file on each call; the file was truncated at start, so it holds only this
    // run's output.
    return qvtest::ReadBytes(m_outFile);
}

std::string Process::Err() const
{
    return qvtest::ReadBytes(m_errFile);
}

Rgb Image::Pixel(int x, int y) const
{
    // Outside the image the result is {-1,-1,-1}, which matches no real pixel, so it compares
    // unequal to any colour.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {-1, -1, -1};
    // Rows are width pixels of 3 bytes each. For width 100, (x 2, y 1) starts at (1*100+2)*3 =
    // 306.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

int Image::Colours(int limit) const
{
    std::set<std::uint32_t> seen;
    // Stops as soon as limit distinct colours have been seen, so the result is the smaller of the
    // distinct count and limit. Each pixel is packed as 0xRRGGBB, so red 255,0,0 becomes 0xFF0000.
    for (size_t at = 0; at + 2 < rgb.size() && static_cast<int>(seen.size()) < limit; at += 3)
        seen.insert(rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
    return static_cast<int>(seen.size());
}

namespace
{
// The part of the region that lies in the image.
Rect Clip(const Image& image, const std::optional<Rect>& region)
{
    // Without a region the whole image is used.
    Rect whole{0, 0, image.width, image.height};
    if (!region)
        return whole;
    const int left = std::max(0, region->x);
    const int top = std::max(0, region->y);
    const int right = std::min(image.width, region->x + region->width);
    const int bottom = std::min(image.height, region->y + region->height);
    // For a 40x30 image and region {-10,5,50,50}, this gives left 0, top 5, right 40 and bottom
    // 30, so {0,5,40,25}. A region lying wholly outside gets zero width or height, so Count gives
    // 0 and Bounds gives nullopt.
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}
} // namespace

int Image::Count(const Rgb& colour, std::optional<Rect> region) const
{
    const Rect area = Clip(*this, region);
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
    {
        for (int x = area.x; x < area.x + area.width; ++x)
            count += Pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

std::optional<Rect> Image::Bounds(const Rgb& colour, std::optional<Rect> region) const
{
    const Rect area = Clip(*this, region);
    // Extremes start inverted, so right stays -1 when no pixel matches.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = area.y; y < area.y + area.height; ++y)
    {
        for (int x = area.x; x < area.x + area.width; ++x)
        {
            if (Pixel(x, y) != colour)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return std::nullopt;
    // Matches at (3,4) and (5,7) give {3,4,3,4}; width and height count both end pixels.
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

Image LoadImage(const fs::path& path)
{
    // Any failure returns this Image with no pixels, so callers should check rgb or width.
    Image image;
    // Binary PPM: "P6", width, height, maximum (255), one whitespace, then the pixels.
    const e2e::ChildResult result =
        e2e::RunChild({"convert", path.string(), "-depth", "8", "ppm:-"});
    if (result.status != 0)
        return image;
    const std::string& bytes = result.out;
    size_t at = 0;
    std::vector<int> header;
    if (bytes.compare(0, 2, "P6") != 0)
        return image;
    at = 2;
    while (header.size() < 3 && at < bytes.size())
    {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        // A '#' comment in the header is skipped to the end of its line.
        if (at < bytes.size() && bytes[at] == '#')
        {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
            continue;
        }
        size_t end = at;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
            ++end;
        if (end == at)
            return image;
        // header collects width, height and maximum, in that order.
        header.push_back(std::atoi(bytes.substr(at, end - at).c_str()));
        at = end;
    }
    // Skips only the one whitespace byte after the maximum, because pixel bytes may themselves
    // have whitespace values.
    ++at;
    // Only a maximum of 255 is accepted, which means one byte per sample.
    if (header.size() != 3 || header[2] != 255)
        return image;
    const size_t size = static_cast<size_t>(header[0]) * header[1] * 3;
    // Truncated output is rejected rather than read as a partial image.
    if (bytes.size() < at + size)
        return image;
    image.width = header[0];
    image.height = header[1];
    image.rgb.assign(bytes.begin() + at, bytes.begin() + at + size);
    return image;
}

XDisplay::XDisplay(const fs::path& home, const std::string& screen) : m_home(home)
{
    // The write end becomes Xvfb's descriptor 3.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
    {
        m_error = "cannot make a pipe";
        return;
    }
    // The server picks a free display itself and writes its number to descriptor 3.
    m_server = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
                                 "tcp", "-noreset"},
        EnvironmentWith({}), home, home / "xvfb.out", home / "xvfb.err", fds[1]);
    ::close(fds[1]);
    // By now the parent has closed its own write end, so read returns 0 if Xvfb exits without
    // writing. The loop then ends at once instead of waiting out the 30s.
    std::string number;
    const auto deadline = Clock::now() + 30s;
    while (m_server->Started() && number.find('\n') == std::string::npos)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    // Without a full line the server's start error and stderr are reported together.
    if (number.find('\n') == std::string::npos)
    {
        m_error = "Xvfb did not start: " + m_server->StartError() + m_server->Err();
        return;
    }
    // Output "5\n" gives the name ":5".
    m_name = ":" + number.substr(0, number.find('\n'));

    // Started with Environment(), so openbox connects to the new display and gets the session's
    // HOME.
    m_windowManager =
        std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"},
                                  Environment(), home, home / "openbox.out", home / "openbox.err");
    // openbox announces itself on the root window once it manages the screen.
    const bool managed = WaitFor(
        [this]
        {
            // Each check gives xprop up to 5s, and the check is polled every 20ms for up to 30s.
            const ToolResult check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5s);
            return check.Ok() && check.out.find("window id") != std::string::npos;
        },
        30s, 20ms);
    if (!managed)
    {
        m_error =
            "openbox did not start: " + m_windowManager->StartError() + m_windowManager->Err();
        return;
    }
    // Set only when both the server and openbox have started; otherwise m_error says which one
    // failed.
    m_ready = true;
}

XDisplay::~XDisplay()
{
    // openbox stops before the server it talks to.
    if (m_windowManager)
        m_windowManager->Stop();
    if (m_server)
        m_server->Stop();
}

std::vector<std::string> XDisplay::Environment() const
{
    // WAYLAND_DISPLAY and XAUTHORITY are dropped so that programs started with this environment
    // find only the new display.
    return EnvironmentWith({"DISPLAY=" + m_name, "HOME=" + m_home.string()},
                           {"WAYLAND_DISPLAY", "XAUTHORITY"});
}

XDisplay::ToolResult XDisplay::Tool(const std::vector<std::string>& argv,
                                    std::chrono::seconds limit) const
{
    const e2e::ChildResult child =
        e2e::RunChild(argv, {"DISPLAY=" + m_name, "HOME=" + m_home.string()}, limit);
    ToolResult result;
    // A timed-out tool reports status -1, whatever status RunChild left behind.
    result.status = child.timedOut ? -1 : child.status;
    result.out = child.out;
    result.err = child.err;
    return result;
}

std::vector<WindowId> XDisplay::Windows(const std::string& titleRegex, pid_t pid, Kind kind) const
{
    // --all: every condition must hold (xdotool's default is any of them).
    std::vector<std::string> argv = {"xdotool", "search", "--all", "--onlyvisible"};
    // The pid filter is added only for a positive pid.
    if (pid > 0)
        argv.insert(argv.end(), {"--pid", std::to_string(pid)});
    argv.insert(argv.end(), {"--name", titleRegex});
    std::vector<WindowId> windows = ParseIds(Tool(argv).out);
    // Any returns the search result unfiltered. Normal keeps windows typed NORMAL. Dialog and Box
    // both keep windows typed DIALOG, and Box also requires the MODAL state. Each filter costs
    // extra xprop calls per window.
    if (kind == Kind::Any)
        return windows;
    const std::string wanted =
        kind == Kind::Normal ? "_NET_WM_WINDOW_TYPE_NORMAL" : "_NET_WM_WINDOW_TYPE_DIALOG";
    std::erase_if(windows,
                  [&](WindowId window)
                  {
                      const std::vector<std::string> types = Types(window);
                      if (std::find(types.begin(), types.end(), wanted) == types.end())
                          return true;
                      if (kind != Kind::Box)
                          return false;
                      const std::vector<std::string> states = States(window);
                      return std::find(states.begin(), states.end(), "_NET_WM_STATE_MODAL") ==
                             states.end();
                  });
    return windows;
}

// Returns the first listed window that is not in except, or nullopt once limit has passed.
std::optional<WindowId> XDisplay::WaitForWindow(const std::string& titleRegex, pid_t pid,
                                                std::chrono::milliseconds limit,
                                                const std::vector<WindowId>& except,
                                                Kind kind) const
{
    std::optional<WindowId> found;
    WaitFor(
        [&]
        {
            for (WindowId window : Windows(titleRegex, pid, kind))
            {
                if (!Contains(except, window))
                {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

bool XDisplay::Visible(WindowId window) const
{
    // A window that no longer exists makes xwininfo fail, which also counts as not visible, so
    // WaitGone covers windows that are either unmapped or destroyed.
    const ToolResult info = Tool({"xwininfo", "-id", Hex(window)}, 10s);
    return info.Ok() && info.out.find("Map State: IsViewable") != std::string::npos;
}

bool XDisplay::WaitGone(WindowId window, std::chrono::milliseconds limit) const
{
    return WaitFor([&] { return !Visible(window); }, limit);
}

std::string XDisplay::Title(WindowId window) const
{
    std::string title = Tool({"xdotool", "getwindowname", std::to_string(window)}).out;
    // xdotool ends the name with a newline. If the call fails, the result is whatever stdout held,
    // usually empty.
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

pid_t XDisplay::Owner(WindowId window) const
{
    const ToolResult result = Tool({"xdotool", "getwindowpid", std::to_string(window)});
    // Returns 0 when xdotool fails.
    return result.Ok() ? static_cast<pid_t>(std::atol(result.out.c_str())) : 0;
}

std::vector<std::string> XDisplay::Types(WindowId window) const
{
    return Atoms(window, "_NET_WM_WINDOW_TYPE");
}

std::vector<std::string> XDisplay::States(WindowId window) const
{
    return Atoms(window, "_NET_WM_STATE");
}

std::vector<std::string> XDisplay::Atoms(WindowId window, const std::string& property) const
{
    // Output has the form "NAME(ATOM) = A, B". The text after the first '=' is split on commas and
    // trimmed, so "= _NET_WM_STATE_MODAL, _NET_WM_STATE_ABOVE" gives two entries, and output
    // without '=' gives an empty list.
    const ToolResult result = Tool({"xprop", "-id", Hex(window), property});
    std::vector<std::string> types;
    const size_t equals = result.out.find('=');
    if (!result.Ok() || equals == std::string::npos)
        return types;
    std::istringstream atoms(result.out.substr(equals + 1));
    std::string atom;
    while (std::getline(atoms, atom, ','))
    {
        const size_t first = atom.find_first_not_of(" \n");
        const size_t last = atom.find_last_not_of(" \n");
        if (first != std::string::npos)
            types.push_back(atom.substr(first, last - first + 1));
    }
    return types;
}

std::optional<Rect> XDisplay::Geometry(WindowId window) const
{
    // xwininfo, since xdotool counts the window manager's frame twice in the position.
    const ToolResult result = Tool({"xwininfo", "-id", Hex(window)});
    if (!result.Ok())
        return std::nullopt;
    Rect rect;
    const std::pair<const char*, int*> fields[] = {{"Absolute upper-left X:", &rect.x},
                                                   {"Absolute upper-left Y:", &rect.y},
                                                   {"Width:", &rect.width},
                                                   {"Height:", &rect.height}};
    // Every label must appear. atoi reads the number that follows each label after skipping its
    // leading spaces.
    for (const auto& [label, field] : fields)
    {
        const size_t at = result.out.find(label);
        if (at == std::string::npos)
            return std::nullopt;
        *field = std::atoi(result.out.c_str() + at + std::strlen(label));
    }
    return rect;
}

std::optional<WindowId> XDisplay::Focused() const
{
    const std::vector<WindowId> ids = ParseIds(Tool({"xdotool", "getactivewindow"}).out);
    if (ids.empty())
        return std::nullopt;
    // The first id xdotool prints; nullopt when there is none, for example because the call
    // failed.
    return ids.front();
}

bool XDisplay::Activate(WindowId window) const
{
    // Skips the tool calls when the window already has the focus.
    if (Focused() == window)
        return true;
    // Asked again while it waits: a window that was just mapped may not take the focus yet.
    return WaitFor(
        [&]
        {
            Tool({"xdotool", "windowactivate", std::to_string(window)});
            return WaitFor([&] { return Focused() == window; }, 1s, 20ms);
        },
        10s, 0ms);
}

bool XDisplay::Keys(WindowId window, const std::vector<std::string>& keys) const
{
    if (!Activate(window))
        return false;
    // Keys are xdotool key names such as "ctrl+l", pressed 40ms apart.
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Tool(argv).Ok();
}

bool XDisplay::Type(WindowId window, const std::string& text) const
{
    if (!Activate(window))
        return false;
    // "--" stops text that starts with '-' being read as an option. The 120s limit leaves room for
    // long text at 15ms a character; 1000 characters already take 15s.
    return Tool({"xdotool", "type", "--delay", "15", "--", text}, 120s).Ok();
}

bool XDisplay::ClickAt(WindowId window, int x, int y, int button) const
{
    if (!Activate(window))
        return false;
    // The server handles the move before the click (both are XTEST input in one stream), so
    // no wait for the pointer is needed; --sync would wait for ever when it is there already.
    return Tool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                 std::to_string(y), "click", std::to_string(button)})
        .Ok();
}

bool XDisplay::Close(WindowId window) const
{
    // -i reads the id as a number. The result only says whether wmctrl succeeded, not whether the
    // window went; use WaitGone for that.
    return Tool({"wmctrl", "-i", "-c", Hex(window)}).Ok();
}

bool XDisplay::Screenshot(const fs::path& to, WindowId window) const
{
    // A window of 0 captures the whole screen through the root window.
    const std::string which = window ? Hex(window) : "root";
    // Success also requires the file to exist, not just a zero status from import.
    return Tool({"import", "-display", m_name, "-window", which, to.string()}).Ok() &&
           fs::exists(to);
}

std::optional<WindowId> XDisplay::KeysUntilDialog(WindowId window,
                                                  const std::vector<std::string>& keys,
                                                  const std::string& titleRegex, pid_t pid,
                                                  std::chrono::milliseconds limit) const
{
    // The deadline is checked only before each press, so the last wait can overrun limit by up to
    // 8s plus the time taken to send keys.
    const auto deadline = Clock::now() + limit;
    std::chrono::milliseconds patience = 1s;
    while (Clock::now() < deadline)
    {
        // Looked for before each press: a second press must not reach the dialog's owner once
        // the first one was taken.
        if (const auto dialog = WaitForWindow(titleRegex, pid, 0ms, {}, Kind::Dialog))
            return dialog;
        if (!Keys(window, keys))
            return std::nullopt;
        if (const auto dialog = WaitForWindow(titleRegex, pid, patience, {}, Kind::Dialog))
            return dialog;
        // Each miss doubles the wait, up to 8s: 1s, 2s, 4s, 8s, 8s, and so on.
        patience = std::min<std::chrono::milliseconds>(patience * 2, 8s);
    }
    return std::nullopt;
}

bool XDisplay::ChooseInFileChooser(const std::string& titleRegex, const fs::path& path, pid_t pid,
                                   std::chrono::milliseconds limit) const
{
    // limit bounds both the wait for the chooser and the Return loop below, so the whole call can
    // take about twice limit.
    const std::optional<WindowId> chooser = WaitForWindow(titleRegex, pid, limit, {}, Kind::Dialog);
    if (!chooser)
        return false;
    // Alt+Home leaves the Recent view that a chooser without a starting folder shows (there a
    // folder chooser takes no typed path); Ctrl+L opens the location entry (or selects its
    // text when it is open already), so the typed path replaces whatever it held.
    if (!Keys(*chooser, {"alt+Home", "ctrl+l"}) || !Type(*chooser, path.string()))
        return false;
    // The chooser ignores Return while it still reads the folders of the typed path for its
    // completion, and nothing outside it shows when that is done; so, as a user would, Return
    // is pressed again while the chooser stays open, each time waiting longer for it to go.
    // Only while it has the focus: a key must never reach the window below it.
    const auto deadline = Clock::now() + limit;
    // Waits of 300ms, 600ms, 1.2s, 2.4s, then 3s for each later round.
    std::chrono::milliseconds patience = 300ms;
    while (Clock::now() < deadline)
    {
        if (!Visible(*chooser))
            return true;
        // When the chooser lacks the focus, no key is sent and this round only waits.
        if (Focused() == *chooser && !Tool({"xdotool", "key", "Return"}).Ok())
            return false;
        if (WaitGone(*chooser, patience))
            return true;
        patience = std::min<std::chrono::milliseconds>(patience * 2, 3s);
    }
    return false;
}

bool XDisplay::AnswerBox(const std::string& titleRegex, pid_t pid,
                         const std::vector<std::string>& keys, const std::vector<WindowId>& except,
                         std::chrono::milliseconds limit, Kind kind) const
{
    const std::optional<WindowId> box = WaitForWindow(titleRegex, pid, limit, except, kind);
    // limit applies separately to finding the box and to its closing, so the whole call can take
    // about twice limit plus key time. A box that never appears sends no keys.
    return box && Keys(*box, keys) && WaitGone(*box, limit);
}

UserSession::UserSession(const Options& options)
{
    m_programFolder = m_dir / options.folderName;
    m_home = m_dir / "home";
    m_work = m_dir / "work";
    std::error_code error;
    // Errors from create_directories are not checked. The next filesystem call that takes error
    // clears or overwrites it, so only the copy below can fail the session.
    for (const fs::path& folder : {m_home, m_work, m_dir / "logs", m_dir / "runtime", m_dir / "tmp",
                                   m_home / ".config", m_home / ".cache"})
        fs::create_directories(folder, error);
    // The runtime folder is owner-only (0700), as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    fs::permissions(m_dir / "runtime", fs::perms::owner_all, error);

    // copy_symlinks keeps links as links instead of copying their targets.
    fs::copy(options.appDir, m_programFolder,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
    {
        m_error = "cannot copy " + options.appDir.string() + ": " + error.message();
        return;
    }
    // A settings file left in the laid-out tree by someone running the program by hand is not
    // this session's: each session starts as a first start unless its test writes one.
    for (const auto& entry : fs::directory_iterator(m_programFolder, error))
        if (entry.path().extension() == ".cfg")
            fs::remove(entry.path(), error);

    // The display is kept even when it is not ready; m_error then carries its message.
    m_display = std::make_unique<XDisplay>(m_home, options.screen);
    if (!m_display->Ready())
        m_error = m_display->Error();
}

UserSession::~UserSession()
{
    // The programs first, then the window manager and the server they talk to.
    for (auto& program : m_programs)
        program->Stop();
    m_programs.clear();
    // Destroying the display stops openbox and then Xvfb.
    m_display.reset();
}

Process& UserSession::Start(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment)
{
    // The program path is relative to the copied tree, and the program runs with that tree as its
    // working folder.
    std::vector<std::string> argv = {(m_programFolder / program).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const std::string runtime = (m_dir / "runtime").string();
    std::vector<std::string> entries = {
        "DISPLAY=" + (m_display ? m_display->Name() : std::string()),
        "GDK_BACKEND=x11",
        "NO_AT_BRIDGE=1",
        "HOME=" + m_home.string(),
        "XDG_CONFIG_HOME=" + (m_home / ".config").string(),
        "XDG_CACHE_HOME=" + (m_home / ".cache").string(),
        "XDG_DATA_HOME=" + (m_home / ".local/share").string(),
        "XDG_RUNTIME_DIR=" + runtime,
        "TMPDIR=" + (m_dir / "tmp").string(),
        // No session bus and no desktop services: nothing is started that outlives the test.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/no-bus",
        "GIO_USE_VFS=local",
        "GSETTINGS_BACKEND=memory",
    };
    // A caller's entry replaces any default of the same name, so "GDK_BACKEND=wayland" removes
    // GDK_BACKEND=x11 before it is added.
    for (const std::string& entry : environment)
    {
        std::erase_if(entries, [&](const std::string& e) { return NameOf(e) == NameOf(entry); });
        entries.push_back(entry);
    }

    // Log names are numbered by start order, so a second program "viewer" logs to viewer-2.out and
    // viewer-2.err.
    const std::string stem = program + "-" + std::to_string(m_programs.size() + 1);
    // SESSION_MANAGER is dropped as well. The returned reference stays valid while the session
    // lives, because the vector holds pointers and growing it never moves a Process.
    m_programs.push_back(std::make_unique<Process>(
        argv, EnvironmentWith(entries, {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"}),
        m_programFolder, m_dir / "logs" / (stem + ".out"), m_dir / "logs" / (stem + ".err")));
    return *m_programs.back();
}

std::string UserSession::Output(const Process& process)
{
    // The start error comes first; stdout and stderr follow only when they are not empty, each
    // under its own heading.
    std::string text = process.StartError();
    const std::string out = process.Out();
    const std::string err = process.Err();
    if (!out.empty())
        text += "\n--- stdout ---\n" + out;
    if (!err.empty())
        text += "\n--- stderr ---\n" + err;
    return text;
}

std::map<std::string, std::string> ReadSettings(const fs::path& file)
{
    std::map<std::string, std::string> values;
    const std::string text = qvtest::ReadBytes(file);
    // Scans each '<' for a leaf element of the form <name>value</name>. An element that holds
    // child elements has another '<' before its end tag, so it is not stored. When a name repeats,
    // the last value wins, and values are kept exactly as written.
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1))
    {
        const size_t close = text.find('>', open);
        if (close == std::string::npos)
            break;
        const std::string name = text.substr(open + 1, close - open - 1);
        // Names starting with '/', '?' or '!' fail the alphabetic test.
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
            continue; // an end tag, the declaration or a comment
        const size_t end = text.find('<', close);
        // Compares exactly the length of "</name>", so "<zoom>2</zoom>" stores zoom=2. A start tag
        // that carries attributes never matches its end tag.
        if (end != std::string::npos && text.compare(end, name.size() + 3, "</" + name + ">") == 0)
            values[name] = text.substr(close + 1, end - close - 1);
    }
    return values;
}
} // namespace userlevel
