#include "tests/support/WxTest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib.h>

namespace qvtest
{
namespace
{
// Counts the input events and paints the toolkit delivers, whichever window they reach, so the
// input helpers can wait for the delivery of what they sent.
class DeliveryWatch : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_UP)
            ++m_buttonUps[wxMOUSE_BTN_LEFT];
        else if (type == wxEVT_MIDDLE_UP)
            ++m_buttonUps[wxMOUSE_BTN_MIDDLE];
        else if (type == wxEVT_RIGHT_UP)
            ++m_buttonUps[wxMOUSE_BTN_RIGHT];
        else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK)
            ++m_buttonDowns[wxMOUSE_BTN_LEFT];
        else if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_DCLICK)
            ++m_buttonDowns[wxMOUSE_BTN_MIDDLE];
        else if (type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_DCLICK)
            ++m_buttonDowns[wxMOUSE_BTN_RIGHT];
        else if (type == wxEVT_KEY_UP)
            ++m_keyUps;
        else if (type == wxEVT_PAINT && m_paintWatched &&
                 IsWithin(wxDynamicCast(event.GetEventObject(), wxWindow), m_paintWatched))
            ++m_paints;
        return Event_Skip;
    }

    int ButtonUps(int button) const { return Find(m_buttonUps, button); }
    int ButtonDowns(int button) const { return Find(m_buttonDowns, button); }
    int KeyUps() const { return m_keyUps; }
    // Counts the paints of the window or any window inside it from now on, until
    // WatchPaints(nullptr); the window must stay alive meanwhile.
    void WatchPaints(const wxWindow* window)
    {
        m_paintWatched = window;
        m_paints = 0;
    }
    int Paints() const { return m_paints; }

private:
    static int Find(const std::map<int, int>& counts, int key)
    {
        const auto found = counts.find(key);
        return found == counts.end() ? 0 : found->second;
    }
    static bool IsWithin(const wxWindow* window, const wxWindow* outer)
    {
        for (; window; window = window->GetParent())
            if (window == outer)
                return true;
        return false;
    }

    std::map<int, int> m_buttonUps;
    std::map<int, int> m_buttonDowns;
    int m_keyUps = 0;
    const wxWindow* m_paintWatched = nullptr;
    int m_paints = 0;
};

DeliveryWatch* g_watch = nullptr;
wxEventLoopBase* g_loop = nullptr;

void OnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion \"" << cond.utf8_str().data() << "\" failed in " << func.utf8_str().data()
        << ": " << msg.utf8_str().data();
}

// A critical or a warning of the toolkit (GTK, GDK, GLib and the libraries under them) is a
// fault of ours as much as a failed assertion: a window handed a negative size, say. It fails
// the running test; the message is still written as GLib writes it.
GLogWriterOutput FailOnToolkitTrouble(GLogLevelFlags level, const GLogField* fields, gsize count,
                                      gpointer data)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    {
        std::string domain = "(no domain)";
        std::string message;
        for (gsize i = 0; i < count; ++i)
        {
            const std::string key = fields[i].key;
            if (fields[i].length >= 0 || !fields[i].value)
                continue; // not a text
            if (key == "GLIB_DOMAIN")
                domain = static_cast<const char*>(fields[i].value);
            else if (key == "MESSAGE")
                message = static_cast<const char*>(fields[i].value);
        }
        ADD_FAILURE() << domain << ((level & G_LOG_LEVEL_WARNING) ? " warning: " : " critical: ")
                      << message;
    }
    return g_log_writer_default(level, fields, count, data);
}

// Every log message goes to stderr: the GUI log target would otherwise show a dialog.
class StderrLog : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override
    {
        std::fprintf(stderr, "%s\n", text.utf8_str().data());
    }
};

Display* XDisplayOfToolkit()
{
    return wxGetX11Display();
}

// The channel's value scaled to 0..255 from the visual's mask.
int Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long bits = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / bits);
}

wxImage GrabScreen(const wxRect& rect)
{
    Display* display = XDisplayOfToolkit();
    if (!display || rect.width <= 0 || rect.height <= 0)
        return wxImage();
    XSync(display, False);
    const int screen = DefaultScreen(display);
    XImage* shot = XGetImage(display, RootWindow(display, screen), rect.x, rect.y,
                             unsigned(rect.width), unsigned(rect.height), AllPlanes, ZPixmap);
    if (!shot)
        return wxImage();
    wxImage image(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
        {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.SetRGB(x, y, Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask),
                         Channel(pixel, shot->blue_mask));
        }
    XDestroyImage(shot);
    return image;
}

