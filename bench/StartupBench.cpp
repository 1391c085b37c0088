// startup_bench: how long a program takes from being started to its main window being mapped
// and painted, against reference programs started the same way in the same run.
//
//   startup_bench RUNS  OURS_FOLDER OURS_PROGRAM OURS_TITLE  BARE_FOLDER BARE_PROGRAM BARE_TITLE
//                 [PLUGINS_FOLDER PLUGINS_PROGRAM PLUGINS_TITLE]
//
// Needs an X display with a window manager (bench/startup starts Xvfb and openbox). Each
// program is started from its folder; the time runs from just before the process is spawned
// to the window with that title being mapped (its MapNotify) and to the first drawing into it
// (the X Damage extension's first report after the map), so the programs need no marker of
// their own. Then the window is closed as a window manager closes it (WM_DELETE_WINDOW) and the
// program must end by itself. One unmeasured run of each first (it also leaves the settings
// file a program writes at exit, so the measured runs start as after an earlier run); then
// each run starts the programs in turn, the first of a run moving on by one from run to run.
// Prints every run and the medians; then, with the third program (the bare frame after the
// plug-ins are loaded, the floor the start-up order sets), the ratio plugins/bare of the
// medians of the painted times; and on its last line that ratio ours over the bare frame.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

struct Program
{
    std::string label;
    std::string folder;
    std::string path;
    std::string title;
};

struct Timing
{
    double mappedMs = 0;
    double paintedMs = 0;
};

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string WindowTitle(Display* display, Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data)
    {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name)
    {
        title = name;
        XFree(name);
    }
    return title;
}

// A main window, not a box: a box with the program's title (a plug-in that failed to load) must
// not pass for the main window. A window without a type counts as a main window.
bool IsMainWindow(Display* display, Window window)
{
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, typeAtom, 0, 16, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return true;
    const Atom* types = reinterpret_cast<const Atom*>(data);
    const bool isNormal = count == 0 || std::find(types, types + count, normal) != types + count;
    XFree(data);
    return isNormal;
}

// Ignores the errors of windows that went away between an event and a request about them.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

pid_t Spawn(const Program& program)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        env.emplace_back(*entry);
    env.emplace_back("GDK_BACKEND=x11");
    env.emplace_back("NO_AT_BRIDGE=1");
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.path;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, program.folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

