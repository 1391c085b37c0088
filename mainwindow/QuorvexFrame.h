#pragma once
// The full edition's main window: the docking manager with five panes (the conversion list in
// the centre, the quick file explorer and the information pane on the left, the media player
// and the output settings on the right), the menu bar, the two popup menus, the tool bar of
// flat buttons and the status bar. It owns the converter, wires the panes to it and to each
// other, restores and stores its geometry, pane layout and panel values, and shows the run
// that CRunController carries out (start, stop, close).
//
// Its rules are plain functions and classes that tests drive without a display:
// ListCommandRules (what is enabled), DownloadMenu, the rules of WindowGeometry (which this
// window applies to itself), FrameLayout (the player's share, loadable layouts, the status
// text) and CRunController, which decides the course of a run that this window only shows.
// What stays here is wiring: which pane each View entry shows and which settings the panes
// keep. The commands both editions share are CSharedCommands.
//
// A pane may float in a window of its own, which can go before this one: the panes are held
// by weak references, so nothing here reaches a panel that is gone.

#include "convertlist/IConvertListListner.h"
#include "engine/GuiCallGroup.h"
#include "engine/MMConverter.h"
#include "mainwindow/panels/IFileReciever.h"
#include "mainwindow/shared/FrameSizeGuard.h"
#include "mainwindow/shared/RunController.h"
#include "mainwindow/shared/SharedCommands.h"

#include <functional>
#include <memory>
#include <vector>
#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/weakref.h>

class CConvertListPanel;
class CConvertListRun;
class CExplorerPanel;
class CInfoPanel;
class CPreviewWin;
class CProfilePanel;
class exTbButton;
class wxToolBar;

