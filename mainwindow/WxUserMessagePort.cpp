/*
 * Shows user messages as message boxes on the GUI thread. On the main thread the box shows at once
 * and its answer is returned. From another thread the box is posted through m_calls, and the
 * caller gets DefaultAnswer straight away.
 */
#include "mainwindow/WxUserMessagePort.h"

#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/window.h>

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
    if (m_beforeBox)
        m_beforeBox();
    return m_shower(message);
}

void CWxUserMessagePort::LogError(const wxString&) {}

// Yes/No with Cancel answers Cancel, Yes/No alone No, Cancel alone Cancel, anything else OK.
int CWxUserMessagePort::DefaultAnswer(long style)
{
    if (style & wxYES_NO)
        return (style & wxCANCEL) ? wxCANCEL : wxNO;
    if (style & wxCANCEL)
        return wxCANCEL;
    return wxOK;
}

int CWxUserMessagePort::ShowMessageBox(const UserMessage& message)
{
    return wxMessageBox(message.text, message.caption, message.style,
                        static_cast<wxWindow*>(message.parent));
}
