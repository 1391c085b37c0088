// The full edition's side of a conversion run: the start/stop command, the start and stop
// routines, and the notices of the list and the explorer.
#include "controls/exTbButton.h"
#include "convertlist/ConvertListPanel.h"
#include "engine/ParameterManager.h"
#include "engine/ProfileEntry.h"
#include "engine/ResourceBitmap.h"
#include "engine/Resources.h"
#include "engine/UserMessages.h"
#include "mainwindow/FrameLayout.h"
#include "mainwindow/InfoPanel.h"
#include "mainwindow/PreviewWin.h"
#include "mainwindow/QuorvexFrame.h"
#include "mainwindow/StartStopLook.h"
#include "profiles/ProfilePanel.h"

#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/translation.h>

template <typename Call> void CQuorvexFrame::OnGuiThread(Call call)
{
    if (wxIsMainThread())
        call();
    else
        m_calls.Post(call);
}

exTbButton* CQuorvexFrame::GetStartStopTool() const
{
    if (!m_toolBar)
        return nullptr;
    return dynamic_cast<exTbButton*>(m_toolBar->FindControl(ID_START_STOP));
}

void CQuorvexFrame::OnStartStop(wxCommandEvent& event)
{
    if (!m_convertList || m_control.IsClosing())
        return;
    const auto command = m_commands->GetIds().list;
    const ListCommand which = event.GetId() == command.startStop ? ListCommand::StartStop
                              : event.GetId() == command.start   ? ListCommand::Start
                                                                 : ListCommand::Stop;
    const bool start = IsStartRequest(which, m_convertList->m_busy);
    m_convertList->SetFocus();
    if (start)
    {
        RequestStart();
        return;
    }
    // Stopping an idle list changes nothing.
    if (m_convertList->m_busy)
        StartStopThread::Launch(*this, m_control, false);
}

bool CQuorvexFrame::RequestStart()
{
    // Refused before anything is touched: the parameter set is in use while a run goes on or
    // a start is under way.
    if (!CanRequestStart(m_commands->ReadListState()))
        return false;
    if (m_profilePanel && !m_profilePanel->GetUnreadableProfile().empty())
    {
        ShowUnreadableProfile(m_profilePanel->GetUnreadableProfile(), this);
        return false;
    }
    if (!m_profilePanel || !m_profilePanel->HasOutputFolder())
    {
        ShowUserMessage(_("Please enter an output folder."), _("Quorvex"), wxOK | wxICON_ERROR,
                        this);
        if (m_profilePanel)
            m_profilePanel->SelectOutputFolderRow();
        return false;
    }
    if (!m_control.TryBeginStart())
        return false;

    // What the start needs from windows is read here, on the GUI thread. The player lets go
    // of the parameter set first: the set is refilled and marked as driving a conversion.
    IMMAVParameter* params = nullptr;
    try
    {
        if (m_previewPanel && m_previewPanel->GetPlayerState() != MM_STATE_STOPPED)
            m_previewPanel->Stop();
        params = m_parameterSource ? m_parameterSource->GetParameters() : nullptr;
        if (auto* filled = dynamic_cast<CParameterManager*>(params))
            filled->m_converting = 1;
    }
    catch (...)
    {
        params = nullptr;
    }
    if (!params || !StartStopThread::Launch(*this, m_control, true, params))
    {
        m_control.EndStart();
        return false;
    }
    return true;
}

int CQuorvexFrame::RunStart(IMMAVParameter* params)
{
    m_converter.ResetRun();
    return StartConvert(params);
}

int CQuorvexFrame::StartConvert(IMMAVParameter* params)
{
    if (!params || !m_convertList)
        return -1;
    m_converter.SetParameter(params);
    return m_convertList->StartConvert(params);
}

int CQuorvexFrame::RunStop()
{
    return StopConvert();
}

int CQuorvexFrame::StopConvert()
{
    // The list's stop: it marks the run as stopping, tells this window, stops the converter
    // (which waits for a conversion call under way) and ends the file as cancelled.
    if (m_convertList)
        m_convertList->StopConvert();
    return 0;
}

void CQuorvexFrame::OnRequestFailed(bool)
{
    // Whatever the list had begun is stopped and reported as cancelled.
    StopConvert();
}

void CQuorvexFrame::ShowStartStopLook(bool running)
{
    exTbButton* tool = GetStartStopTool();
    if (!tool)
        return;
    const StartStopLook& look = StartStopLookFor(running);
    const wxString& prefix = GetResPrefix();
    tool->SetForegroundColour(look.labelColour);
    tool->SetBitmaps(LoadResBitmap(prefix, look.normalPicture),
                     LoadResBitmap(prefix, look.disabledPicture));
    tool->SetLabel(look.label, true);
    tool->SetToolTip(look.tip);
    tool->Refresh();
    tool->Update();
    tool->DoEnable();
    if (m_toolBar)
        m_toolBar->Realize();
}

int CQuorvexFrame::AddMediaFile(const wchar_t* path)
{
    return m_convertList ? m_convertList->AddFile(path) : -1;
}

int CQuorvexFrame::OpenMediaList(const wchar_t* path)
{
    return m_convertList ? m_convertList->AddListFile(path) : -1;
}

int CQuorvexFrame::OnFileAdding(const wchar_t*)
{
    if (m_previewPanel && m_previewPanel->GetPlayerState() != MM_STATE_STOPPED)
        m_previewPanel->Stop();
    return 0;
}

int CQuorvexFrame::OnItemEditing(MediaFileInfo* item)
{
    return OnFileAdding(item ? item->srcPath : nullptr);
}

int CQuorvexFrame::SelectItem(MediaFileInfo* item)
{
    if (m_previewPanel)
        m_previewPanel->SetSelectedItem(item);
    return ShowItemInfo(item);
}

int CQuorvexFrame::ShowItemInfo(MediaFileInfo* item)
{
    if (!m_infoPanel)
        return 0;
    if (item)
        m_infoPanel->ShowMediaInfo(item);
    else
        m_infoPanel->ShowQuickStart();
    return 0;
}

int CQuorvexFrame::OnConvertStarting()
{
    OnGuiThread(
        [this]
        {
            if (exTbButton* tool = GetStartStopTool())
                tool->DoDisable();
        });
    return 0;
}

int CQuorvexFrame::OnConvertStopping()
{
    return OnConvertStarting();
}

int CQuorvexFrame::OnConvertStarted()
{
    OnGuiThread(
        [this]
        {
            m_control.EndStart();
            ShowStartStopLook(true);
            m_statusShown = StatusTextFor(true);
            SetStatusText(m_statusShown, 0);
            if (m_previewPanel)
                m_previewPanel->Enable(false);
            if (m_profilePanel)
                m_profilePanel->Enable(false);
        });
    return 0;
}

int CQuorvexFrame::OnConvertStopped(int, MediaFileInfo*)
{
    OnGuiThread(
        [this]
        {
            m_control.EndStart();
            ShowStartStopLook(false);
            m_statusShown = StatusTextFor(false);
            SetStatusText(m_statusShown, 0);
            if (m_profilePanel)
                m_profilePanel->Enable(true);
            if (m_previewPanel)
                m_previewPanel->Enable(true);
        });
    return 0;
}