class CQuorvexFrame : public wxFrame,
                      public IConvertListListner,
                      public IFileReciever,
                      private IRunView
{
public:
    enum WindowId
    {
        ID_ADD_FILES = 0,
        ID_ADD_TO_LIST = 1,
        ID_PROPERTIES = 2,
        ID_REMOVE_FILES = 3,
        ID_REMOVE_ALL = 4,
        ID_REMOVE_UNCHECKED = 5,
        ID_OPEN_LIST = 6,
        ID_SAVE_LIST = 7,
        ID_EXIT = 8,
        ID_MOVE_UP = 9,
        ID_MOVE_TOP = 10,
        ID_MOVE_DOWN = 11,
        ID_MOVE_BOTTOM = 12,
        ID_CHECK = 13,
        ID_UNCHECK = 14,
        ID_CHECK_ALL = 15,
        ID_UNCHECK_ALL = 16,
        ID_DECODER_SETTINGS = 18,
        ID_OPEN_OUTPUT_FOLDER = 19,
        ID_VIEW_TOOLBAR = 20,
        ID_VIEW_STATUSBAR = 21,
        ID_VIEW_EXPLORER = 22,
        ID_VIEW_INFO = 23,
        ID_VIEW_PLAYER = 24,
        ID_VIEW_SETTINGS = 25,
        ID_START_STOP = 26,
        ID_START = 27,
        ID_STOP = 28,
        ID_DOWNLOAD_FIRST = 29,
        ID_HELP = 39,
        ID_ABOUT = 41,
    };
    // The status bar's identifier, taken once per process.
    static const wxWindowID ID_STATUS_BAR;

    CQuorvexFrame();
    ~CQuorvexFrame() override;
    CQuorvexFrame(const CQuorvexFrame&) = delete;
    CQuorvexFrame& operator=(const CQuorvexFrame&) = delete;

    int CreatePreviewPanel();
    int CreateProfilePanel();
    int CreateConvertListPanel();
    int CreateExplorerPanel();
    int CreateInfoPanel();
    int BuildMenus();
    int BuildToolBar();
    void UpdatePlayerProportion();
    void LoadSettings();
    void SaveSettings();

    // IFileReciever
    int AddMediaFile(const wchar_t* path) override;
    int OpenMediaList(const wchar_t* path) override;

    // IConvertListListner: called on the GUI thread (a call from another thread is handed
    // there).
    int OnFileAdding(const wchar_t* path) override;
    int OnItemEditing(MediaFileInfo* item) override;
    int SelectItem(MediaFileInfo* item) override;
    int ShowItemInfo(MediaFileInfo* item) override;
    int OnConvertStarting() override;
    int OnConvertStarted() override;
    int OnConvertStopping() override;
    int OnConvertStopped(int result, MediaFileInfo* item) override;

    // What the windows and tests reach.
    wxAuiManager& GetAuiManager() { return m_auiManager; }
    CConvertListPanel* GetConvertList() const { return m_convertList; }
    CInfoPanel* GetInfoPanel() const { return m_infoPanel; }
    CExplorerPanel* GetExplorerPanel() const { return m_explorerPanel; }
    CPreviewWin* GetPreviewPanel() const { return m_previewPanel; }
    CProfilePanel* GetProfilePanel() const { return m_profilePanel; }
    wxMenu& GetListPopup() { return m_listPopup; }
    wxMenu& GetExplorerPopup() { return m_explorerPopup; }
    // The Start/Stop tool, null when the tool bar has none.
    exTbButton* GetStartStopTool() const;
    CSharedCommands& GetCommands() { return *m_commands; }
    CRunController& GetRunController() { return m_run; }
    CStartStopControl& GetStartStopControl() { return m_run.GetStartStopControl(); }
    CMMConverter& GetConverter() { return m_converter; }

protected:
    // Called with each pane's name just before its panel is built; a panel that throws there
    // is left out as one whose construction failed.
    using PanelBuildCheck = std::function<void(const wxString& pane)>;
    // A window whose run takes these start steps and whose panels pass this check first.
    CQuorvexFrame(RunStartSteps runSteps, PanelBuildCheck beforePanelBuilt);

private:
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnStartStop(wxCommandEvent& event);
    void OnAddToList(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnOpenOutputFolder(wxCommandEvent& event);
    void OnViewBar(wxCommandEvent& event);
    void OnViewPane(wxCommandEvent& event);
    void OnViewBarUpdate(wxUpdateUIEvent& event);
    void OnViewPaneUpdate(wxUpdateUIEvent& event);
    void OnStatusBarUpdate(wxUpdateUIEvent& event);

    // IRunView: how this window shows the run.
    void ShowStartStopLook(bool running) override;
    void EnableStartStop(bool enable) override;
    void ShowRunState(bool converting) override;
    void EnableRunControls(bool enable) override;
    void StopPreview() override;
    void FocusList() override;
    bool HasOutputFolder() override;
    void PointToOutputFolder() override;
    std::string UnreadableProfile() override;
    IMMAVParameter* ReadStartParameters(std::string& unreadable) override;
    bool ShowBox(const RunMessage& message) override;

    void AddPane(wxWindow* panel, const wxAuiPaneInfo& info);
    static const char* PaneForViewId(int id);

    const PanelBuildCheck m_beforePanelBuilt;
    wxAuiManager m_auiManager;
    wxMenu m_listPopup;
    wxMenu m_explorerPopup;
    wxToolBar* m_toolBar = nullptr;
    wxWeakRef<CConvertListPanel> m_convertList;
    wxWeakRef<CInfoPanel> m_infoPanel;
    wxWeakRef<CExplorerPanel> m_explorerPanel;
    wxWeakRef<CPreviewWin> m_previewPanel;
    wxWeakRef<CProfilePanel> m_profilePanel;
    std::unique_ptr<CSharedCommands> m_commands;
    // The run's text last written to the status bar.
    std::string m_statusShown;
    // True until the constructor's closing layout update; size events wait for it.
    bool m_building = true;
    // Declared after the panels' users above and before the run: the converter goes before
    // the panes (its graph's thread may still report to the list while it stops).
    CMMConverter m_converter;
    // Above the docking manager's handler, so its layout never sees a size too small for it.
    std::unique_ptr<CFrameSizeGuard> m_sizeGuard;
    std::unique_ptr<CConvertListRun> m_listRun;
    CRunController m_run;
    // Declared last: calls handed to the GUI thread for this window are dropped once it goes.
    CGuiCallGroup m_calls;

    wxDECLARE_EVENT_TABLE();
};

// The full edition's commands under this window's identifiers: its menus, its popups and the
// list's rules all take them from here.
const CommandTable& FullCommandTable();