wxPoint ToScreen(wxWindow* window, const wxPoint& clientPoint)
{
    return window->ClientToScreen(clientPoint);
}

bool WaitForButtonUps(int button, int target)
{
    return YieldUntil([&] { return g_watch->ButtonUps(button) >= target; });
}
} // namespace

void ProcessPending()
{
    if (wxTheApp)
        wxTheApp->Yield(true);
}

bool YieldUntil(const std::function<bool()>& cond, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        ProcessPending();
        if (cond())
            return true;
        if (Clock::now() >= deadline)
            return false;
        // Blocks until the next native event, at most a few milliseconds, so the loop does
        // not spin while it waits for the X server.
        if (g_loop)
            g_loop->DispatchTimeout(10);
    }
}

bool RedrawNow(wxWindow* window)
{
    g_watch->WatchPaints(window);
    // No Update(): that paints at once, before the toolkit has laid out windows added since
    // its last frame; the paint that follows a refresh comes after the layout.
    window->Refresh();
    const bool painted = YieldUntil([&] { return g_watch->Paints() > 0; });
    g_watch->WatchPaints(nullptr);
    ProcessPending();
    if (Display* display = XDisplayOfToolkit())
        XSync(display, False);
    return painted;
}

wxImage CaptureClientArea(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    return GrabScreen(wxRect(ToScreen(window, wxPoint(0, 0)), size));
}

