#pragma once
// The full edition's "Media Player" pane: a black video area the renderer plug-in draws into,
// a seek bar, stop, play/pause and snapshot buttons and a volume bar. It previews the
// conversion list's selected file with the output settings' parameter set through its own
// player, and saves the current picture as a JPEG file.
//
// The player reports the end of playback on the graph's thread and a failed start on the GUI
// thread; either way the report is handed to the GUI thread through the ordered dispatcher,
// tagged with the playback it belongs to, so a late report of an earlier file changes nothing.

#include "engine/GuiCallGroup.h"
#include "engine/MMPlayer.h"
#include "engine/interfaces/MMContract.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <wx/panel.h>
#include <wx/timer.h>

class IProfileSetting;
class exSlider;
class wxBitmapButton;

class CPreviewWin : public wxPanel, public IMMPlayerListener
{
public:
    enum ButtonId
    {
        ID_STOP = 0,
        ID_PLAY = 1,
        ID_SNAPSHOT = 2,
    };
    static constexpr int kInitialVolume = 75;
    static constexpr int kTimerMs = 300;

    CPreviewWin(wxWindow* parent, const wxSize& size);
    // Stops the timer and the player (which releases its chain) before the windows go.
    ~CPreviewWin() override;

    // The output settings' panel, asked for the parameter set when playback starts.
    void SetProfileSetting(IProfileSetting* setting);
    // The conversion list's current row, or null.
    void SetSelectedItem(MediaFileInfo* item);
    // The list row holding this record is about to be freed: the panel lets go of it, and
    // stops playback when it is the file playing.
    void ForgetItem(const MediaFileInfo* item);

    // Stops playback and resets the controls; always 0.
    int Stop();
    // Starts, resumes or pauses; the player's answer, or -1 when nothing was started (also
    // while the panel is disabled).
    int PlayPause();
    // The video area's native window and client size, refreshed.
    MMVideoWindow* GetVideoWindow();
    int GetPlayerState() const { return m_player.GetState(); }

    // IMMPlayerListener: from any thread; handled later on the GUI thread.
    void OnPlayerEvent(MediaFileInfo* entry) override;

    MediaFileInfo* GetSelectedItem() const { return m_selected; }
    MediaFileInfo* GetPlayingItem() const { return m_playing; }
    wxWindow* GetVideoArea() const { return m_videoArea; }
    exSlider* GetSeekBar() const { return m_seekBar; }
    exSlider* GetVolumeBar() const { return m_volumeBar; }
    wxTimer& GetTimer() { return m_timer; }
    wxBitmapButton* GetButton(ButtonId id) const;
    // Lets a test read the player it drives (snapshots, position).
    CMMPlayer& GetPlayer() { return m_player; }

private:
    // Gives the player the parameter set, window and volume and opens the playing entry.
    bool OpenPlayingEntry();
    void HandlePlayerEvent(uint64_t tag, MediaFileInfo* entry);
    void ShowPlayLook();
    void ShowPauseLook();
    bool IsPlayerStopped() const;
    void OnStopButton(wxCommandEvent& event);
    void OnPlayButton(wxCommandEvent& event);
    void OnSnapshot(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnSeekBarUpdate(wxUpdateUIEvent& event);
    void OnButtonUpdate(wxUpdateUIEvent& event);
    void OnSeekBarChanged(wxCommandEvent& event);
    void OnVolumeChanged(wxCommandEvent& event);

    // Declared before the player, so they outlive it: its graph's thread may report until
    // the player is gone.
    CGuiCallGroup m_calls;
    std::atomic<uint64_t> m_playback{0};
    // A failed start noted when reported, so a late end-of-playback report handled first
    // still shows its message.
    std::mutex m_failureLock;
    MediaFileInfo* m_failedEntry = nullptr;
    uint64_t m_failedTag = 0;

    std::unique_ptr<MMVideoWindow> m_videoWindow;
    wxTimer m_timer;
    IProfileSetting* m_profileSetting = nullptr;
    MediaFileInfo* m_selected = nullptr;
    MediaFileInfo* m_playing = nullptr;

    wxPanel* m_videoArea = nullptr;
    exSlider* m_seekBar = nullptr;
    wxBitmapButton* m_stopButton = nullptr;
    wxBitmapButton* m_playButton = nullptr;
    wxBitmapButton* m_snapshotButton = nullptr;
    exSlider* m_volumeBar = nullptr;

    CMMPlayer m_player{this};
};
