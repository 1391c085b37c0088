// The full edition's side of a conversion run: how the window shows what CRunController does,
// and the notices of the list and the explorer.
#include "controls/exTbButton.h"
#include "convertlist/ConvertListPanel.h"
#include "engine/ParameterManager.h"
#include "engine/Resources.h"
#include "engine/gui/ResourceBitmap.h"
#include "mainwindow/QuorvexFrame.h"
#include "mainwindow/panels/InfoPanel.h"
#include "mainwindow/panels/PreviewWin.h"
#include "mainwindow/shared/RunWiring.h"
#include "mainwindow/shared/StartStopLook.h"
#include "profiles/ProfilePanel.h"

#include <wx/toolbar.h>

// Null when there is no tool bar, or when the control under ID_START_STOP is not an exTbButton.
// Every IRunView method that touches the button returns early on null, so a run still proceeds
// without the tool.
exTbButton* CQuorvexFrame::GetStartStopTool() const
{
    if (!m_toolBar)
        return nullptr;
    return dynamic_cast<exTbButton*>(m_toolBar->FindControl(ID_START_STOP));
}

void CQuorvexFrame::OnStartStop(wxCommandEvent& event)
{
    // The event's id (ID_START_STOP, ID_START or ID_STOP) is passed on unchanged; CRunController
    // decides what it means.
    m_run.OnStartStopCommand(event.GetId());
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
    // The button is left enabled here whatever its state before; EnableStartStop can disable it
    // again.
    tool->DoEnable();
    // The bar is laid out again after the button's label and pictures change.
    if (m_toolBar)
        m_toolBar->Realize();
}

void CQuorvexFrame::EnableStartStop(bool enable)
{
    exTbButton* tool = GetStartStopTool();
    if (!tool)
        return;
    if (enable)
        tool->DoEnable();
    else
        tool->DoDisable();
}

void CQuorvexFrame::ShowRunState(bool converting)
{
    // The text is kept in m_statusShown even without a status bar, and is written to field 0 only
    // when a bar exists.
    m_statusShown = RunStateText(converting);
    if (GetStatusBar())
        SetStatusText(wxString::FromUTF8(m_statusShown), 0);
}

void CQuorvexFrame::EnableRunControls(bool enable)
{
    // The player goes first and comes back last: it previews with the settings' set.
    if (!enable && m_previewPanel)
        m_previewPanel->Enable(false);
    if (m_profilePanel)
        m_profilePanel->Enable(enable);
    if (enable && m_previewPanel)
        m_previewPanel->Enable(true);
}

void CQuorvexFrame::StopPreview()
{
    // Only a player that is not already stopped is stopped.
    if (m_previewPanel && m_previewPanel->GetPlayerState() != MM_STATE_STOPPED)
        m_previewPanel->Stop();
}

void CQuorvexFrame::FocusList()
{
    if (m_convertList)
        m_convertList->SetFocus();
}

bool CQuorvexFrame::HasOutputFolder()
{
    // False when the output settings pane is gone.
    return m_profilePanel && m_profilePanel->HasOutputFolder();
}

void CQuorvexFrame::PointToOutputFolder()
{
    if (m_profilePanel)
        m_profilePanel->SelectOutputFolderRow();
}

std::string CQuorvexFrame::UnreadableProfile()
{
    return m_profilePanel ? m_profilePanel->GetUnreadableProfile().utf8_string() : std::string();
}

IMMAVParameter* CQuorvexFrame::ReadStartParameters(std::string&)
{
    // The output settings' one set, refilled from the grid; the player no longer holds it.
    IMMAVParameter* params = m_profilePanel ? m_profilePanel->GetParameters() : nullptr;
    // m_converting is set only when the set is a CParameterManager; another implementation is
    // returned as it is, and null when the settings pane is gone. The unreadable argument is left
    // untouched.
    if (auto* filled = dynamic_cast<CParameterManager*>(params))
        filled->m_converting = 1;
    return params;
}

bool CQuorvexFrame::ShowBox(const RunMessage& message)
{
    return ShowRunMessage(message, this);
}

int CQuorvexFrame::AddMediaFile(const wchar_t* path)
{
    // -1 when the list is gone, otherwise the list's own result; OpenMediaList below works the
    // same way.
    return m_convertList ? m_convertList->AddFile(path) : -1;
}

int CQuorvexFrame::OpenMediaList(const wchar_t* path)
{
    return m_convertList ? m_convertList->AddListFile(path) : -1;
}

// Adding a file, or editing an item through OnItemEditing, stops the player first; the path itself
// is not used.
int CQuorvexFrame::OnFileAdding(const wchar_t*)
{
    StopPreview();
    return 0;
}

int CQuorvexFrame::OnItemEditing(MediaFileInfo* item)
{
    return OnFileAdding(item ? item->srcPath : nullptr);
}

// The player takes the selection and the information pane follows it; a null item brings back the
// quick-start page.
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

// The four run notices from the list go to CRunController as they come, and each returns 0.
int CQuorvexFrame::OnConvertStarting()
{
    m_run.OnConvertStarting();
    return 0;
}

int CQuorvexFrame::OnConvertStopping()
{
    m_run.OnConvertStopping();
    return 0;
}

int CQuorvexFrame::OnConvertStarted()
{
    m_run.OnConvertStarted();
    return 0;
}

int CQuorvexFrame::OnConvertStopped(int result, MediaFileInfo* item)
{
    m_run.OnConvertStopped(result, item);
    return 0;
}
