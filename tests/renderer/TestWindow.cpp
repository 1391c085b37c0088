/*
 * Provides a mapped X11 window the renderer can draw into, and reads single pixels back from it as
 * 0 to 255 channels. Every TestWindow shares one display connection, opened on first use and kept
 * open. The State struct holds the display and window, which keeps Xlib types out of the header.
 * The constructor returns only once the server reports the window mapped. The other calls sync, so
 * each request is done before the caller goes on.
 */
#include "tests/renderer/TestWindow.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef QV_HAVE_XCOMPOSITE
#include <X11/extensions/Xcomposite.h>
#endif

namespace rendertest
{
namespace
{
// Scales the masked bits of a pixel to 0 to 255. For example, mask 0xF800 gives shift 11 and bits
// 31, so a field value of 16 becomes 16 * 255 / 31 = 131. With mask 0xFF0000 the value passes
// through unchanged, and an empty mask yields 0.
int Channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return int(value * 255 / bits);
}

// One connection for the whole test program, never closed: an X server resets when its last
// client leaves, and a connection opened during the reset fails.
Display* SharedDisplay()
{
    // The lambda runs once and caches its result, so a failure to connect also stays for the whole
    // program. With DISPLAY unset it fails at once; otherwise it tries 20 times, 100 ms apart,
    // which waits up to about two seconds for a server that is still starting.
    static Display* const display = []() -> Display*
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return nullptr;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (Display* opened = XOpenDisplay(nullptr))
                return opened;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }();
    return display;
}
} // namespace

struct TestWindow::State
{
    Display* display = nullptr;
    Window window = 0;
};

bool TestWindow::DisplayAvailable()
{
    return SharedDisplay() != nullptr;
}

TestWindow::TestWindow(int width, int height) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.display = SharedDisplay();
    if (!s.display)
        throw std::runtime_error("no X display");
    const int screen = DefaultScreen(s.display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(s.display, screen);
    // Override-redirect keeps a window manager from moving or decorating the window, so its size
    // and position stay as asked.
    attributes.override_redirect = True;
    attributes.event_mask = StructureNotifyMask;
    s.window = XCreateWindow(s.display, RootWindow(s.display, screen), 0, 0, unsigned(width),
                             unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
#ifdef QV_HAVE_XCOMPOSITE
    int eventBase = 0;
    int errorBase = 0;
    // Automatic redirection keeps the window's contents in off-screen storage, so overlapping
    // windows do not change what Pixel reads.
    if (XCompositeQueryExtension(s.display, &eventBase, &errorBase))
        XCompositeRedirectWindow(s.display, s.window, CompositeRedirectAutomatic);
#endif
    XMapRaised(s.display, s.window);
    XEvent event;
    // Waits for MapNotify so that drawing and reading back never happen before the window is
    // shown; other structure events are skipped.
    do
        XWindowEvent(s.display, s.window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSync(s.display, False);
}

TestWindow::~TestWindow()
{
    // Only the window is destroyed; the shared display stays open for later windows.
    XDestroyWindow(m_state->display, m_state->window);
    XSync(m_state->display, False);
}

uintptr_t TestWindow::Id() const
{
    // The X window id, widened for the renderer's handle.
    return m_state->window;
}

void TestWindow::Resize(int width, int height)
{
    // The sync returns only after the server has applied the new size, so an immediate read sees
    // it.
    XResizeWindow(m_state->display, m_state->window, unsigned(width), unsigned(height));
    XSync(m_state->display, False);
}

Rgb TestWindow::Pixel(int x, int y)
{
    State& s = *m_state;
    // Reads a 1 x 1 image at (x, y); the masks it carries come from the window's visual, and
    // Channel turns them into components.
    XImage* image = XGetImage(s.display, s.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        throw std::runtime_error("cannot read the window back");
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const Rgb rgb{Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                  Channel(pixel, image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

void TestWindow::ClearAndExpose()
{
    // Width and height of 0 mean up to the window's edges, and True asks the server to send Expose
    // events for the cleared area.
    XClearArea(m_state->display, m_state->window, 0, 0, 0, 0, True);
    XSync(m_state->display, False);
}
} // namespace rendertest
