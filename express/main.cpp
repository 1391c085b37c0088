// QuorvexX, the Express edition.
#include "express/QuorvexXApp.h"

#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(CQuorvexXApp);

int main(int argc, char** argv)
{
    // The plug-ins draw into X11 window ids, which GTK has only on its X11 backend (XWayland
    // on a Wayland desktop).
    setenv("GDK_BACKEND", "x11", 0);
    return wxEntry(argc, argv);
}
