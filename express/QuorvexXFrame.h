#pragma once
// The Express edition's only window: the conversion list with its small tool bar, a profile
// chooser, the output folder with browse and open buttons, the overwrite and merge boxes, and
// the big Start/Stop and Exit buttons. It owns the converter and two parameter sets: the
// window's own, filled when a profile is chosen to tell which boxes the profile allows, and
// each run's, filled afresh from the profile and the controls when the user starts, so a
// profile chosen while a start is under way never changes the set the run uses.
//
// The run (start, stop, close) is CRunController's, shared with the full edition; this window
// shows it and fills the run's set from its controls on the GUI thread. Decisions live in
// ExpressRules; the list commands, Download, Help, About and Exit are the shared
// CSharedCommands under this window's identifiers.

#include "convertlist/IConvertListListner.h"
#include "engine/GuiCallGroup.h"
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "express/ExpressRules.h"
#include "mainwindow/shared/FrameSizeGuard.h"
#include "mainwindow/shared/RunController.h"
#include "mainwindow/shared/SharedCommands.h"

#include <functional>
#include <memory>
#include <wx/frame.h>
#include <wx/menu.h>

class CConvertListPanel;
class CConvertListRun;
class CProfileEntry;
class exBitmapButton;
class exChoiceCtrl;
class wxBitmapButton;
class wxCheckBox;
class wxPanel;
class wxTextCtrl;
class wxToolBar;

class CQuorvexXFrame : public wxFrame, public IConvertListListner, private IRunView
{
public:
    // The profile chooser's identifier, taken once per process.
    static const wxWindowID ID_PROFILE_CHOOSER;

    CQuorvexXFrame();
    ~CQuorvexXFrame() override;
    CQuorvexXFrame(const CQuorvexXFrame&) = delete;
    CQuorvexXFrame& operator=(const CQuorvexXFrame&) = delete;

    void CreateMenusAndToolBar();
    void LoadSettings();
    void SaveSettings();

    // IConvertListListner, on the GUI thread (a call from another thread is handed there).
    int OnFileAdding(const wchar_t* path) override;
    int OnItemEditing(MediaFileInfo* item) override;
    int SelectItem(MediaFileInfo* item) override;
    int ShowItemInfo(MediaFileInfo* item) override;
    int OnConvertStarting() override;
    int OnConvertStarted() override;
    int OnConvertStopping() override;
    int OnConvertStopped(int result, MediaFileInfo* item) override;

    // What tests reach.
    CConvertListPanel* GetConvertList() const { return m_convertList; }
    exChoiceCtrl* GetProfileChooser() const { return m_profileChooser; }
    wxTextCtrl* GetOutFolderText() const { return m_outFolderText; }
    wxBitmapButton* GetBrowseButton() const { return m_browseButton; }
    wxBitmapButton* GetOpenFolderButton() const { return m_openFolderButton; }
    wxCheckBox* GetOverwriteCheck() const { return m_overwriteCheck; }
    wxCheckBox* GetMergeCheck() const { return m_mergeCheck; }
    exBitmapButton* GetStartButton() const { return m_startButton; }
    exBitmapButton* GetExitButton() const { return m_exitButton; }
    wxMenu& GetListPopup() { return m_listPopup; }
    CSharedCommands& GetCommands() { return *m_commands; }
    CRunController& GetRunController() { return m_run; }
    CStartStopControl& GetStartStopControl() { return m_run.GetStartStopControl(); }
    CMMConverter& GetConverter() { return m_converter; }
    // The window's set (the chosen profile) and the last run's set, null before a start.
    const CParameterManager& GetParameters() const { return m_params; }
    const CParameterManager* GetRunParameters() const { return m_runParams.get(); }
    const CProfileEntry* GetChosenProfile() const { return m_chosenProfile; }

protected:
    // A window whose run takes these start steps.
    explicit CQuorvexXFrame(RunStartSteps runSteps);

private:
    void OnClose(wxCloseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnStartStop(wxCommandEvent& event);
    void OnProfileSelected(wxCommandEvent& event);
    void OnBrowseOutputFolder(wxCommandEvent& event);
    void OnOpenOutputFolder(wxCommandEvent& event);
    void OnMenuOpenOutputFolder(wxCommandEvent& event);
    void OnExitButton(wxCommandEvent& event);

    // IRunView: how this window shows the run.
    void ShowStartStopLook(bool running) override;
    void EnableStartStop(bool enable) override;
    void ShowRunState(bool) override {}
    void EnableRunControls(bool enable) override;
    void StopPreview() override {}
    void FocusList() override {}
    bool HasOutputFolder() override;
    void PointToOutputFolder() override;
    std::string UnreadableProfile() override { return {}; }
    IMMAVParameter* ReadStartParameters(std::string& unreadable) override;
    bool ShowBox(const RunMessage& message) override;

    void BuildControls(wxSizer* panelSizer);
    void FillProfileTree(const wxString& nameToSelect);
    // Enables the six output controls (the two boxes as the profile allows) or disables them.
    void EnableOutputControls(bool enable);
    void ApplyOptionBoxes();

    wxMenu m_listPopup;
    wxToolBar* m_toolBar = nullptr;
    wxPanel* m_panel = nullptr;
    CConvertListPanel* m_convertList = nullptr;
    exChoiceCtrl* m_profileChooser = nullptr;
    wxTextCtrl* m_outFolderText = nullptr;
    wxBitmapButton* m_browseButton = nullptr;
    wxBitmapButton* m_openFolderButton = nullptr;
    wxCheckBox* m_overwriteCheck = nullptr;
    wxCheckBox* m_mergeCheck = nullptr;
    exBitmapButton* m_startButton = nullptr;
    exBitmapButton* m_exitButton = nullptr;
    CProfileEntry* m_chosenProfile = nullptr;
    // From an accepted start until the run ends the output controls stay locked.
    bool m_locked = false;
    CParameterManager m_params;
    // The set the converter holds during a run; replaced only while no run or request is
    // under way, so the converter never holds a freed set.
    std::unique_ptr<CParameterManager> m_runParams;
    std::unique_ptr<CSharedCommands> m_commands;
    // Declared after what the list's notices touch: the converter stops before they go.
    CMMConverter m_converter;
    // The window's layout never sees a size too small for it.
    CFrameSizeGuard m_sizeGuard{*this};
    std::unique_ptr<CConvertListRun> m_listRun;
    CRunController m_run;

    wxDECLARE_EVENT_TABLE();
};
