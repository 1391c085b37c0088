// The Express window's side of a conversion run: the start/stop command, the start and stop
// routines on the start/stop thread, and the conversion list's notices.
#include "controls/exChoiceCtrl.h"
#include "convertlist/ConvertListPanel.h"
#include "engine/ProfileEntry.h"
#include "engine/ResourceBitmap.h"
#include "engine/Resources.h"
#include "engine/UserMessages.h"
#include "express/QuorvexXFrame.h"
#include "express/exBitmapButton.h"
#include "mainwindow/StartStopLook.h"
#include "mainwindow/StartStopThread.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/translation.h>

template <typename Call> void CQuorvexXFrame::OnGuiThread(Call call)
{
    if (wxIsMainThread())
        call();
    else
        m_calls.Post(call);
}

void CQuorvexXFrame::OnStartStop(wxCommandEvent& event)
{
    if (m_control.IsClosing())
        return;
    // The folder comes first, so a stop asked for with an empty folder is refused too.
    if (!HasOutputFolderText(m_outFolderText->GetValue()))
    {
        ShowUserMessage("Please enter an output folder.", _(kMessageCaption), wxOK | wxICON_ERROR,
                        this);
        m_outFolderText->SetFocus();
        return;
    }
    const ListCommandIds& ids = m_commands->GetIds().list;
    const ListCommand which = event.GetId() == ids.startStop ? ListCommand::StartStop
                              : event.GetId() == ids.start   ? ListCommand::Start
                                                             : ListCommand::Stop;
    if (IsStartRequest(which, m_convertList->m_busy))
    {
        RequestStart();
        return;
    }
    // Stopping an idle list changes nothing.
    if (!m_convertList->m_busy)
        return;
    m_startButton->Enable(false);
    if (!StartStopThread::Launch(*this, m_control, false))
        m_startButton->Enable(true);
}

bool CQuorvexXFrame::RequestStart()
{
    // Refused before anything is touched while a run, a start or a stop is under way: the
    // converter may still hold the last run's set.
    if (!CanRequestStart(m_commands->ReadListState()) || m_control.RequestsUnderWay() > 0)
        return false;

    // What the start needs from the controls, read here on the GUI thread; the run gets a set
    // of its own, filled now, so choosing another profile later cannot change it.
    StartSnapshot snapshot;
    snapshot.profile = m_chosenProfile;
    snapshot.outFolder = m_outFolderText->GetValue();
    snapshot.overwrite = m_overwriteCheck->GetValue();
    snapshot.merge = m_mergeCheck->GetValue();
    auto params = std::make_unique<CParameterManager>();
    if (FillStartParameters(snapshot, *params) != 0)
    {
        if (snapshot.profile)
            ShowUnreadableProfile(snapshot.profile->m_name, this);
        return false;
    }
    if (!m_control.TryBeginStart())
        return false;

    // The converter lets go of the last run's set before that set is freed.
    m_converter.ResetRun();
    m_runParams = std::move(params);
    m_startButton->Enable(false);
    IMMAVParameter* handed =
        m_wrapRunParameters ? m_wrapRunParameters(*m_runParams) : m_runParams.get();
    if (!StartStopThread::Launch(*this, m_control, true, handed))
    {
        m_control.EndStart();
        m_startButton->Enable(true);
        return false;
    }
    return true;
}

int CQuorvexXFrame::RunStart(IMMAVParameter* params)
{
    m_converter.ResetRun();
    return StartConvert(params);
}

int CQuorvexXFrame::StartConvert(IMMAVParameter* params)
{
    if (!params || !m_convertList)
        return -1;
    m_converter.SetParameter(params);
    return m_convertList->StartConvert(params);
}

int CQuorvexXFrame::RunStop()
{
    return StopConvert();
}

int CQuorvexXFrame::StopConvert()
{
    // The list's stop: it marks the run as stopping, tells this window, stops the converter
    // (which waits for a conversion call under way) and ends the file as cancelled.
    if (m_convertList)
        m_convertList->StopConvert();
    return 0;
}

void CQuorvexXFrame::OnRequestFailed(bool start)
{
    // The start/stop bookkeeping gives up the starting flag. A start may have failed after the
    // list began its run: that run is stopped and reported as cancelled, or the list would
    // stay busy with nothing converting and could neither start nor close without a question.
    if (start)
        StopConvert();
}

void CQuorvexXFrame::ShowStartStopLook(bool running)
{
    const StartStopLook& look = StartStopLookFor(running);
    const wxString& prefix = GetResPrefix();
    m_startButton->SetLabelColour(look.labelColour);
    m_startButton->SetLabel(look.label);
    m_startButton->SetBitmapLabel(LoadResBitmap(prefix, look.normalPicture));
    m_startButton->SetBitmapDisabled(LoadResBitmap(prefix, look.disabledPicture));
    m_startButton->SetToolTip(look.tip);
    m_startButton->Enable(true);
}

int CQuorvexXFrame::OnFileAdding(const wchar_t*)
{
    return 0;
}

int CQuorvexXFrame::OnItemEditing(MediaFileInfo*)
{
    return 0;
}

int CQuorvexXFrame::SelectItem(MediaFileInfo* item)
{
    return ShowItemInfo(item);
}

int CQuorvexXFrame::ShowItemInfo(MediaFileInfo*)
{
    return 0;
}

int CQuorvexXFrame::OnConvertStarting()
{
    OnGuiThread([this] { m_startButton->Enable(false); });
    return 0;
}

int CQuorvexXFrame::OnConvertStopping()
{
    return OnConvertStarting();
}

int CQuorvexXFrame::OnConvertStarted()
{
    OnGuiThread(
        [this]
        {
            m_control.EndStart();
            m_running = true;
            ShowStartStopLook(true);
            EnableOutputControls(false);
        });
    return 0;
}

int CQuorvexXFrame::OnConvertStopped(int result, MediaFileInfo* item)
{
    // The text is taken now: the record may be freed before a handed-over call runs.
    const std::optional<wxString> failure = FailedFileText(result, item);
    OnGuiThread(
        [this, failure]
        {
            m_control.EndStart();
            m_running = false;
            ShowStartStopLook(false);
            EnableOutputControls(true);
            if (failure)
                ShowUserMessage(*failure, kExpressCaption, wxOK | wxICON_ERROR);
        });
    return 0;
}
