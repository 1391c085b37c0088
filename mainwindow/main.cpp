// Quorvex, the full edition.
#include "mainwindow/QuorvexApp.h"

#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(CQuorvexApp);

int main(int argc, char** argv)
{
    // The renderer plug-in draws into an X11 window id, which GTK has only on its X11 backend
    // (XWayland on a Wayland desktop).
    setenv("GDK_BACKEND", "x11", 0);
    return wxEntry(argc, argv);
}
