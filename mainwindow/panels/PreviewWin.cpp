#include "mainwindow/panels/PreviewWin.h"

#include "controls/exSlider.h"
#include "convertlist/FileDialogPort.h"
#include "engine/ParameterManager.h"
#include "engine/Resources.h"
#include "engine/UserMessages.h"
#include "engine/gui/ResourceBitmap.h"
#include "mainwindow/panels/MediaInfoText.h"
#include "mainwindow/panels/NativeWindow.h"
#include "mainwindow/panels/PreviewRules.h"
#include "profiles/IProfileSetting.h"

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace
{
const wxString kCaption = "Quorvex";
const wxSize kButtonSize(26, 24);

struct ButtonLook
{
    const char* normal;
    const char* hover;
    const char* disabled;
};

constexpr ButtonLook kStopLook{"stop.png", "stop1.png", "stop2.png"};
constexpr ButtonLook kPlayLook{"play.png", "play1.png", "play2.png"};
constexpr ButtonLook kPauseLook{"pause.png", "pause1.png", "pause2.png"};
constexpr ButtonLook kSnapshotLook{"capture.png", "capture1.png", "capture2.png"};

wxBitmap Picture(const char* name)
{
    return LoadResBitmap(GetResPrefix(), name);
}

void ApplyLook(wxBitmapButton* button, const ButtonLook& look)
{
    button->SetBitmapLabel(Picture(look.normal));
    button->SetBitmapCurrent(Picture(look.hover));
    button->SetBitmapDisabled(Picture(look.disabled));
}

wxBitmapButton* MakeButton(wxWindow* parent, int id, const ButtonLook& look)
{
    auto* button = new wxBitmapButton(parent, id, Picture(look.normal), wxDefaultPosition,
                                      kButtonSize, wxBU_AUTODRAW, wxDefaultValidator, "button");
    ApplyLook(button, look);
    return button;
}
} // namespace

CPreviewWin::CPreviewWin(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_timer(this)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_videoArea =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    m_videoArea->SetBackgroundColour(*wxBLACK);
    sizer->Add(m_videoArea, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);

    auto* seekRow = new wxBoxSizer(wxHORIZONTAL);
    seekRow->Add(5, 0);
    m_seekBar = new exSlider(this, wxID_ANY, 0, "slider");
    m_seekBar->SetBitmaps(Picture("sldbk.png"), Picture("sldbka.png"), Picture("sldtn.png"),
                          Picture("sldtna.png"));
    m_seekBar->SetMinSize(wxSize(-1, 16));
    m_seekBar->SetMaxSize(wxSize(-1, 16));
    seekRow->Add(m_seekBar, 1, wxBOTTOM, 2);
    seekRow->Add(5, 0);
    sizer->Add(seekRow, 0, wxEXPAND);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(3, 0);
    m_stopButton = MakeButton(this, ID_STOP, kStopLook);
    buttonRow->Add(m_stopButton, 0, wxBOTTOM, 2);
    m_playButton = MakeButton(this, ID_PLAY, kPlayLook);
    buttonRow->Add(m_playButton, 0, wxBOTTOM | wxLEFT, 2);
    m_snapshotButton = MakeButton(this, ID_SNAPSHOT, kSnapshotLook);
    buttonRow->Add(m_snapshotButton, 0, wxBOTTOM | wxLEFT, 2);
    buttonRow->AddStretchSpacer(1);
    m_volumeBar = new exSlider(this, wxID_ANY, 0, "slider");
    m_volumeBar->SetBitmaps(Picture("vol.png"), Picture("vola.png"), Picture("voltb.png"),
                            Picture("voltba.png"));
    m_volumeBar->SetValue(kInitialVolume);
    m_volumeBar->SetMinSize(wxSize(50, 16));
    m_volumeBar->SetMaxSize(wxSize(50, 16));
    buttonRow->Add(m_volumeBar, 0, wxALL, 4);
    buttonRow->Add(5, 0);
    sizer->Add(buttonRow, 0, wxEXPAND);

    SetSizer(sizer);
    Layout();

    Bind(wxEVT_BUTTON, &CPreviewWin::OnStopButton, this, ID_STOP);
    Bind(wxEVT_BUTTON, &CPreviewWin::OnPlayButton, this, ID_PLAY);
    Bind(wxEVT_BUTTON, &CPreviewWin::OnSnapshot, this, ID_SNAPSHOT);
    Bind(wxEVT_TIMER, &CPreviewWin::OnTimer, this, m_timer.GetId());
    Bind(wxEVT_SIZE, &CPreviewWin::OnSize, this);
    Bind(wxEVT_UPDATE_UI, &CPreviewWin::OnSeekBarUpdate, this, m_seekBar->GetId());
    Bind(wxEVT_UPDATE_UI, &CPreviewWin::OnButtonUpdate, this, ID_STOP, ID_SNAPSHOT);
    Bind(EVT_SLIDER_CHANGED, &CPreviewWin::OnSeekBarChanged, this, m_seekBar->GetId());
    Bind(EVT_SLIDER_CHANGED, &CPreviewWin::OnVolumeChanged, this, m_volumeBar->GetId());
}

