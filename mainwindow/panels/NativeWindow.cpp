#include "mainwindow/panels/NativeWindow.h"

#include <dlfcn.h>

#include <wx/utils.h>
#include <wx/window.h>

namespace
{
// GDK's own calls, found in the process (the toolkit has loaded GDK), so the build needs no
// GTK headers.
using EnsureNativeFn = int (*)(GdkWindow*);
using GetXidFn = unsigned long (*)(GdkWindow*);

template <typename Fn> Fn FindGdkCall(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}
} // namespace

uintptr_t GetNativeWindowId(wxWindow* window)
{
    if (!window || wxGetDisplayInfo().type != wxDisplayX11)
        return 0;
    static const auto ensureNative = FindGdkCall<EnsureNativeFn>("gdk_window_ensure_native");
    static const auto getXid = FindGdkCall<GetXidFn>("gdk_x11_window_get_xid");
    GdkWindow* drawing = window->GTKGetDrawingWindow();
    if (!drawing || !ensureNative || !getXid)
        return 0;
    // GTK 3 draws child windows into their top-level's X window unless asked for their own.
    if (!ensureNative(drawing))
        return 0;
    return getXid(drawing);
}
