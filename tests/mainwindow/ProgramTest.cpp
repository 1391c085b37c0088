// The Quorvex program as a user starts it: the laid-out tree copied into a program folder whose
// name holds a space and a '#', started beside a settings file, its main window awaited on the
// X server, a second copy refused with its box while the first runs on, and a termination
// (as at logout) that stores the settings and exits 0, also while a modal file chooser is open.
// The lock must hold even though the home folder has a folder named like it.

#include "tests/support/TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

#ifndef QV_APP_DIR
#error "QV_APP_DIR must name the runnable tree"
#endif

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process with its output in files; killed when the test lets go of it.
class Program
{
public:
    Program(const fs::path& executable, const std::vector<std::string>& environment,
            const fs::path& logs, const std::string& name)
        : m_out(logs / (name + ".out")), m_err(logs / (name + ".err"))
    {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string text = *entry;
            const std::string key = text.substr(0, text.find('='));
            bool replaced = false;
            for (const std::string& own : environment)
                replaced |= own.substr(0, own.find('=')) == key;
            if (!replaced)
                env.push_back(text);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = executable.string();
        char* argv[] = {path.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, executable.parent_path().c_str());
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (m_pid > 0)
            m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    }
    ~Program()
    {
        if (Running())
        {
            kill(m_pid, SIGKILL);
            Wait(std::chrono::seconds(30));
        }
        if (m_pidfd >= 0)
            close(m_pidfd);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running() const { return m_pid > 0 && !m_status; }
    void Signal(int signal) const { kill(m_pid, signal); }

    // The wait status once the process ended within the time, else nothing.
    std::optional<int> Wait(std::chrono::milliseconds limit)
    {
        if (m_status || m_pid <= 0)
            return m_status;
        pollfd ready{m_pidfd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(limit.count())) == 1)
        {
            int status = 0;
            if (waitpid(m_pid, &status, 0) == m_pid)
                m_status = status;
        }
        return m_status;
    }
    std::string Errors() const { return qvtest::ReadBytes(m_err); }

private:
    fs::path m_out;
    fs::path m_err;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<int> m_status;
};

// Top-level windows of the X server as the programs map them (no window manager reparents
// them), found by the process that owns them.
class Screen
{
public:
    Screen() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~Screen()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Ok() const { return m_display != nullptr; }

    struct Shown
    {
        std::string title;
        int width = 0;
        int height = 0;
        Window id = 0;
    };

    // A viewable top-level window of the process (with that title, when one is given).
    std::optional<Shown> WindowOf(pid_t pid, const std::string& title = {})
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Shown> found;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return found;
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count && !found; ++i)
        {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) != Success ||
                !data)
                continue;
            const pid_t owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
            if (owner != pid)
                continue;
            XTextProperty name{};
            std::string text;
            if (XGetWMName(m_display, children[i], &name) && name.value)
            {
                text.assign(reinterpret_cast<char*>(name.value), name.nitems);
                XFree(name.value);
            }
            if (title.empty() || text == title)
                found = Shown{text, attributes.width, attributes.height, children[i]};
        }
        if (children)
            XFree(children);
        return found;
    }

    // Waits for the X server's next change of the top-level windows (or the time-out).
    void WaitForChange(int timeoutMs)
    {
        while (XPending(m_display))
        {
            XEvent event;
            XNextEvent(m_display, &event);
        }
        pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
        poll(&ready, 1, timeoutMs);
        while (XPending(m_display))
        {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    bool WaitForWindow(pid_t pid, const std::string& title, std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (!WindowOf(pid, title))
        {
            if (Clock::now() > deadline)
                return false;
            WaitForChange(500);
        }
        return true;
    }

private:
    Display* m_display;
};

// Gives the window the keyboard (there is no window manager) and presses keys on it as a
// user's keyboard would, through xdotool; false when xdotool failed.
bool PressKeys(Window window, const std::string& keys)
{
    const std::string id = std::to_string(window);
    std::vector<std::string> arguments = {"xdotool", "windowfocus", "--sync", id, "key", keys};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_screen.Ok()) << "no X display";
        m_folder = m_root / "Program Folder #1";
        const fs::path app(QV_APP_DIR);
        fs::create_directories(m_folder / "Plugins");
        for (const char* file : {"Quorvex", "Res.dat", "help.htb"})
            fs::copy(app / file, m_folder / file);
        for (const char* plugin : {"Decoder", "Transform", "Renderer", "RealMedia"})
            fs::copy(app / "Plugins" / plugin, m_folder / "Plugins" / plugin,
                     fs::copy_options::recursive);
        // A folder named like the lock where the toolkit would put it by default.
        fs::create_directories(m_root / "home" / "Quorvex");
        fs::create_directories(m_root / "runtime");
        fs::permissions(m_root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(m_root / "logs");
        qvtest::WriteBytes(m_folder / "Quorvex.cfg",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"1.0\">\n"
                           " <profile>RealVideo 176x144 64K</profile>\n <outfolder>" +
                               (m_root / "out").string() + "</outfolder>\n</config>\n");
    }

    std::unique_ptr<Program> Start(const std::string& name)
    {
        return std::make_unique<Program>(
            m_folder / "Quorvex",
            std::vector<std::string>{"HOME=" + (m_root / "home").string(),
                                     "XDG_RUNTIME_DIR=" + (m_root / "runtime").string(),
                                     "QV_RENDERER_SOUND_DEVICE=none", "NO_AT_BRIDGE=1"},
            m_root / "logs", name);
    }

    // Ends the program with a termination request, as a logout does: it must exit 0 and leave
    // its settings written.
    void ExpectCleanTermination(Program& program)
    {
        program.Signal(SIGTERM);
        const std::optional<int> status = program.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(status) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << program.Errors();
        EXPECT_EQ(program.Errors().find("AddressSanitizer"), std::string::npos) << program.Errors();
        EXPECT_EQ(program.Errors().find("runtime error"), std::string::npos) << program.Errors();
    }

    qvtest::TempDir m_root{"qv-program"};
    fs::path m_folder;
    Screen m_screen;
};

