#pragma once
// Programs driven as a user meets them: a copy of a laid-out program tree in a temporary
// program folder (with its own settings file when asked), its own X server (Xvfb on a free
// display) with the openbox window manager, the program started from that folder with its own
// home folder, and xdotool, wmctrl and ImageMagick's import to find windows, type, click,
// answer boxes, take screenshots and close windows. Everything waits for a state (a window
// appearing or going, a file appearing, a process ending) with a time limit, never for a fixed
// time, and the destructor ends whatever is still running: the programs, openbox, Xvfb.

#include "tests/support/TestSupport.h"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace userlevel
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An X window id.
using WindowId = unsigned long;

// How a process ended.
struct ExitInfo
{
    bool exited = false; // false while it runs, or when the time limit passed
    int status = -1;     // exit status when it exited normally
    int signal = 0;      // the signal that ended it, 0 when none did

    bool Ok() const { return exited && status == 0 && signal == 0; }
};
std::ostream& operator<<(std::ostream& out, const ExitInfo& info);

// The lines of a program's output in which a sanitizer reports a fault: AddressSanitizer,
// LeakSanitizer, UndefinedBehaviorSanitizer ("runtime error:") and ThreadSanitizer.
std::vector<std::string> SanitizerReports(const std::string& output);

// A long-running child process in its own process group, its standard output and error going
// to files. The destructor ends the whole group (TERM, then KILL) and reaps it.
class Process
{
public:
    // environment is the child's whole environment ("NAME=value"). passFd, when not -1, is
    // handed to the child as its descriptor 3.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const fs::path& workingFolder, const fs::path& outFile, const fs::path& errFile,
            int passFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // True while the process has not ended.
    bool Running();
    // Waits until the process ends or the limit passes.
    ExitInfo WaitExit(std::chrono::milliseconds limit);
    // TERM to the group, KILL after a grace period; then reaps the process.
    ExitInfo Stop(std::chrono::milliseconds grace = 3s);

    std::string Out() const;
    std::string Err() const;
    std::string StartError() const { return m_startError; }

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    ExitInfo m_exit;
    fs::path m_outFile;
    fs::path m_errFile;
    std::string m_startError;
};

// A place on the screen or in a picture.
struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

using Rgb = std::array<int, 3>;

// What a screenshot holds: 8-bit RGB pixels, row by row.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool Empty() const { return width <= 0 || height <= 0; }
    // {r, g, b} of a pixel; {-1, -1, -1} outside the image.
    Rgb Pixel(int x, int y) const;
    // How many different colours the image holds, counted up to the given limit.
    int Colours(int limit = 1000) const;
    // How many pixels of exactly this colour lie in the region (the whole image by default).
    int Count(const Rgb& colour, std::optional<Rect> region = std::nullopt) const;
    // The smallest rectangle holding every pixel of exactly this colour in the region; none
    // when there is no such pixel.
    std::optional<Rect> Bounds(const Rgb& colour, std::optional<Rect> region = std::nullopt) const;
};
// Reads a PNG (or any picture ImageMagick reads); an empty image when it cannot.
Image LoadImage(const fs::path& path);

// An X server of its own (Xvfb on the first free display, chosen by the server itself) with
// openbox managing its windows; xdotool, wmctrl, import and xprop run against it.
class XDisplay
{
public:
    // home: the folder openbox and the tools take as their home folder.
    explicit XDisplay(const fs::path& home, const std::string& screen = "1280x1024x24");
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // True once the server answers and the window manager has announced itself.
    bool Ready() const { return m_ready; }
    std::string Error() const { return m_error; }
    const std::string& Name() const { return m_name; } // ":N"

    struct ToolResult
    {
        int status = -1;
        std::string out;
        std::string err;
        bool Ok() const { return status == 0; }
    };
    // Runs an X tool (xdotool, wmctrl, xprop, import, ...) against this display.
    ToolResult Tool(const std::vector<std::string>& argv, std::chrono::seconds limit = 30s) const;

    // What a window is to the window manager. GTK gives tool tips and pop-ups the program's
    // name as their title, so a main window or a box is best looked for by its kind too.
    enum class Kind
    {
        Any,
        Normal, // a main window (_NET_WM_WINDOW_TYPE_NORMAL)
        Dialog, // a box or a chooser (_NET_WM_WINDOW_TYPE_DIALOG)
        // A dialog that holds the program until it is answered (_NET_WM_STATE_MODAL): a message
        // box, not a progress dialog that goes by itself.
        Box
    };

    // The visible windows whose title matches the regular expression (xdotool's extended
    // syntax; anchor it with ^ and $ for an exact title), of one process when pid > 0.
    std::vector<WindowId> Windows(const std::string& titleRegex, pid_t pid = 0,
                                  Kind kind = Kind::Any) const;
    // Waits until such a window is visible; the first one found, or none after the limit.
    std::optional<WindowId> WaitForWindow(const std::string& titleRegex, pid_t pid = 0,
                                          std::chrono::milliseconds limit = 60s,
                                          const std::vector<WindowId>& except = {},
                                          Kind kind = Kind::Any) const;
    // Waits until the window is no longer visible (closed, hidden or destroyed).
    bool WaitGone(WindowId window, std::chrono::milliseconds limit = 30s) const;
    bool Visible(WindowId window) const;

