/*
 * Holds one global override for showing modal dialogs, falling back to a toolkit port that calls
 * the dialog's own ShowModal.
 */
#include "convertlist/ModalDialogPort.h"

#include <wx/dialog.h>

namespace
{
class ToolkitModalDialogs : public IModalDialogPort
{
public:
    int ShowModal(wxDialog& dialog) override { return dialog.ShowModal(); }
};

ToolkitModalDialogs g_toolkitModalDialogs;
IModalDialogPort* g_port = nullptr;
} // namespace

IModalDialogPort& ModalDialogs()
{
    return g_port ? *g_port : g_toolkitModalDialogs;
}

IModalDialogPort* SetModalDialogPort(IModalDialogPort* port)
{
    IModalDialogPort* previous = g_port;
    g_port = port;
    // Returning the old value lets a caller restore it later by passing it back.
    return previous;
}
