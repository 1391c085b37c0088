#pragma once
// What the main-window tests share: the runnable tree's plug-ins (decoder, transform, renderer
// and the RealMedia muxer) laid out and loaded once per test program, the clips the build made
// with the ffmpeg program, the ports answered by the test (boxes, file choosers, the desktop, modal
// dialogs) and a fixture that builds CQuorvexFrame as the program does, from a settings store
// of the test's own, and closes it after each test.

#include "engine/Config.h"
#include "engine/PluginManager.h"
#include "engine/Resources.h"
#include "mainwindow/QuorvexFrame.h"
#include "tests/convertlist/PanelSupport.h"
#include "tests/convertlist/Recorders.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/mainwindow/ShellRecorder.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef QV_PLUGINS_DIR
#error "QV_PLUGINS_DIR must name the runnable tree's Plugins folder"
#endif
#ifndef QV_RESDAT
#error "QV_RESDAT must name the runnable tree's Res.dat"
#endif
#ifndef QV_FRAME_MEDIA_DIR
#error "QV_FRAME_MEDIA_DIR must name the folder of the clips made at build time"
#endif

namespace qvtest
{
namespace fs = std::filesystem;

inline wxPoint Centre(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    return wxPoint(size.x / 2, size.y / 2);
}

// Saves the window as <QV_SCREENSHOT_DIR>/<name>.png when that variable is set.
inline void KeepScreenshot(wxWindow* window, const std::string& name)
{
    if (const char* folder = std::getenv("QV_SCREENSHOT_DIR"))
        SaveWindowPng(window, std::string(folder) + "/" + name + ".png");
}

// The profile the tests convert with: small pictures, so a run is quick.
inline constexpr const char* kTestProfile = "RealVideo 176x144 64K";

// The plug-ins, once per test program, and the clips made when the tests were built.
class FrameEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

    static fs::path Clip(const std::string& name) { return fs::path(QV_FRAME_MEDIA_DIR) / name; }

    static inline std::unique_ptr<e2e::PluginsTree> plugins;
};

// The main window with what a test puts into it: the run's start steps and a check made just
// before each panel is built.
class TestFrame final : public CQuorvexFrame
{
public:
    using CQuorvexFrame::PanelBuildCheck;
    explicit TestFrame(RunStartSteps runSteps, PanelBuildCheck beforePanelBuilt = {})
        : CQuorvexFrame(std::move(runSteps), std::move(beforePanelBuilt))
    {
    }
};

class FrameTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window from the settings store as it stands and waits until it is shown and
    // its profile is loaded; its run takes the start steps given, if any.
    void OpenFrame(RunStartSteps runSteps = {});
    // Closes the window as the user would (a close that may be refused) and waits until it is
    // gone; false when it stayed open.
    bool CloseFrame(bool force = false);
    bool FrameIsGone() const { return !m_frameRef; }

    void Add(std::initializer_list<const char*> names);
    // Pumps until the list's run has ended.
    bool WaitForRunEnd(int timeoutMs = 120000);
    // Pumps until the list reports a chain running.
    bool WaitForRunning(int timeoutMs = 60000);
    std::string Status(long row) const;
    // Sends the command as its menu entry or tool would (a check entry with its new state).
    void Command(int id, int checked = -1);
    // Sends update events to the menus, the tool bar and the status bar, as idle time does.
    void UpdateUi();

    CConvertListPanel* List() const { return m_frame->GetConvertList(); }
    fs::path Output(const std::string& name) const { return m_out.Path() / name; }

    TempDir m_settingsDir{"qv-frame-settings"};
    TempDir m_out{"qv-frame-out"};
    MessageRecorder m_messages;
    ShellRecorder m_shell;
    FileDialogRecorder m_files;
    ModalRunner m_modal;
    std::unique_ptr<InstalledWxDispatcher> m_dispatcher;
    CQuorvexFrame* m_frame = nullptr;
    wxWeakRef<wxWindow> m_frameRef;
};
} // namespace qvtest
