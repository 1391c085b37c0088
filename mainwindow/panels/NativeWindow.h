#pragma once
// The native window a renderer plug-in draws into: on X11 the window id of a window's own
// drawing area, made a real X window so that another connection can paint into it.

#include <cstdint>

class wxWindow;

// 0 when there is none yet (the window is not realized) or the display is not X11.
uintptr_t GetNativeWindowId(wxWindow* window);