bool WaitExit(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

class StartupTimer
{
public:
    explicit StartupTimer(Display* display) : m_display(display)
    {
        int error = 0;
        if (!XDamageQueryExtension(display, &m_damageEvent, &error))
        {
            std::fprintf(stderr, "the X server has no Damage extension\n");
            std::exit(1);
        }
        XSetErrorHandler(IgnoreErrors);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }

    // Starts the program, times its window, closes it and waits for it to end.
    std::optional<Timing> Measure(const Program& program)
    {
        Drain();
        std::map<Window, Damage> watched;
        std::optional<Window> target;
        Timing timing;
        bool mapped = false;

        const Clock::time_point start = Clock::now();
        const pid_t pid = Spawn(program);
        if (pid < 0)
        {
            std::fprintf(stderr, "cannot start %s\n", program.path.c_str());
            return std::nullopt;
        }

        auto watch = [&](Window window)
        {
            if (watched.count(window))
                return;
            XSelectInput(m_display, window, StructureNotifyMask | PropertyChangeMask);
            watched[window] = XDamageCreate(m_display, window, XDamageReportNonEmpty);
            // Mapped before the selection took effect: count it now.
            XWindowAttributes attributes;
            if (!target && XGetWindowAttributes(m_display, window, &attributes) &&
                attributes.map_state != IsUnmapped && IsTarget(window, program))
            {
                target = window;
                mapped = true;
                timing.mappedMs = MsSince(start);
            }
        };

        const auto deadline = start + std::chrono::seconds(60);
        bool painted = false;
        while (!painted && Clock::now() < deadline)
        {
            if (!XPending(m_display))
            {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&fd, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify &&
                event.xcreatewindow.parent == DefaultRootWindow(m_display))
                watch(event.xcreatewindow.window);
            else if (event.type == MapNotify && !target && watched.count(event.xmap.window) &&
                     IsTarget(event.xmap.window, program))
            {
                target = event.xmap.window;
                mapped = true;
                timing.mappedMs = MsSince(start);
            }
            else if (event.type == m_damageEvent + XDamageNotify)
            {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (mapped && target && damage.drawable == *target)
                {
                    timing.paintedMs = MsSince(start);
                    painted = true;
                }
            }
        }
        for (const auto& [window, damage] : watched)
            XDamageDestroy(m_display, damage);
        XSync(m_display, False);

        if (!painted)
        {
            std::fprintf(stderr, "%s: no painted window titled \"%s\" within 60 s\n",
                         program.label.c_str(), program.title.c_str());
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        Close(*target);
        if (!WaitExit(pid, std::chrono::seconds(30)))
        {
            std::fprintf(stderr, "%s did not end cleanly after its window was closed\n",
                         program.label.c_str());
            return std::nullopt;
        }
        return timing;
    }

private:
    bool IsTarget(Window window, const Program& program) const
    {
        return WindowTitle(m_display, window) == program.title && IsMainWindow(m_display, window);
    }

    void Drain()
    {
        XSync(m_display, False);
        while (XPending(m_display))
        {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // What a window manager's close button sends.
    void Close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

    Display* m_display;
    int m_damageEvent = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char** argv)
{
    if ((argc != 8 && argc != 11) || std::atoi(argv[1]) < 1)
    {
        std::fprintf(stderr,
                     "usage: %s RUNS OURS_FOLDER OURS_PROGRAM OURS_TITLE BARE_FOLDER BARE_PROGRAM "
                     "BARE_TITLE [PLUGINS_FOLDER PLUGINS_PROGRAM PLUGINS_TITLE]\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Program> programs{{"ours", argv[2], argv[3], argv[4]},
                                  {"bare", argv[5], argv[6], argv[7]}};
    if (argc == 11)
        programs.push_back({"plugins", argv[8], argv[9], argv[10]});

    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    StartupTimer timer(display);

    // The unmeasured first run of each: caches warm, settings files written.
    for (const Program& program : programs)
    {
        if (!timer.Measure(program))
            return 1;
    }

    std::map<std::string, std::vector<Timing>> results;
    std::printf("run  program  mapped ms  painted ms\n");
    for (int run = 0; run < runs; ++run)
    {
        for (size_t turn = 0; turn < programs.size(); ++turn)
        {
            const Program& program = programs[(run + turn) % programs.size()];
            const std::optional<Timing> timing = timer.Measure(program);
            if (!timing)
                return 1;
            results[program.label].push_back(*timing);
            std::printf("%3d  %-7s  %9.1f  %10.1f\n", run + 1, program.label.c_str(),
                        timing->mappedMs, timing->paintedMs);
            std::fflush(stdout);
        }
    }

    std::map<std::string, std::pair<double, double>> medians;
    std::printf("median   mapped ms  painted ms\n");
    for (const Program& program : programs)
    {
        std::vector<double> mapped, painted;
        for (const Timing& timing : results[program.label])
        {
            mapped.push_back(timing.mappedMs);
            painted.push_back(timing.paintedMs);
        }
        medians[program.label] = {Median(mapped), Median(painted)};
        std::printf("%-7s  %9.1f  %10.1f\n", program.label.c_str(), medians[program.label].first,
                    medians[program.label].second);
    }
    const double barePainted = medians["bare"].second;
    if (medians.count("plugins"))
        std::printf("ratio plugins/bare: %.2f\n", medians["plugins"].second / barePainted);
    std::printf("ratio ours/bare: %.2f\n", medians["ours"].second / barePainted);
    XCloseDisplay(display);
    return 0;
}
