/*
 * Puts decoded pictures on a window owned by someone else, over a private X connection opened on
 * first need. SetTarget records the window and its size, and Paint builds an XImage whose pixel
 * memory is a padded frame. Paint then scales the I420 picture into that frame with swscale and
 * sends it synchronously. TakeExposed drains the connection's events to learn when the picture
 * must be drawn again. The window, graphics context, image and scaler live in State and are
 * rebuilt lazily: a new window drops everything tied to the old one, and a new size drops only the
 * image.
 */
#include "plugins/renderer/X11VideoPainter.h"

#include "plugins/picture/PaddedFrame.h"
#include "plugins/renderer/VideoFrame.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern "C"
{
#include <libswscale/swscale.h>
}

namespace
{
// Larger sizes are a broken report, not a window.
constexpr int kMaxSide = 16384;

// Called before each XOpenDisplay here; the once flag makes XInitThreads run a single time per
// process, however many painters open displays.
void EnableXlibThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

// The scaler's name for the layout of the visual's pixels in memory, or AV_PIX_FMT_NONE.
AVPixelFormat PixelFormatOf(const XImage& image)
{
    // The 32- and 24-bit names list bytes in memory order, so the masks are read against the byte
    // order. For example, 32 bpp with red 0xff0000 and blue 0xff lies in memory as blue, green,
    // red, pad on an LSBFirst server (BGRA), and as pad, red, green, blue otherwise (ARGB).
    const bool lsb = image.byte_order == LSBFirst;
    const unsigned long red = image.red_mask;
    const unsigned long green = image.green_mask;
    const unsigned long blue = image.blue_mask;
    if (image.bits_per_pixel == 32 && green == 0xff00)
    {
        if (red == 0xff0000 && blue == 0xff)
            return lsb ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
        if (red == 0xff && blue == 0xff0000)
            return lsb ? AV_PIX_FMT_RGBA : AV_PIX_FMT_ABGR;
    }
    if (image.bits_per_pixel == 24 && green == 0xff00)
    {
        if (red == 0xff0000 && blue == 0xff)
            return lsb ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
        if (red == 0xff && blue == 0xff0000)
            return lsb ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
    }
    // At 16 bpp only the 5-6-5 layout is known, and the byte order picks its little- or big-endian
    // name; every other depth or mask set gives AV_PIX_FMT_NONE.
    if (image.bits_per_pixel == 16 && red == 0xf800 && green == 0x07e0 && blue == 0x001f)
        return lsb ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_RGB565BE;
    return AV_PIX_FMT_NONE;
}
} // namespace

struct CX11VideoPainter::State
{
    Display* display = nullptr;
    // Set after the first failed XOpenDisplay, so the failure is reported once and not retried by
    // this object.
    bool displayFailed = false;
    Window window = 0;
    int width = 0;
    int height = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // Set for a visual Paint cannot fill; DropWindow clears it, so each new target is tried
    // afresh.
    bool unsupported = false;
    XImage* image = nullptr;
    // The image's pixels, in a frame the scaler may store past a row's end.
    FramePtr pixels;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    SwsContext* scaler = nullptr;

    ~State()
    {
        // The window's GC is freed before the display closes, because freeing it needs the
        // connection.
        DropWindow();
        sws_freeContext(scaler);
        if (display)
            XCloseDisplay(display);
    }

    bool OpenDisplay()
    {
        // Returns the cached outcome after the first attempt.
        if (display || displayFailed)
            return display != nullptr;
        EnableXlibThreads();
        display = XOpenDisplay(nullptr);
        if (!display)
        {
            displayFailed = true;
            std::fprintf(stderr, "renderer: cannot open the X display; video is not shown\n");
        }
        return display != nullptr;
    }

