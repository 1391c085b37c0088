#pragma once
// Window tests under an X server (Xvfb in the test runs). Declare the test with
// qv_add_window_test(name SOURCES ... LIBS ...) in CMake: that links this support, which brings
// its own main (GTK on the X11 backend, one wxApp for the program, image handlers and the ZIP
// archive file system registered as the programs do, a failed wx assertion fails the running
// test instead of opening a dialog, and so does a critical or warning that GTK, GDK or GLib
// logs, log messages go to stderr). Derive the fixture from
// WxWindowTest to get a shown frame at a fixed place on the screen (FrameWindow()), put the window
// under test in it, drive it with the input helpers below (real XTest input; each returns once the
// toolkit has delivered the input, false when it never arrived), wait for results with YieldUntil
// (never sleep), and check drawing with RedrawNow followed by PixelAt. Two clicks at the same place
// in quick succession make a double-click, as they would for a user.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/mousestate.h>
#include <wx/weakref.h>

namespace qvtest
{
// Pumps the event loop (native events, queued wx events, idle handling) until cond() holds or
// timeoutMs passes; answers cond()'s last value. cond is checked between events only, so when
// it becomes true every handler of the event that made it true has returned.
bool YieldUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

// Handles whatever is pending now (native events, queued wx events, idle) without waiting.
void ProcessPending();

// Repaints the whole window, waits until its paint handler has run and the drawing has
// reached the X server; false when no paint came (a hidden window, say).
bool RedrawNow(wxWindow* window);

// What the screen shows at a point of the window's client area (as a user would see it,
// so another window on top would show instead). Call RedrawNow first after a change.
wxColour PixelAt(wxWindow* window, const wxPoint& clientPoint);

// The window's client area as the screen shows it, and the same saved as a PNG file.
wxImage CaptureClientArea(wxWindow* window);
bool SaveWindowPng(wxWindow* window, const std::string& path);

// Real input through wxUIActionSimulator. Points are in the window's client coordinates.
// MoveMouseTo returns once the pointer is there and the resulting motion events have been
// handled; the button helpers once the release (or the key's release) has been handled by
// whichever window received it.
bool MoveMouseTo(wxWindow* window, const wxPoint& clientPoint);
bool MouseDown(int button = wxMOUSE_BTN_LEFT);
bool MouseUp(int button = wxMOUSE_BTN_LEFT);
bool Click(wxWindow* window, const wxPoint& clientPoint, int button = wxMOUSE_BTN_LEFT);
bool DoubleClick(wxWindow* window, const wxPoint& clientPoint, int button = wxMOUSE_BTN_LEFT);
// Presses at from, moves to to in steps (each one arrived), releases there.
bool Drag(wxWindow* window, const wxPoint& from, const wxPoint& to, int button = wxMOUSE_BTN_LEFT,
          int steps = 8);
// keyCode as for wxUIActionSimulator::Char (a WXK_ code or a character), modifiers wxMOD_*.
bool PressKey(int keyCode, int modifiers = wxMOD_NONE);
bool TypeText(const std::string& text);

// Gives the window's top-level window the X input focus and the window the wx focus; true
// once the top-level window is active and the focus is on the window or a window inside it.
bool FocusWindow(wxWindow* window);

// Records events of one type reaching a handler (bound dynamically, so it sees them before
// the handler's own event table; every event is passed on). For command events that travel
// upwards, bind it on the receiving parent. It may outlive the handler.
class EventRecorder
{
public:
    EventRecorder(wxEvtHandler* handler, wxEventType type);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    size_t Count() const { return m_events.size(); }
    const wxEvent& At(size_t index) const { return *m_events.at(index); }
    const wxEvent& Last() const { return *m_events.back(); }
    // The integer and identifier of a recorded command event.
    int IntAt(size_t index) const;
    void Clear() { m_events.clear(); }
    // Yields until at least count events have arrived.
    bool WaitFor(size_t count, int timeoutMs = 5000);

private:
    void OnEvent(wxEvent& event);

    wxWeakRef<wxEvtHandler> m_handler;
    wxEventType m_type;
    std::vector<std::unique_ptr<wxEvent>> m_events;
};

// A shown, empty top-level frame at a fixed place and size, destroyed after each test. The
// pointer is moved off the frame first, so no test starts with it over its windows.
class WxWindowTest : public testing::Test
{
public:
    static constexpr int kFrameX = 480;
    static constexpr int kFrameY = 360;
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;

    wxFrame* FrameWindow() const { return m_frame; }

private:
    wxFrame* m_frame = nullptr;
};
} // namespace qvtest

// Readable failure messages for the toolkit's value types (found by argument lookup).
inline void PrintTo(const wxColour& colour, std::ostream* out)
{
    if (colour.IsOk())
        *out << "rgb(" << int(colour.Red()) << ", " << int(colour.Green()) << ", "
             << int(colour.Blue()) << ")";
    else
        *out << "(no colour)";
}
inline void PrintTo(const wxPoint& point, std::ostream* out)
{
    *out << "(" << point.x << ", " << point.y << ")";
}
inline void PrintTo(const wxSize& size, std::ostream* out)
{
    *out << size.x << "x" << size.y;
}
