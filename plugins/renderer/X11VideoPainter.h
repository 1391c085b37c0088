#pragma once
// Draws I420 pictures into a foreign X11 window (the player panel's), scaled to the size the
// window's owner reports. It has its own display connection, so it is used from one thread
// only (the renderer's) and never touches the toolkit's connection.

#include <cstdint>
#include <memory>

class CVideoFrame;

class CX11VideoPainter
{
public:
    CX11VideoPainter();
    ~CX11VideoPainter();
    CX11VideoPainter(const CX11VideoPainter&) = delete;
    CX11VideoPainter& operator=(const CX11VideoPainter&) = delete;

    // A window id of 0, or a size without area, leaves nothing to draw into.
    void SetTarget(uintptr_t window, int width, int height);
    // False when nothing was drawn (no target, no display, a visual it cannot fill).
    bool Paint(const CVideoFrame& frame);
    // Reads the events waiting on the connection; true when the target was uncovered and
    // needs its picture again.
    bool TakeExposed();

    // True while a window is followed for its events.
    bool IsWatching() const;
    int Width() const;
    int Height() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