CPreviewWin::~CPreviewWin()
{
    if (m_timer.IsRunning())
        m_timer.Stop();
    // No report of the chain stopped here may reach the panel any more.
    ++m_playback;
    m_player.Stop();
}

wxBitmapButton* CPreviewWin::GetButton(ButtonId id) const
{
    switch (id)
    {
    case ID_STOP:
        return m_stopButton;
    case ID_PLAY:
        return m_playButton;
    case ID_SNAPSHOT:
        return m_snapshotButton;
    }
    return nullptr;
}

void CPreviewWin::SetProfileSetting(IProfileSetting* setting)
{
    m_profileSetting = setting;
}

void CPreviewWin::SetSelectedItem(MediaFileInfo* item)
{
    m_selected = item;
}

void CPreviewWin::ForgetItem(const MediaFileInfo* item)
{
    if (!item)
        return;
    if (m_selected == item)
        m_selected = nullptr;
    // The player writes a failure into its file, so it must not outlive the row.
    if (m_playing == item)
        Stop();
}

bool CPreviewWin::IsPlayerStopped() const
{
    return m_player.GetState() == MM_STATE_STOPPED;
}

MMVideoWindow* CPreviewWin::GetVideoWindow()
{
    if (!m_videoWindow)
        m_videoWindow = std::make_unique<MMVideoWindow>();
    Layout();
    // Asked again each time: the area has no native window until it is first shown.
    m_videoWindow->handle = GetNativeWindowId(m_videoArea);
    const wxSize client = m_videoArea->GetClientSize();
    m_videoWindow->width = client.x;
    m_videoWindow->height = client.y;
    return m_videoWindow.get();
}

int CPreviewWin::Stop()
{
    ++m_playback;
    m_playing = nullptr;
    if (m_timer.IsRunning())
        m_timer.Stop();
    if (!IsPlayerStopped())
        m_player.Stop();
    ShowPlayLook();
    m_videoArea->Refresh(true);
    m_seekBar->SetValue(0);
    return 0;
}

int CPreviewWin::PlayPause()
{
    // Disabled while a start or a run holds the parameter set and the shared filters.
    if (!IsEnabled())
        return -1;
    const bool stopped = IsPlayerStopped();
    // Once the player has stopped, the file it played is done, even while the report of its
    // end is still on its way: play starts the selection, not that file again.
    if (stopped)
        m_playing = nullptr;
    MediaFileInfo* entry = ChooseEntryToPlay(m_playing, m_selected);
    if (!entry)
        return -1;
    m_playing = entry;

    if (m_player.GetState() == MM_STATE_RUNNING)
    {
        const int result = m_player.Pause();
        if (result >= 0)
            ShowPlayLook();
        return result;
    }
    // A file that cannot be opened is not kept as the one playing, so the next press starts
    // from the selection again.
    if (stopped && !OpenPlayingEntry())
    {
        m_playing = nullptr;
        return -1;
    }
    const int result = m_player.Play();
    if (result >= 0)
        ShowPauseLook();
    m_timer.Start(kTimerMs);
    return result;
}

bool CPreviewWin::OpenPlayingEntry()
{
    IMMAVParameter* params = m_profileSetting ? m_profileSetting->GetParameters() : nullptr;
    if (!params)
    {
        ShowUserMessage(_("There are no output settings to preview the file with. Please choose "
                          "an encoding profile first."),
                        _("Quorvex"), wxOK | wxICON_ERROR);
        return false;
    }
    if (auto* filled = dynamic_cast<CParameterManager*>(params))
        filled->m_converting = 0;
    m_player.SetParameter(params);
    m_player.SetVideoWindow(GetVideoWindow());
    m_player.SetVolume(static_cast<int>(m_volumeBar->m_curValue));
    // A new playback: whatever the player still reports of an earlier one is out of date.
    ++m_playback;
    return m_player.Open(m_playing) == 0;
}

