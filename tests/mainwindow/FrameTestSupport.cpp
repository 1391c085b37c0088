/*
 * Sets up what the main-window tests share and drives the window for them. Once per test program,
 * the environment lays out the four plug-in folders, loads them into the plug-in manager, sets the
 * resource prefix and checks that the build made the clips. Each test installs a dispatcher and
 * loads its own settings store with the test profile and output folder before it opens a frame.
 * The helpers then pump events until the frame, a run or a close reaches the state asked for. A
 * weak reference tracks whether the window still exists.
 */
#include "tests/mainwindow/FrameTestSupport.h"

#include "controls/exListCtrl.h"
#include "convertlist/ConvertListPanel.h"
#include "profiles/ProfilePanel.h"

#include <cstdlib>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace qvtest
{
void FrameEnvironment::SetUp()
{
    // The player pane's renderer keeps time by the clock: no sound device in the tests.
    setenv("QV_RENDERER_SOUND_DEVICE", "none", 0);
    const fs::path app(QV_PLUGINS_DIR);
    plugins = std::make_unique<e2e::PluginsTree>(std::vector<fs::path>{
        app / "Decoder", app / "Transform", app / "Renderer", app / "RealMedia"});
    CPluginManager* manager = CPluginManager::Instance();
    manager->m_pluginsDir = Wx(plugins->Path());
    // Four plug-in folders are laid out above, so exactly four plug-ins must load.
    ASSERT_EQ(manager->LoadPlugins(), 0);
    ASSERT_EQ(manager->m_plugins.size(), 4u);
    GetResPrefix() = MakeResPrefix(QV_RESDAT);

    for (const char* name : {"a.mp4", "b.mkv", "c.avi", "long.mkv"})
        ASSERT_TRUE(fs::is_regular_file(Clip(name))) << Clip(name) << " was not made by the build";
}

void FrameEnvironment::TearDown()
{
    // Plug-ins are unloaded before the manager is deleted and before the tree holding their files
    // is removed.
    CPluginManager::Instance()->UnloadPlugins();
    CPluginManager::DeleteInstance();
    GetResPrefix().clear();
    plugins.reset();
}

void FrameTest::SetUp()
{
    m_dispatcher = std::make_unique<InstalledWxDispatcher>();
    CConfig* config = CConfig::Instance();
    config->Load(Wx(m_settingsDir / "Quorvex.cfg"));
    config->SetValue("profile", kTestProfile);
    config->SetValue("outfolder", Wx(m_out.Path()));
}

void FrameTest::TearDown()
{
    // The weak reference is null once wx has destroyed the window, so a frame the test already
    // closed is skipped.
    if (m_frameRef)
    {
        EXPECT_TRUE(CloseFrame(true));
    }
    // The settings store is deleted only after the frame is gone, and the dispatcher after that.
    delete CConfig::Instance();
    m_dispatcher.reset();
}

void FrameTest::OpenFrame(RunStartSteps runSteps)
{
    m_frame = new TestFrame(std::move(runSteps));
    m_frameRef = m_frame;
    m_frame->Show();
    // Waits up to 10 s until the frame is on screen with the test profile and an output folder.
    ASSERT_TRUE(YieldUntil(
        [&]
        {
            CProfilePanel* profiles = m_frame->GetProfilePanel();
            return m_frame->IsShownOnScreen() && profiles &&
                   profiles->GetProfileName() == kTestProfile && profiles->HasOutputFolder();
        },
        10000))
        << "the window never showed its profile";
}

bool FrameTest::CloseFrame(bool force)
{
    if (!m_frameRef)
        return true;
    m_frame->Close(force);
    // A close without force may be refused, so this polls up to 60 s. m_frame keeps the still-live
    // window when the close fails.
    const bool gone = YieldUntil([&] { return !m_frameRef; }, 60000);
    if (gone)
        m_frame = nullptr;
    return gone;
}

void FrameTest::Add(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        ASSERT_EQ(m_frame->AddMediaFile(FrameEnvironment::Clip(name).wstring().c_str()), 0) << name;
}

bool FrameTest::WaitForRunEnd(int timeoutMs)
{
    return YieldUntil(
        [&]
        {
            // A run has ended only when the list is idle, the start control is not starting and no
            // requests are still under way.
            return !List()->RunState().busy && !m_frame->GetStartStopControl().IsStarting() &&
                   m_frame->GetStartStopControl().RequestsUnderWay() == 0;
        },
        timeoutMs);
}

bool FrameTest::WaitForRunning(int timeoutMs)
{
    return YieldUntil(
        [&] {
            // Busy but past its start phase counts as running.
            return List()->RunState().busy && !List()->RunState().starting &&
                   !m_frame->GetStartStopControl().IsStarting();
        },
        timeoutMs);
}

std::string FrameTest::Status(long row) const
{
    return List()->m_list->GetItemText(row, exListCtrl::kStatusColumn).utf8_string();
}

void FrameTest::Command(int id, int checked)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(m_frame);
    // The default of -1 leaves the event's int unset, as for a plain entry. A check entry passes 0
    // or 1.
    if (checked >= 0)
        event.SetInt(checked);
    m_frame->ProcessWindowEvent(event);
}

void FrameTest::UpdateUi()
{
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenuBar* bar = m_frame->GetMenuBar();
    // Menus and pop-ups are not windows, so the recursive window update misses them and each gets
    // its own UpdateUI call.
    for (size_t menu = 0; menu < bar->GetMenuCount(); ++menu)
        bar->GetMenu(menu)->UpdateUI(m_frame);
    m_frame->GetListPopup().UpdateUI(m_frame);
    m_frame->GetExplorerPopup().UpdateUI(m_frame);
}
} // namespace qvtest

// Google Test takes ownership of the environment and runs its SetUp before the first test.
testing::Environment* const g_frameEnvironment =
    testing::AddGlobalTestEnvironment(new qvtest::FrameEnvironment);