wxColour PixelAt(wxWindow* window, const wxPoint& clientPoint)
{
    const wxImage image = GrabScreen(wxRect(ToScreen(window, clientPoint), wxSize(1, 1)));
    if (!image.IsOk())
        return wxNullColour;
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

bool SaveWindowPng(wxWindow* window, const std::string& path)
{
    const wxImage image = CaptureClientArea(window);
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

bool MoveMouseTo(wxWindow* window, const wxPoint& clientPoint)
{
    const wxPoint target = ToScreen(window, clientPoint);
    if (wxGetMousePosition() == target)
        return true;
    wxUIActionSimulator sim;
    if (!sim.MouseMove(target))
        return false;
    // The pointer query is a round trip on the toolkit's own connection, so once it reports
    // the new place, the motion and crossing events it caused are already queued there.
    if (!YieldUntil([&] { return wxGetMousePosition() == target; }))
        return false;
    ProcessPending();
    return true;
}

bool MouseDown(int button)
{
    const int before = g_watch->ButtonDowns(button);
    wxUIActionSimulator sim;
    return sim.MouseDown(button) &&
           YieldUntil([&] { return g_watch->ButtonDowns(button) > before; });
}

bool MouseUp(int button)
{
    const int before = g_watch->ButtonUps(button);
    wxUIActionSimulator sim;
    return sim.MouseUp(button) && WaitForButtonUps(button, before + 1);
}

bool Click(wxWindow* window, const wxPoint& clientPoint, int button)
{
    if (!MoveMouseTo(window, clientPoint))
        return false;
    const int before = g_watch->ButtonUps(button);
    wxUIActionSimulator sim;
    return sim.MouseClick(button) && WaitForButtonUps(button, before + 1);
}

bool DoubleClick(wxWindow* window, const wxPoint& clientPoint, int button)
{
    if (!MoveMouseTo(window, clientPoint))
        return false;
    const int before = g_watch->ButtonUps(button);
    wxUIActionSimulator sim;
    return sim.MouseDblClick(button) && WaitForButtonUps(button, before + 2);
}

bool Drag(wxWindow* window, const wxPoint& from, const wxPoint& to, int button, int steps)
{
    if (!MoveMouseTo(window, from) || !MouseDown(button))
        return false;
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
    {
        const wxPoint step(from.x + (to.x - from.x) * i / steps,
                           from.y + (to.y - from.y) * i / steps);
        if (!MoveMouseTo(window, step))
            return false;
    }
    return MouseUp(button);
}

bool PressKey(int keyCode, int modifiers)
{
    const int before = g_watch->KeyUps();
    wxUIActionSimulator sim;
    return sim.Char(keyCode, modifiers) && YieldUntil([&] { return g_watch->KeyUps() > before; });
}

bool TypeText(const std::string& text)
{
    for (const char c : text)
        if (!PressKey(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool FocusWindow(wxWindow* window)
{
    wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(window), wxTopLevelWindow);
    if (!top)
        return false;
    top->Raise();
    if (!YieldUntil([&] { return top->IsActive(); }))
        return false;
    window->SetFocus();
    // A composite control (a list, say) may hand the focus on to a window inside it.
    return YieldUntil(
        [&]
        {
            for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
                if (focus == window)
                    return true;
            return false;
        },
        2000);
}

EventRecorder::EventRecorder(wxEvtHandler* handler, wxEventType type)
    : m_handler(handler), m_type(type)
{
    m_handler->Bind(wxEventTypeTag<wxEvent>(m_type), &EventRecorder::OnEvent, this);
}

EventRecorder::~EventRecorder()
{
    if (m_handler)
        m_handler->Unbind(wxEventTypeTag<wxEvent>(m_type), &EventRecorder::OnEvent, this);
}

void EventRecorder::OnEvent(wxEvent& event)
{
    m_events.emplace_back(event.Clone());
    event.Skip();
}

int EventRecorder::IntAt(size_t index) const
{
    const auto* command = dynamic_cast<const wxCommandEvent*>(m_events.at(index).get());
    return command ? command->GetInt() : 0;
}

bool EventRecorder::WaitFor(size_t count, int timeoutMs)
{
    return YieldUntil([&] { return m_events.size() >= count; }, timeoutMs);
}

void WxWindowTest::SetUp()
{
    m_frame = new wxFrame(nullptr, wxID_ANY, "window test", wxPoint(kFrameX, kFrameY),
                          wxSize(kFrameWidth, kFrameHeight));
    m_frame->SetClientSize(kFrameWidth, kFrameHeight);
    m_frame->Show();
    ASSERT_TRUE(YieldUntil(
        [&]
        {
            return m_frame->IsShownOnScreen() &&
                   m_frame->GetScreenPosition() == wxPoint(kFrameX, kFrameY) &&
                   m_frame->GetClientSize() == wxSize(kFrameWidth, kFrameHeight);
        }))
        << "the test frame never appeared at its place";
    // Below and right of the frame, inside the 1280x1024 screen the test runs use. (The
    // simulator reads the scale of a shown window, hence only now.)
    const wxPoint away(kFrameX + kFrameWidth + 20, kFrameY + kFrameHeight + 20);
    if (wxGetMousePosition() != away)
    {
        wxUIActionSimulator sim;
        ASSERT_TRUE(sim.MouseMove(away));
        ASSERT_TRUE(YieldUntil([&] { return wxGetMousePosition() == away; }));
    }
    ASSERT_TRUE(RedrawNow(m_frame)) << "the test frame is never painted";
}

void WxWindowTest::TearDown()
{
    if (!m_frame)
        return;
    m_frame->Destroy();
    m_frame = nullptr;
    // Deletion happens at idle time; wait for it so no window outlives its test.
    EXPECT_TRUE(YieldUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}
} // namespace qvtest

int main(int argc, char** argv)
{
    // The helpers read pixels and send input through X11; GTK must not pick Wayland.
    setenv("GDK_BACKEND", "x11", 1);
    // GTK's accessibility bridge talks to D-Bus and leaks there; no test needs it.
    setenv("NO_AT_BRIDGE", "1", 0);
    g_log_set_writer_func(qvtest::FailOnToolkitTrouble, nullptr, nullptr);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
    {
        std::fprintf(stderr, "window tests need an X display: run them under xvfb-run -a\n");
        return 1;
    }
    // Whoever initialises wx first (this or another environment calling wxInitialize) starts
    // the GUI through this application object.
    wxApp::SetInstance(new wxApp);
    if (!wxInitialize(argc, argv))
    {
        std::fprintf(stderr, "cannot initialise the GUI on display %s\n", display);
        return 1;
    }
    wxSetAssertHandler(qvtest::OnWxAssert);
    delete wxLog::SetActiveTarget(new qvtest::StderrLog);
    wxInitAllImageHandlers();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxTheApp->SetExitOnFrameDelete(false);

    int result = 1;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        qvtest::g_loop = &loop;
        qvtest::DeliveryWatch watch;
        qvtest::g_watch = &watch;
        wxEvtHandler::AddFilter(&watch);
        result = RUN_ALL_TESTS();
        wxEvtHandler::RemoveFilter(&watch);
        qvtest::g_watch = nullptr;
        qvtest::g_loop = nullptr;
    }
    delete wxLog::SetActiveTarget(nullptr);
    wxUninitialize();
    return result;
}