void CPreviewWin::OnPlayerEvent(MediaFileInfo* entry)
{
    const uint64_t tag = m_playback.load();
    if (entry)
    {
        std::lock_guard lock(m_failureLock);
        m_failedEntry = entry;
        m_failedTag = tag;
    }
    m_calls.Post([this, tag, entry] { HandlePlayerEvent(tag, entry); });
}

void CPreviewWin::HandlePlayerEvent(uint64_t tag, MediaFileInfo* entry)
{
    if (!IsCurrentPlayerEvent(tag, m_playback.load(), IsPlayerStopped()))
        return;
    {
        std::lock_guard lock(m_failureLock);
        if (!entry && m_failedTag == tag)
            entry = m_failedEntry;
        m_failedEntry = nullptr;
    }
    // Under the current tag the entry is still the file playing, so its row still exists.
    if (entry && entry == m_playing && entry->failed)
    {
        ShowUserMessage(RecordText(entry->errorText, MM_PATH_CHARS), kCaption, wxOK);
        entry->failed = 0;
    }
    else
    {
        m_seekBar->SetValue(100);
    }
    m_playing = nullptr;
    Stop();
}

void CPreviewWin::ShowPlayLook()
{
    ApplyLook(m_playButton, kPlayLook);
}

void CPreviewWin::ShowPauseLook()
{
    ApplyLook(m_playButton, kPauseLook);
}

void CPreviewWin::OnStopButton(wxCommandEvent&)
{
    wxBusyCursor busy;
    Stop();
}

void CPreviewWin::OnPlayButton(wxCommandEvent&)
{
    wxBusyCursor busy;
    PlayPause();
}

void CPreviewWin::OnSnapshot(wxCommandEvent&)
{
    if (IsPlayerStopped())
        return;
    m_player.BeginSnapshot();
    FileDialogRequest request;
    request.parent = GetParent();
    request.message = _("Please give the output filename");
    request.defaultFile = SnapshotFileName(m_player.GetElapsedSeconds());
    request.wildcard = _("Jpeg files (*.jpg)|*.jpg");
    // It writes a file, so it is a save dialog that asks before replacing one.
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    request.name = _("wxFileDialog");
    wxArrayString paths;
    if (FileDialogs().ChooseFiles(request, paths) && !paths.empty())
    {
        const wxString& path = paths[0];
        if (m_player.SaveSnapshot(path.wc_str()) < 0)
            ShowUserMessage(wxString::Format("Failed to save picture file '%s'.", path), kCaption,
                            wxOK | wxICON_ERROR);
        else
            ShowUserMessage(wxString::Format("Picture file '%s' was saved successfully.", path),
                            kCaption, wxOK);
    }
    m_player.EndSnapshot();
}

void CPreviewWin::OnTimer(wxTimerEvent&)
{
    // The position is read once whatever is already queued has run: a click on the bar queues
    // its seek, and a tick handled before it would put the thumb back where playback was.
    CallAfter(
        [this]
        {
            if (m_player.GetState() == MM_STATE_RUNNING)
                m_seekBar->SetValue(m_player.GetPosition());
        });
}

void CPreviewWin::OnSize(wxSizeEvent& event)
{
    m_player.SetVideoWindow(GetVideoWindow());
    event.Skip();
}

void CPreviewWin::OnSeekBarUpdate(wxUpdateUIEvent& event)
{
    event.Enable(IsEnabled() && !IsPlayerStopped());
}

void CPreviewWin::OnButtonUpdate(wxUpdateUIEvent& event)
{
    const PreviewControlStates states =
        DecidePreviewControls({IsEnabled(), IsPlayerStopped(), m_selected, m_playing});
    switch (event.GetId())
    {
    case ID_STOP:
        event.Enable(states.stop);
        break;
    case ID_PLAY:
        event.Enable(states.play);
        break;
    case ID_SNAPSHOT:
        event.Enable(states.snapshot);
        break;
    default:
        event.Skip();
        break;
    }
}

void CPreviewWin::OnSeekBarChanged(wxCommandEvent& event)
{
    if (IsPlayerStopped())
        return;
    wxBusyCursor busy;
    m_player.Seek(event.GetInt());
}

void CPreviewWin::OnVolumeChanged(wxCommandEvent& event)
{
    // Also while paused, so the volume heard on resuming is the one the bar shows.
    if (!IsPlayerStopped())
        m_player.SetVolume(event.GetInt());
}
