#pragma once
// The Express edition's only window: the conversion list with its small tool bar, a profile
// chooser, the output folder with browse and open buttons, the overwrite and merge boxes, and
// the big Start/Stop and Exit buttons. It owns the converter and two parameter sets: the
// window's own, filled when a profile is chosen to tell which boxes the profile allows, and
// each run's, filled afresh from the profile and the controls when the user starts, so a
// profile chosen while a start is under way never changes the set the run uses.
//
// Starts and stops run on a short-lived thread each (StartStopThread), which makes engine and
// list calls only: what a start needs from the controls is read on the GUI thread first.
// Decisions live in ExpressRules; the list commands, Download, Help, About and Exit are the
// shared CSharedCommands under this window's identifiers.

#include "convertlist/IConvertListListner.h"
#include "engine/GuiCallGroup.h"
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "express/ExpressRules.h"
#include "mainwindow/FrameSizeGuard.h"
#include "mainwindow/SharedCommands.h"
#include "mainwindow/StartStopControl.h"

#include <functional>
#include <memory>
#include <wx/frame.h>
#include <wx/menu.h>

class CConvertListPanel;
class CProfileEntry;
class exBitmapButton;
class exChoiceCtrl;
class wxBitmapButton;
class wxCheckBox;
class wxPanel;
class wxTextCtrl;
class wxToolBar;

class CQuorvexXFrame : public wxFrame, public IConvertListListner, private IStartStopRoutines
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

    // The start routine (on a start/stop thread) with the run's own filled set: 0 or the
    // list's start result, -1 when nothing was started. The stop routine: the list's stop.
    int StartConvert(IMMAVParameter* params);
    int StopConvert();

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
    wxToolBar* GetListToolBar() const { return m_toolBar; }
    wxMenu& GetListPopup() { return m_listPopup; }
    CSharedCommands& GetCommands() { return *m_commands; }
    CStartStopControl& GetStartStopControl() { return m_control; }
    CMMConverter& GetConverter() { return m_converter; }
    // The window's set (the chosen profile) and the last run's set, null before a start.
    const CParameterManager& GetParameters() const { return m_params; }
    const CParameterManager* GetRunParameters() const { return m_runParams.get(); }
    const CProfileEntry* GetChosenProfile() const { return m_chosenProfile; }
    // What the engine is handed for a run: the run's filled set, unless a wrapper puts a set
    // of its own in front of it (tests: one that throws from an operation).
    using RunParameterWrapper = std::function<IMMAVParameter*(CParameterManager& filled)>;
    void SetRunParameterWrapper(RunParameterWrapper wrap) { m_wrapRunParameters = std::move(wrap); }

private:
    void OnClose(wxCloseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnStartStop(wxCommandEvent& event);
    void OnProfileSelected(wxCommandEvent& event);
    void OnBrowseOutputFolder(wxCommandEvent& event);
    void OnOpenOutputFolder(wxCommandEvent& event);
    void OnMenuOpenOutputFolder(wxCommandEvent& event);
    void OnExitButton(wxCommandEvent& event);

    // IStartStopRoutines, on a start/stop thread.
    int RunStart(IMMAVParameter* params) override;
    int RunStop() override;
    void OnRequestFailed(bool start) override;

    void BuildControls(wxSizer* panelSizer);
    void FillProfileTree(const wxString& nameToSelect);
    // A start read and prepared on the GUI thread; false when it is refused.
    bool RequestStart();
    void ShowStartStopLook(bool running);
    // Enables the six output controls (the two boxes as the profile allows) or disables them.
    void EnableOutputControls(bool enable);
    void ApplyOptionBoxes();
    // Stops the run and the engine for good; the window is about to go.
    void ShutDownRun();
    template <typename Call> void OnGuiThread(Call call);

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
    bool m_running = false;
    CParameterManager m_params;
    // The set the converter holds during a run; replaced only while no run or request is
    // under way, so the converter never holds a freed set.
    std::unique_ptr<CParameterManager> m_runParams;
    RunParameterWrapper m_wrapRunParameters;
    CStartStopControl m_control;
    std::unique_ptr<CSharedCommands> m_commands;
    // Declared after what the list's notices touch: the converter stops before they go.
    CMMConverter m_converter;
    // The window's layout never sees a size too small for it.
    CFrameSizeGuard m_sizeGuard{*this};
    // Declared last: calls handed to the GUI thread for this window are dropped once it goes.
    CGuiCallGroup m_calls;

    wxDECLARE_EVENT_TABLE();
};
