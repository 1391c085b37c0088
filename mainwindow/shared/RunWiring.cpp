/*
 * Adapts the conversion list panel to the run controller's list interface, turns a run's message
 * into a message-box style and answer, and carries a main window's close through the run:
 * BeginClose first, then ShutDown and the settings save under a frozen window, then Destroy.
 */
#include "mainwindow/shared/RunWiring.h"

#include "convertlist/ConvertListPanel.h"
#include "engine/UserMessages.h"

#include <wx/defs.h>
#include <wx/event.h>
#include <wx/window.h>
#include <wx/wupdlock.h>
#include <wx/translation.h>

ConvertRunState CConvertListRun::State() const
{
    return m_list.RunState();
}

bool CConvertListRun::IsHeld() const
{
    return m_list.IsHeld();
}

StartRows CConvertListRun::RowsForStart() const
{
    const CConvertListPanel::RunRows rows = m_list.CountRunRows();
    // Ready rows win over everything else: 3 rows, 2 ticked, 1 ready gives Ready; 3 rows, 2
    // ticked, 0 ready gives OnlyUnreadable; 0 rows gives Empty.
    return StartRowsFor(rows.rows, rows.ticked, rows.ready);
}

void CConvertListRun::HoldForStart(bool hold)
{
    m_list.HoldForStart(hold);
}

int CConvertListRun::StartConvert(IMMAVParameter* params)
{
    return m_list.StartConvert(params);
}

int CConvertListRun::StopConvert()
{
    return m_list.StopConvert();
}

bool ShowRunMessage(const RunMessage& message, wxWindow* window)
{
    const wxString text = wxString::FromUTF8(message.text);
    const wxString caption = wxString::FromUTF8(message.caption);
    // Only a question offers Yes, with No as the default button.
    long style = message.question ? wxYES_NO | wxNO_DEFAULT : wxOK;
    switch (message.icon)
    {
    case RunMessage::Icon::None:
        break;
    case RunMessage::Icon::Error:
        style |= wxICON_ERROR;
        break;
    case RunMessage::Icon::Question:
        style |= wxICON_QUESTION;
        break;
    }
    const int answer =
        ShowUserMessage(message.translateText ? wxGetTranslation(text) : text,
                        message.translateCaption ? wxGetTranslation(caption) : caption, style,
                        message.owned ? window : nullptr);
    return answer == wxYES;
}

void CloseWindowWithRun(wxCloseEvent& event, wxWindow& window, CRunController& run,
                        const std::function<void()>& saveSettings)
{
    if (!run.BeginClose(event.CanVeto()))
    {
        event.Veto();
        return;
    }
    {
        wxWindowUpdateLocker frozen(&window);
        // A close that cannot be vetoed counts as the program's end, so the file in progress is
        // discarded rather than kept as a user's stop keeps it.
        run.ShutDown(!event.CanVeto());
        saveSettings();
    }
    window.Destroy();
}
