/*
 * Looks up gtk_dialog_response once through dlsym and calls it on the box's native handle with the
 * closed-window response.
 */
#include "platform/gui/NativeDialog.h"

#include <dlfcn.h>
#include <wx/window.h>

namespace
{
// GTK_RESPONSE_DELETE_EVENT: the answer of a dialog whose window was closed.
constexpr int kResponseWindowClosed = -4;

using DialogResponse = void (*)(void* dialog, int response);

DialogResponse ToolkitDialogResponse()
{
    // Looked up on first use only; null when the process holds no such symbol.
    static const auto respond =
        reinterpret_cast<DialogResponse>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    return respond;
}
} // namespace

bool EndNativeDialog(wxWindow* box)
{
    const DialogResponse respond = ToolkitDialogResponse();
    if (!respond || !box || !box->GetHandle())
        return false;
    respond(box->GetHandle(), kResponseWindowClosed);
    return true;
}