    std::string Title(WindowId window) const;
    // The process that owns the window (_NET_WM_PID), 0 when unknown.
    pid_t Owner(WindowId window) const;
    // The window's type atoms (_NET_WM_WINDOW_TYPE), e.g. "_NET_WM_WINDOW_TYPE_DIALOG".
    std::vector<std::string> Types(WindowId window) const;
    // The window's state atoms (_NET_WM_STATE), e.g. "_NET_WM_STATE_MODAL".
    std::vector<std::string> States(WindowId window) const;
    // The client area's place on the screen and size.
    std::optional<Rect> Geometry(WindowId window) const;
    // The window that has the input focus.
    std::optional<WindowId> Focused() const;

    // Raises the window and gives it the input focus through the window manager; true once
    // it has the focus.
    bool Activate(WindowId window) const;
    // Activates the window, then presses the keys in turn (xdotool's names: "ctrl+o",
    // "Return", "alt+n", "Escape").
    bool Keys(WindowId window, const std::vector<std::string>& keys) const;
    // Activates the window, then types the text as key presses.
    bool Type(WindowId window, const std::string& text) const;
    // Moves the pointer to (x, y) of the window's client area and clicks the button there.
    bool ClickAt(WindowId window, int x, int y, int button = 1) const;
    // Asks the window manager to close the window, as its close button does.
    bool Close(WindowId window) const;

    // A PNG of one window's client area, or of the whole screen when window is 0.
    bool Screenshot(const fs::path& to, WindowId window = 0) const;

    // Presses the keys in the window until a box or chooser (a dialog window) whose title
    // matches appears, owned by the process: a window still busy with its start-up may miss a
    // key, so it is pressed again, each time after a longer wait. The dialog, or none.
    std::optional<WindowId> KeysUntilDialog(WindowId window, const std::vector<std::string>& keys,
                                            const std::string& titleRegex, pid_t pid,
                                            std::chrono::milliseconds limit = 60s) const;
    // Types a path into the GTK file chooser whose title matches: the location entry (Ctrl+L),
    // the path, Return; true once the chooser is gone.
    bool ChooseInFileChooser(const std::string& titleRegex, const fs::path& path, pid_t pid = 0,
                             std::chrono::milliseconds limit = 60s) const;
    // Waits for a box (a dialog window) whose title matches, owned by the process and other
    // than the given windows, and answers it with the keys ("Return", "Escape", "alt+y"); true
    // once it is gone.
    bool AnswerBox(const std::string& titleRegex, pid_t pid, const std::vector<std::string>& keys,
                   const std::vector<WindowId>& except = {}, std::chrono::milliseconds limit = 60s,
                   Kind kind = Kind::Dialog) const;

private:
    std::vector<std::string> Environment() const;
    // The atoms a window property lists.
    std::vector<std::string> Atoms(WindowId window, const std::string& property) const;

    fs::path m_home;
    std::string m_name;
    std::string m_error;
    bool m_ready = false;
    std::unique_ptr<Process> m_server;
    std::unique_ptr<Process> m_windowManager;
};

// One user's session with one program tree: a temporary folder holding the program folder (a
// copy of the laid-out tree), a home folder, a work folder for the test's media and output,
// and the X display; programs are started from the program folder.
class UserSession
{
public:
    struct Options
    {
        fs::path appDir;                     // the laid-out tree to copy (<build>/app)
        std::string folderName = "program";  // name of the program folder in the session
        std::string screen = "1280x1024x24"; // the X server's screen
    };
    explicit UserSession(const Options& options);
    ~UserSession();
    UserSession(const UserSession&) = delete;
    UserSession& operator=(const UserSession&) = delete;

    // Empty when the session is ready; otherwise what went wrong (no display, a failed copy).
    std::string Error() const { return m_error; }

    const fs::path& ProgramFolder() const { return m_programFolder; }
    const fs::path& Home() const { return m_home; }
    const fs::path& Work() const { return m_work; }
    const XDisplay& Display() const { return *m_display; }

    // Starts a program of the program folder (by its file name) with the folder as working
    // folder, GDK_BACKEND=x11, NO_AT_BRIDGE=1, the session's home and runtime folders and the
    // extra environment entries ("NAME=value"). Each start gets its own output files.
    Process& Start(const std::string& program, const std::vector<std::string>& arguments = {},
                   const std::vector<std::string>& environment = {});

    // Everything the program wrote to its output and error streams, for a failure message.
    static std::string Output(const Process& process);

private:
    qvtest::TempDir m_dir{"qv-user"};
    fs::path m_programFolder;
    fs::path m_home;
    fs::path m_work;
    std::string m_error;
    std::unique_ptr<XDisplay> m_display;
    std::vector<std::unique_ptr<Process>> m_programs;
};

// Polls cond() until it holds or the limit passes; answers its last value. For states that
// come from outside the test's process (a file appearing, a window mapping).
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit,
             std::chrono::milliseconds step = 50ms);

// The values of a program's settings file: each element holding only text, by its name.
std::map<std::string, std::string> ReadSettings(const fs::path& file);
} // namespace userlevel
