#pragma once
// The progress dialog shown while many files are loaded into the conversion list (by the
// file dialog, a drop or the explorer). The programs use the toolkit's dialog; tests install a
// port whose dialogs record what they were told and press Cancel when the test says.

#include <memory>
#include <wx/string.h>

class wxWindow;

class IProgressDialog
{
public:
    virtual ~IProgressDialog() = default;
    // Shows the value and the message; false when the user has pressed Cancel.
    virtual bool Update(int value, const wxString& message) = 0;
    // Takes back a Cancel press, so the dialog goes on.
    virtual void Resume() = 0;
    virtual void Focus() = 0;
    // The dialog's window, which the questions it raises belong to; null when it has none.
    virtual wxWindow* Window() { return nullptr; }
};

class IProgressDialogPort
{
public:
    virtual ~IProgressDialogPort() = default;
    // A shown dialog; it goes away when the returned object is destroyed. style takes the
    // toolkit's wxPD_* flags.
    virtual std::unique_ptr<IProgressDialog> Create(const wxString& title, const wxString& message,
                                                    int maximum, wxWindow* parent, int style) = 0;
};

// The installed port; without one, the toolkit's progress dialog.
IProgressDialogPort& ProgressDialogs();
// Installs a port (null restores the toolkit's); returns the previous one.
IProgressDialogPort* SetProgressDialogPort(IProgressDialogPort* port);
