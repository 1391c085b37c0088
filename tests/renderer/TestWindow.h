#pragma once
// A plain X11 window for the renderer to draw into, with its own display connection, and a
// way to read back what is on it. Kept apart so that no Xlib macro reaches the tests.

#include <cstdint>
#include <memory>

namespace rendertest
{
struct Rgb
{
    int r, g, b;
};

class TestWindow
{
public:
    // True when an X display can be opened (under Xvfb in the test runs).
    static bool DisplayAvailable();

    // Mapped, black, and kept off-screen by the server so that other programs' windows on
    // the same display cannot cover what the test reads back.
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    uintptr_t Id() const;
    void Resize(int width, int height);
    Rgb Pixel(int x, int y);
    // Clears the window to black and tells every client that asked that it was uncovered.
    void ClearAndExpose();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
} // namespace rendertest