TEST_F(ProgramTest, RunsFromItsFolderRefusesASecondCopyAndExitsCleanly)
{
    std::unique_ptr<Program> first = Start("first");
    ASSERT_GT(first->Pid(), 0);
    ASSERT_TRUE(m_screen.WaitForWindow(first->Pid(), "Quorvex", std::chrono::seconds(60)))
        << first->Errors();
    EXPECT_EQ(m_screen.WindowOf(first->Pid())->width, 1000);

    std::unique_ptr<Program> second = Start("second");
    // The second copy shows only its box, captioned "Quorvex" too, and no main window.
    ASSERT_TRUE(m_screen.WaitForWindow(second->Pid(), "", std::chrono::seconds(60)))
        << second->Errors();
    const auto box = m_screen.WindowOf(second->Pid());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Quorvex");
    EXPECT_LT(box->width, 700) << "the second copy opened a main window";
    EXPECT_TRUE(second->Running());
    second->Signal(SIGKILL);
    ASSERT_TRUE(second->Wait(std::chrono::seconds(30)));
    EXPECT_FALSE(fs::exists(m_folder / "Quorvex.cfg.tmp"));

    // The first copy is untouched and ends normally on a termination request.
    ASSERT_TRUE(m_screen.WindowOf(first->Pid(), "Quorvex"));
    ExpectCleanTermination(*first);

    const std::string settings = qvtest::ReadBytes(m_folder / "Quorvex.cfg");
    for (const char* key : {"<profile>RealVideo 176x144 64K</profile>", "<listcols>",
                            "<layout>layout2|", "<max>0</max>", "<width>1000</width>"})
        EXPECT_NE(settings.find(key), std::string::npos) << key << " in\n" << settings;
    EXPECT_NE(settings.find("<outfolder>" + (m_root / "out").string() + "</outfolder>"),
              std::string::npos)
        << settings;
}

// A termination request while a modal file chooser is open: the chooser's own event loop is
// left, so the program does not stay in it once its window has closed.
TEST_F(ProgramTest, TerminationWhileAFileChooserIsOpenEndsCleanly)
{
    std::unique_ptr<Program> program = Start("chooser");
    ASSERT_GT(program->Pid(), 0);
    ASSERT_TRUE(m_screen.WaitForWindow(program->Pid(), "Quorvex", std::chrono::seconds(60)))
        << program->Errors();
    const Window main = m_screen.WindowOf(program->Pid(), "Quorvex")->id;
    ASSERT_TRUE(PressKeys(main, "ctrl+o"));
    ASSERT_TRUE(m_screen.WaitForWindow(program->Pid(), "Open list file", std::chrono::seconds(30)))
        << program->Errors();

    ExpectCleanTermination(*program);
    EXPECT_NE(qvtest::ReadBytes(m_folder / "Quorvex.cfg").find("<listcols>"), std::string::npos);
}
} // namespace
