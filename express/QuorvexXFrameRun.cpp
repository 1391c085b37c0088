// The Express window's side of a conversion run: how the window shows what CRunController
// does, the run's own set filled from the controls, and the conversion list's notices.
#include "convertlist/ConvertListPanel.h"
#include "engine/ProfileEntry.h"
#include "engine/Resources.h"
#include "engine/gui/ResourceBitmap.h"
#include "express/QuorvexXFrame.h"
#include "express/controls/exBitmapButton.h"
#include "mainwindow/shared/RunWiring.h"
#include "mainwindow/shared/StartStopLook.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

void CQuorvexXFrame::OnStartStop(wxCommandEvent& event)
{
    m_run.OnStartStopCommand(event.GetId());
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

void CQuorvexXFrame::EnableStartStop(bool enable)
{
    m_startButton->Enable(enable);
}

void CQuorvexXFrame::EnableRunControls(bool enable)
{
    m_locked = !enable;
    EnableOutputControls(enable);
}

bool CQuorvexXFrame::HasOutputFolder()
{
    return HasOutputFolderText(m_outFolderText->GetValue());
}

void CQuorvexXFrame::PointToOutputFolder()
{
    m_outFolderText->SetFocus();
}

IMMAVParameter* CQuorvexXFrame::ReadStartParameters(std::string& unreadable)
{
    // The run gets a set of its own, filled now from the controls as they stand, so choosing
    // another profile later cannot change it.
    StartSnapshot snapshot;
    snapshot.profile = m_chosenProfile;
    snapshot.outFolder = m_outFolderText->GetValue();
    snapshot.overwrite = m_overwriteCheck->GetValue();
    snapshot.merge = m_mergeCheck->GetValue();
    auto params = std::make_unique<CParameterManager>();
    if (FillStartParameters(snapshot, *params) != 0)
    {
        if (snapshot.profile)
            unreadable = snapshot.profile->m_name.utf8_string();
        return nullptr;
    }
    // No run or request is under way: the converter lets go of the last run's set before that
    // set is freed.
    m_converter.ResetRun();
    m_runParams = std::move(params);
    return m_runParams.get();
}

bool CQuorvexXFrame::ShowBox(const RunMessage& message)
{
    return ShowRunMessage(message, this);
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
    m_run.OnConvertStarting();
    return 0;
}

int CQuorvexXFrame::OnConvertStopping()
{
    m_run.OnConvertStopping();
    return 0;
}

int CQuorvexXFrame::OnConvertStarted()
{
    m_run.OnConvertStarted();
    return 0;
}

int CQuorvexXFrame::OnConvertStopped(int result, MediaFileInfo* item)
{
    m_run.OnConvertStopped(result, item);
    return 0;
}
