/*
 * Supplies the default progress-dialog port. Each Create builds a wxProgressDialog owned by a
 * ToolkitProgressDialog, whose methods forward to it. ProgressDialogs returns the installed port
 * or this default, and SetProgressDialogPort swaps the global and returns the previous port.
 */
#include "convertlist/ProgressDialogPort.h"

#include <wx/progdlg.h>

namespace
{
class ToolkitProgressDialog : public IProgressDialog
{
public:
    ToolkitProgressDialog(const wxString& title, const wxString& message, int maximum,
                          wxWindow* parent, int style)
        : m_dialog(std::make_unique<wxProgressDialog>(title, message, maximum, parent, style))
    {
    }

    bool Update(int value, const wxString& message) override
    {
        return m_dialog->Update(value, message);
    }
    // Clears the dialog's Cancel state, so the next Update returns true again.
    void Resume() override { m_dialog->Resume(); }
    void Focus() override { m_dialog->SetFocus(); }
    // Handing out the dialog itself lets questions such as the loading loop's cancel prompt open
    // above it.
    wxWindow* Window() override { return m_dialog.get(); }

private:
    std::unique_ptr<wxProgressDialog> m_dialog;
};

class ToolkitProgressDialogs : public IProgressDialogPort
{
public:
    std::unique_ptr<IProgressDialog> Create(const wxString& title, const wxString& message,
                                            int maximum, wxWindow* parent, int style) override
    {
        return std::make_unique<ToolkitProgressDialog>(title, message, maximum, parent, style);
    }
};

ToolkitProgressDialogs g_toolkitProgressDialogs;
IProgressDialogPort* g_port = nullptr;
} // namespace

IProgressDialogPort& ProgressDialogs()
{
    return g_port ? *g_port : g_toolkitProgressDialogs;
}

IProgressDialogPort* SetProgressDialogPort(IProgressDialogPort* port)
{
    IProgressDialogPort* previous = g_port;
    g_port = port;
    return previous;
}
