/*
 * Shows user messages as message boxes. On the GUI thread ShowMessage shows a box at once; from
 * any other thread it posts a copy through m_calls and returns the default answer. ShowNow skips
 * the box once termination is requested. ShowMessageBox keeps each open box in g_openBoxes so
 * EndOpenBoxes can end them.
 */
#include "mainwindow/shared/WxUserMessagePort.h"

#include "engine/TerminationRequest.h"
#include "platform/gui/NativeDialog.h"

#include <algorithm>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/window.h>

wxString WithBreakChances(const wxString& text, size_t longestRun)
{
    wxString broken;
    size_t run = 0;
    for (const wxUniChar c : text)
    {
        // Any white space, or an existing zero-width space, restarts the count, so text that is
        // already broken gains no extra chances.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == wxUniChar(0x200B))
        {
            run = 0;
        }
        else if (run == longestRun)
        {
            // With longestRun 3, "abcdefg" becomes abc, break, def, break, g, because the
            // character after each break starts a new run of 1.
            broken += wxUniChar(0x200B);
            run = 1;
        }
        else
        {
            ++run;
        }
        broken += c;
    }
    return broken;
}

CWxUserMessagePort::CWxUserMessagePort(BoxShower shower)
    : m_shower(shower ? std::move(shower) : BoxShower(&CWxUserMessagePort::ShowMessageBox))
{
}

CWxUserMessagePort::~CWxUserMessagePort() = default;

int CWxUserMessagePort::ShowMessage(const UserMessage& message)
{
    if (wxIsMainThread())
        return ShowNow(message);
    // The window that asked may be gone by the time the box shows.
    UserMessage posted = message;
    posted.parent = nullptr;
    m_calls.Post([this, posted] { ShowNow(posted); });
    return DefaultAnswer(message.style);
}

int CWxUserMessagePort::ShowNow(const UserMessage& message)
{
    // Nobody is left to answer once the session ends, and the settings are yet to be written.
    if (TerminationRequested())
        return DefaultAnswer(message.style);
    if (m_beforeBox)
        m_beforeBox();
    return m_shower(message);
}

void CWxUserMessagePort::LogError(const wxString&) {}

int CWxUserMessagePort::DefaultAnswer(long style)
{
    if (style & wxYES_NO)
        return (style & wxCANCEL) ? wxCANCEL : wxNO;
    if (style & wxCANCEL)
        return wxCANCEL;
    return wxOK;
}

namespace
{
// The boxes shown now, the newest last; GUI thread only.
std::vector<wxMessageDialog*> g_openBoxes;
} // namespace

int CWxUserMessagePort::ShowMessageBox(const UserMessage& message)
{
    // What wxMessageBox does, with the box known while it is open.
    long style = message.style;
    // A style that neither asks for no icon nor names one gets a question icon when it has Yes,
    // else an information icon.
    if (!(style & wxICON_NONE) && !(style & wxICON_MASK))
        style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
    wxMessageDialog box(static_cast<wxWindow*>(message.parent), WithBreakChances(message.text),
                        message.caption, style);
    g_openBoxes.push_back(&box);
    const int answer = box.ShowModal();
    g_openBoxes.erase(std::find(g_openBoxes.begin(), g_openBoxes.end(), &box));
    // Maps the dialog's button id back to the style flag the caller asked with, and any other id,
    // as from a closed or ended box, counts as Cancel.
    switch (answer)
    {
    case wxID_OK:
        return wxOK;
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    case wxID_HELP:
        return wxHELP;
    default:
        return wxCANCEL;
    }
}

bool CWxUserMessagePort::EndOpenBoxes()
{
    // Works newest first, so the innermost modal loop is ended before the ones beneath it.
    for (auto box = g_openBoxes.rbegin(); box != g_openBoxes.rend(); ++box)
        EndNativeDialog(*box);
    return !g_openBoxes.empty();
}
