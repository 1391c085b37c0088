#pragma once
// The one channel through which the engine (converter, player, plug-in manager, settings)
// speaks to the user: message boxes, and lines for the error log. The programs install a port
// that shows a box on the GUI thread and, from any other thread, posts it and returns at once;
// tests install a recorder.
// Styles and answers are wxWidgets' message-box constants (wxOK, wxYES_NO,
// wxICON_ERROR, ...; answers wxOK, wxYES, wxNO, wxCANCEL).

#include <wx/string.h>

struct UserMessage
{
    wxString text;
    wxString caption;
    long style = 0;
    void* parent = nullptr; // a wxWindow* when the box has an owner
};

class IUserMessagePort
{
public:
    virtual ~IUserMessagePort() = default;
    virtual int ShowMessage(const UserMessage& message) = 0;
    // A line for the error log, never a box (a plug-in library without Init, say). The
    // programs' error log is switched off, so their port may drop it; unless a port says
    // otherwise, the line goes to the standard error stream.
    virtual void LogError(const wxString& text);
};

// The installed port; without one, messages go to the standard error stream and
// every question is answered with its default (OK or No).
IUserMessagePort& UserMessages();
// Installs a port (null restores the default); returns the previous one.
IUserMessagePort* SetUserMessagePort(IUserMessagePort* port);

// Shorthands: show a box, or log a line, through the installed port.
int ShowUserMessage(const wxString& text, const wxString& caption, long style,
                    void* parent = nullptr);
void LogUserError(const wxString& text);