    void DropImage()
    {
        if (image)
        {
            // The pixels are ours; XDestroyImage would free them with the wrong allocator.
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
        // Released only after the image no longer points into it.
        pixels.reset();
    }

    void DropWindow()
    {
        DropImage();
        if (gc)
            XFreeGC(display, gc);
        gc = nullptr;
        // The display stays open across windows; only what belonged to the old window goes.
        window = 0;
        visual = nullptr;
        unsupported = false;
    }

    void AdoptWindow(Window id)
    {
        // The previous window's state goes first, so a failure below leaves no window at all
        // rather than the old one.
        DropWindow();
        if (!id || !OpenDisplay())
            return;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, id, &attributes))
            return;
        if (attributes.visual->c_class != TrueColor)
        {
            std::fprintf(stderr, "renderer: the window's visual is not TrueColor; video is not "
                                 "shown\n");
            // The window is still adopted, so its events are read and IsWatching stays true, but
            // Paint refuses to draw.
            unsupported = true;
        }
        window = id;
        visual = attributes.visual;
        depth = attributes.depth;
        gc = XCreateGC(display, window, 0, nullptr);
        // Our own interest in the window: its owner repaints its background when it is
        // uncovered, and the picture has to come back while playback is paused.
        XSelectInput(display, window, ExposureMask);
    }

    bool MakeImage()
    {
        if (image)
            return true;
        // A throwaway image with no pixel memory shows the masks and byte order Xlib uses for this
        // visual; with a null data pointer, destroying it frees no pixels.
        XImage* probe = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                     unsigned(width), unsigned(height), 32, 0);
        if (!probe)
            return false;
        format = PixelFormatOf(*probe);
        XDestroyImage(probe);
        if (format == AV_PIX_FMT_NONE)
        {
            if (!unsupported)
                std::fprintf(stderr, "renderer: no pixel layout for the window's visual\n");
            unsupported = true;
            return false;
        }
        // The format's pixels are as wide as the visual's, so the frame's rows hold the
        // image's.
        if (!PreparePaddedFrame(pixels, width, height, format))
            return false;
        // bytes_per_line is the frame's padded stride, so XPutImage steps over the padding the
        // scaler may write.
        image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(pixels->data[0]), unsigned(width),
                             unsigned(height), 32, pixels->linesize[0]);
        if (!image)
        {
            pixels.reset();
            return false;
        }
        return true;
    }
};

CX11VideoPainter::CX11VideoPainter() : m_state(std::make_unique<State>()) {}

CX11VideoPainter::~CX11VideoPainter() = default;

void CX11VideoPainter::SetTarget(uintptr_t window, int width, int height)
{
    State& s = *m_state;
    // Negative sizes become 0, leaving nothing to draw; larger ones are capped at kMaxSide.
    width = std::clamp(width, 0, kMaxSide);
    height = std::clamp(height, 0, kMaxSide);
    if (Window(window) != s.window)
        s.AdoptWindow(Window(window));
    // A new size needs a new image; the scaler follows by itself, because sws_getCachedContext
    // sees different sizes.
    if (width != s.width || height != s.height)
        s.DropImage();
    s.width = width;
    s.height = height;
}

bool CX11VideoPainter::Paint(const CVideoFrame& frame)
{
    State& s = *m_state;
    if (!s.window || s.unsupported || s.width <= 0 || s.height <= 0 || frame.Width() <= 0 ||
        frame.Height() <= 0)
        return false;
    // Built on the first Paint after a target or size change; all sizes are positive here, so the
    // unsigned casts in MakeImage are exact.
    if (!s.MakeImage())
        return false;
    // Reuses the scaler while the picture size, window size and format match the last call, and
    // replaces it otherwise. A 1920x1080 picture is stretched to fill a 640x360 window exactly.
    s.scaler =
        sws_getCachedContext(s.scaler, frame.Width(), frame.Height(), AV_PIX_FMT_YUV420P, s.width,
                             s.height, s.format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return false;
    const uint8_t* const source[4] = {frame.Plane(0), frame.Plane(1), frame.Plane(2), nullptr};
    const int sourceStrides[4] = {frame.Stride(0), frame.Stride(1), frame.Stride(2), 0};
    // sws_scale returns the rows it wrote; 0 or an error leaves the image unsent.
    if (sws_scale(s.scaler, source, sourceStrides, 0, frame.Height(), s.pixels->data,
                  s.pixels->linesize) <= 0)
        return false;
    XPutImage(s.display, s.window, s.gc, s.image, 0, 0, 0, 0, unsigned(s.width),
              unsigned(s.height));
    // The picture is on the screen when this returns, and the connection never runs ahead
    // of the server by more than one picture.
    XSync(s.display, False);
    return true;
}

bool CX11VideoPainter::TakeExposed()
{
    State& s = *m_state;
    if (!s.display)
        return false;
    bool exposed = false;
    // Every waiting event is taken, whatever its type, so the queue empties on each call. Only the
    // last Expose of a series (count 0) on the target window counts, and several series still give
    // a single true.
    while (XPending(s.display) > 0)
    {
        XEvent event;
        XNextEvent(s.display, &event);
        if (event.type == Expose && event.xexpose.window == s.window && event.xexpose.count == 0)
            exposed = true;
    }
    return exposed;
}

bool CX11VideoPainter::IsWatching() const
{
    // With no display (never opened, or failed) or no window, no events are read.
    return m_state->display && m_state->window;
}

int CX11VideoPainter::Width() const
{
    return m_state->width;
}

int CX11VideoPainter::Height() const
{
    return m_state->height;
}
