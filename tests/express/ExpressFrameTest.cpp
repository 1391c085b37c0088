// The Express window built as the program builds it (settings store, resource archive and the
// runnable tree's plug-ins), driven with real clicks where a user clicks and converting real
// clips: the option boxes follow the chosen profile, Start and Stop switch the button's look
// and lock the output settings, the folder buttons work through their ports, the settings come
// back on the next construction, and the faults a naive window would have stay away.
#include "controls/exChoiceCtrl.h"
#include "controls/exTreeCtrlPopup.h"
#include "convertlist/ConvertListPanel.h"
#include "convertlist/DnDSrcFile.h"
#include "engine/Config.h"
#include "engine/PluginManager.h"
#include "engine/ProfileEntry.h"
#include "engine/Resources.h"
#include "express/FolderDialogPort.h"
#include "express/QuorvexXFrame.h"
#include "express/controls/exBitmapButton.h"
#include "mainwindow/shared/WxUserMessagePort.h"
#include "tests/convertlist/PanelSupport.h"
#include "tests/convertlist/Recorders.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/mainwindow/MenuDescription.h"
#include "tests/mainwindow/MenuGolden.h"
#include "tests/mainwindow/ShellRecorder.h"
#include "tests/support/StartGate.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#ifndef QV_PLUGINS_DIR
#error "QV_PLUGINS_DIR must name the runnable tree's Plugins folder"
#endif

namespace
{
using namespace qvtest;
namespace fs = std::filesystem;

// Every tool bar among window and its descendants.
void FindToolBars(wxWindow* window, std::vector<wxToolBar*>& found)
{
    // The window itself is checked before its children, so tool bars come out parent first and
    // depth first; dynamic_cast gives null for any window that is not a tool bar.
    if (auto* toolBar = dynamic_cast<wxToolBar*>(window))
        found.push_back(toolBar);
    // Recursing into every child finds tool bars nested inside panels as well as direct children.
    for (wxWindow* child : window->GetChildren())
        FindToolBars(child, found);
}

// Small pictures, so a run is quick.
constexpr const char* kTestProfile = "RealVideo 176x144 64K";
// The tests tell this profile from the test profile by frame width, 320 against 176, which is how
// they see which parameter set a run used.
constexpr const char* kOtherProfile = "RealVideo 320x240 384K";

// The name is appended as given to the media folder the build names in QV_EXPRESS_MEDIA.
fs::path Clip(const std::string& name)
{
    return fs::path(QV_EXPRESS_MEDIA) / name;
}

// Saves the window as <QV_SCREENSHOT_DIR>/<name>.png when that variable is set.
void KeepScreenshot(wxWindow* window, const std::string& name)
{
    // getenv gives null when the variable is unset, so then no file is written; a folder that is
    // set is used verbatim with "/" and the name appended.
    if (const char* folder = std::getenv("QV_SCREENSHOT_DIR"))
        SaveWindowPng(window, std::string(folder) + "/" + name + ".png");
}

// This is half the client size in client coordinates, for example (40, 15) for an 80x30 button, so
// a click lands inside the control whatever its border.
wxPoint Middle(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    return wxPoint(size.x / 2, size.y / 2);
}

// The plug-ins are loaded once for the whole test program, because the plug-in manager is a single
// instance that every test and window share.
class ExpressEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Only the three named folders go into the temporary tree, so the manager sees these
        // plug-ins and no others.
        const fs::path app(QV_PLUGINS_DIR);
        plugins = std::make_unique<e2e::PluginsTree>(
            std::vector<fs::path>{app / "Decoder", app / "Transform", app / "RealMedia"});
        CPluginManager* manager = CPluginManager::Instance();
        manager->m_pluginsDir = Wx(plugins->Path());
        // The tests require LoadPlugins to return 0 and exactly three loaded plug-ins; otherwise
        // no window test can run.
        ASSERT_EQ(manager->LoadPlugins(), 0);
        ASSERT_EQ(manager->m_plugins.size(), 3u);
    }
    void TearDown() override
    {
        // Plug-ins are unloaded before the manager instance is deleted, and the tree they came
        // from is removed last, once nothing is loaded from it.
        CPluginManager::Instance()->UnloadPlugins();
        CPluginManager::DeleteInstance();
        plugins.reset();
    }

    // Being static, it outlives every fixture and keeps the temporary tree alive while plug-ins
    // from it are loaded.
    static inline std::unique_ptr<e2e::PluginsTree> plugins;
};
// Registering at namespace scope makes gtest run SetUp before the first test and TearDown after
// the last one; gtest takes ownership of the environment.
testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new ExpressEnvironment);

// While it lives, it is the folder dialog port: each request is recorded, then answered with
// answer, or refused when cancel is set.
class FolderRecorder : public IFolderDialogPort
{
public:
    // SetFolderDialogPort hands back the port it replaces; that port is kept so the destructor
    // restores it, which means recorders must end in reverse order of creation.
    FolderRecorder() : m_previous(SetFolderDialogPort(this)) {}
    ~FolderRecorder() override { SetFolderDialogPort(m_previous); }
    // A copy would restore the same previous port a second time, so copying is forbidden.
    FolderRecorder(const FolderRecorder&) = delete;
    FolderRecorder& operator=(const FolderRecorder&) = delete;

    // The message and the starting folder are recorded before the answer is decided, so a
    // cancelled request is still counted; on cancel, path is left as it was and false is returned.
    bool ChooseFolder(const wxString& message, wxString& path) override
    {
        messages.push_back(message);
        startedAt.push_back(path);
        if (cancel)
            return false;
        path = answer;
        return true;
    }

    std::vector<wxString> messages;
    std::vector<wxString> startedAt;
    wxString answer;
    bool cancel = false;

private:
    IFolderDialogPort* m_previous;
};

// The Express window whose run takes the start steps a test gives it.
class SteppedFrame final : public CQuorvexXFrame
{
public:
    // The start steps go to the base window unchanged; OpenFrame passes an empty RunStartSteps
    // unless a test gives a gate.
    explicit SteppedFrame(RunStartSteps runSteps) : CQuorvexXFrame(std::move(runSteps)) {}
};

// Each test gets a fresh settings store and output folder in temporary folders, recorders for
// boxes, shell calls and folder dialogs, and a window that TearDown closes if the test left it
// open.
class ExpressFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The resource archive named by QV_RESDAT is the default; a test may replace the prefix
        // before OpenFrame, and TearDown clears it.
        GetResPrefix() = MakeResPrefix(QV_RESDAT);
        // The dispatcher is installed before any window exists, and it is reset only after the
        // window is closed and the settings store is deleted.
        m_dispatcher = std::make_unique<InstalledWxDispatcher>();
        CConfig* config = CConfig::Instance();
        // The store's file lies in this test's own folder, so no test sees another test's
        // settings; the profile and folder set next make the window open on the small test profile
        // and write into m_out.
        config->Load(Wx(m_settingsDir.Path() / "QuorvexX.cfg"));
        config->SetValue("profile", kTestProfile);
        config->SetValue("outfolder", Wx(m_out.Path()));
    }

    void TearDown() override
    {
        // m_frameRef turns null once the window is destroyed; the forced close cannot be refused,
        // even while a conversion runs.
        if (m_frameRef)
        {
            EXPECT_TRUE(CloseFrame(true));
        }
        // The store is deleted only after the close, because closing writes the window's settings
        // into it, and several tests read them after CloseFrame.
        delete CConfig::Instance();
        m_dispatcher.reset();
        GetResPrefix().clear();
    }

    // Builds the window from the settings store as it stands and waits until it is shown and
    // its profile is loaded; its run takes the start steps given, if any.
    void OpenFrame(const char* profile = kTestProfile, RunStartSteps runSteps = {})
    {
        // The fixture owns nothing here: the window deletes itself when closed, and the weak
        // reference is how the fixture learns that it is gone.
        m_frame = new SteppedFrame(std::move(runSteps));
        m_frameRef = m_frame;
        m_frame->Show();
        // The profile loads after Show, so a test touching the option boxes before this wait would
        // race the load; the wait gives up after 10000 ms.
        ASSERT_TRUE(YieldUntil(
            [&]
            {
                const CProfileEntry* chosen = m_frame->GetChosenProfile();
                // GetChosenProfile is null while loading, and the match is by name, since a test
                // may open on kOtherProfile.
                return m_frame->IsShownOnScreen() && chosen && chosen->m_name == profile;
            },
            10000))
            << "the window never loaded its profile";
    }

    // Returns true at once when the window is already gone; without force the window may ask or
    // refuse, and the wait allows 60000 ms because a close may first have to stop a conversion.
    bool CloseFrame(bool force = false)
    {
        if (!m_frameRef)
            return true;
        m_frame->Close(force);
        const bool gone = YieldUntil([&] { return !m_frameRef; }, 60000);
        // m_frame is cleared only when the window is really destroyed, so after a refused close
        // the test can still use it.
        if (gone)
            m_frame = nullptr;
        return gone;
    }

    // A fatal assertion here ends only this helper, not the calling test; each clip's name is
    // printed with its failure.
    void Add(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            ASSERT_EQ(List()->AddFile(Wx(Clip(name))), 0) << name;
    }

    // All three must hold: the list alone stops being busy while a start is still on its thread,
    // so testing busy alone could report an end before the run began.
    bool WaitForRunEnd(int timeoutMs = 120000)
    {
        return YieldUntil(
            [&]
            {
                return !List()->RunState().busy && !m_frame->GetStartStopControl().IsStarting() &&
                       m_frame->GetStartStopControl().RequestsUnderWay() == 0;
            },
            timeoutMs);
    }

    // Besides busy and not starting, the label must read "Stop", so the button's look has caught
    // up with the run before the test inspects it.
    bool WaitForRunning(int timeoutMs = 60000)
    {
        return YieldUntil(
            [&]
            {
                return List()->RunState().busy && !List()->RunState().starting &&
                       !m_frame->GetStartStopControl().IsStarting() &&
                       m_frame->GetStartButton()->GetLabel() == "Stop";
            },
            timeoutMs);
    }

    // The menu event carries the window as its source and is processed synchronously, so the
    // handler has run when Command returns.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    // Chooses a profile as the chooser's drop-down does: the selection event is queued to
    // the chooser with the profile as its client data.
    void ChooseProfile(CProfileEntry* entry)
    {
        // QueueEvent takes ownership of the clone, and the event is handled only on a later pass
        // of the event loop, hence the wait until the window reports the entry as chosen.
        exChoiceCtrl* chooser = m_frame->GetProfileChooser();
        wxCommandEvent event(EVT_PROFILE_SELECTED, chooser->GetId());
        event.SetEventObject(chooser);
        event.SetClientData(entry);
        chooser->GetEventHandler()->QueueEvent(event.Clone());
        ASSERT_TRUE(YieldUntil([&] { return m_frame->GetChosenProfile() == entry; }));
    }

    // Every category is searched and the first match wins; an unknown name records a failure and
    // gives null.
    CProfileEntry* RealProfile(const wxString& name)
    {
        for (const auto& [categoryName, category] : CPluginManager::Instance()->m_categories)
        {
            if (CProfileEntry* entry = category->FindProfile(name))
                return entry;
        }
        ADD_FAILURE() << "no profile " << name;
        return nullptr;
    }

    // A copy of the test profile whose preset row carries the attributes.
    CProfileEntry* ProfileWithPreset(const std::string& attributes)
    {
        // The test profile's file is copied with its first bare preset element replaced by one
        // carrying the attributes; an empty attribute string leaves a preset with no flags.
        const CProfileEntry* base = RealProfile(kTestProfile);
        std::string text = ReadBytes(fs::path(base->m_file.utf8_string()));
        const std::string preset = "<preset type=\"1\"/>";
        const size_t at = text.find(preset);
        EXPECT_NE(at, std::string::npos);
        text.replace(at, preset.size(), "<preset type=\"1\" " + attributes + "/>");
        // The file is named after the count of profiles made so far, so each call writes its own
        // file, for example p1.profile on the second call.
        const fs::path path =
            m_settingsDir.Path() / ("p" + std::to_string(m_profiles.size()) + ".profile");
        WriteBytes(path, text);
        // The entry shares the base profile's owner and is kept in m_profiles, so it outlives the
        // choice that points at it.
        m_profiles.push_back(std::make_unique<CProfileEntry>(base->m_owner, nullptr, "Custom",
                                                             wxString(), Wx(path)));
        return m_profiles.back().get();
    }

    // Files found in the output folder after a run; the tests take their count as the number of
    // outputs.
    std::vector<fs::path> Outputs() const { return e2e::FilesIn(m_out.Path()); }

    CConvertListPanel* List() const { return m_frame->GetConvertList(); }

    // The six output controls a run locks.
    std::vector<wxWindow*> OutputControls() const
    {
        // These six are the controls a run must disable; each test prints a control's name when
        // its check fails.
        return {m_frame->GetProfileChooser(), m_frame->GetOutFolderText(),
                m_frame->GetBrowseButton(),   m_frame->GetOpenFolderButton(),
                m_frame->GetOverwriteCheck(), m_frame->GetMergeCheck()};
    }

    // Each test has its own settings folder and output folder, both in temporary directories.
    TempDir m_settingsDir{"qv-express-settings"};
    TempDir m_out{"qv-express-out"};
    MessageRecorder m_messages;
    ShellRecorder m_shell;
    // This member is the folder dialog port for the whole test, including the close in TearDown.
    FolderRecorder m_folders;
    std::unique_ptr<InstalledWxDispatcher> m_dispatcher;
    std::vector<std::unique_ptr<CProfileEntry>> m_profiles;
    // The raw pointer is for calls; the weak reference is what says whether the window still
    // exists.
    CQuorvexXFrame* m_frame = nullptr;
    wxWeakRef<wxWindow> m_frameRef;
};

// The option boxes' enabled state follows the chosen profile's preset flags, while their ticks
// stay as the user left them.
TEST_F(ExpressFrameTest, ProfileChoiceEnablesTheOptionBoxesAsTheProfileSays)
{
    OpenFrame();
    wxCheckBox* overwrite = m_frame->GetOverwriteCheck();
    wxCheckBox* merge = m_frame->GetMergeCheck();
    EXPECT_TRUE(overwrite->GetValue());
    EXPECT_FALSE(merge->GetValue());
    // Merge is ticked here, so each disabled box can be seen to keep its tick.
    merge->SetValue(true);

    const struct
    {
        const char* preset;
        bool overwriteEnabled;
        bool mergeEnabled;
    } table[] = {
        {"nooverwrite=\"1\"", false, true},
        {"nomerge=\"1\"", true, false},
        {"nooverwrite=\"1\" nomerge=\"1\"", false, false},
        {"", true, true},
    };
    // Rows run in order, and the last row, with no flags, shows that both boxes come back after
    // both were disabled; the second row, with nomerge, writes p1.profile and leaves only merge
    // disabled.
    for (const auto& row : table)
    {
        ChooseProfile(ProfileWithPreset(row.preset));
        EXPECT_EQ(overwrite->IsEnabled(), row.overwriteEnabled) << row.preset;
        EXPECT_EQ(merge->IsEnabled(), row.mergeEnabled) << row.preset;
        // The ticks stay as the user left them.
        EXPECT_TRUE(overwrite->GetValue()) << row.preset;
        EXPECT_TRUE(merge->GetValue()) << row.preset;
    }
}

// Clicking Start on a long clip switches the button to its Stop look and locks the output
// controls, and a second click reverses both.
TEST_F(ExpressFrameTest, StartAndStopSwitchTheButtonAndLockTheOutputSettings)
{
    OpenFrame();
    // The long clip keeps the run going long enough to inspect the window while it converts.
    Add({"long.mkv"});
    exBitmapButton* button = m_frame->GetStartButton();
    ASSERT_TRUE(YieldUntil([&] { return button->IsEnabled(); })) << "a list with a row gives Start";
    EXPECT_EQ(button->GetLabel(), "Start");

    ASSERT_TRUE(Click(button, Middle(button)));
    ASSERT_TRUE(WaitForRunning()) << "the run never started";
    // The running look is checked by the colour value and the tool tip the window sets.
    EXPECT_EQ(button->GetLabelColour(), wxColour(100, 10, 10));
    EXPECT_EQ(button->GetToolTipText(), "Stop converting");
    EXPECT_TRUE(button->IsEnabled());
    for (wxWindow* control : OutputControls())
        EXPECT_FALSE(control->IsEnabled()) << control->GetName();
    // The window is redrawn first, so a kept screenshot shows the running state and not a stale
    // frame.
    ASSERT_TRUE(RedrawNow(m_frame));
    KeepScreenshot(m_frame, "express-running");
    // A profile arriving while the run goes on leaves the boxes locked.
    ChooseProfile(RealProfile(kTestProfile));
    EXPECT_FALSE(m_frame->GetOverwriteCheck()->IsEnabled());

    ASSERT_TRUE(Click(button, Middle(button)));
    ASSERT_TRUE(WaitForRunEnd()) << "the run never stopped";
    // The label is awaited on its own, because it may switch after the run has ended.
    ASSERT_TRUE(YieldUntil([&] { return button->GetLabel() == "Start"; }));
    EXPECT_EQ(button->GetLabelColour(), wxColour(10, 10, 100));
    EXPECT_EQ(button->GetToolTipText(), "Start converting");
    for (wxWindow* control : OutputControls())
        EXPECT_TRUE(control->IsEnabled()) << control->GetName();
    // A stop by the user shows no box.
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The whole cycle runs twice, each pass with its own window: merged gives one file and unmerged
// three, and the total duration shows whether a clip was lost or repeated.
TEST_F(ExpressFrameTest, ConvertsThreeClipsIntoOneMergedFileOrThreeFiles)
{
    for (const bool merge : {true, false})
    {
        SCOPED_TRACE(merge ? "merged" : "one file each");
        // The output folder is emptied first, so the count belongs to this pass only.
        fs::remove_all(m_out.Path());
        fs::create_directories(m_out.Path());
        OpenFrame();
        Add({"a.mp4", "b.mkv", "c.avi"});
        m_frame->GetMergeCheck()->SetValue(merge);
        Command(ID_START);
        // Command only asks for a start, so the run is first seen busy; without this wait
        // WaitForRunEnd could pass before the run began.
        ASSERT_TRUE(YieldUntil([&] { return List()->RunState().busy; }, 60000));
        ASSERT_TRUE(WaitForRunEnd());
        const std::vector<fs::path> outputs = Outputs();
        ASSERT_EQ(outputs.size(), merge ? 1u : 3u);
        double total = 0;
        for (const fs::path& output : outputs)
        {
            EXPECT_EQ(output.extension(), ".rm");
            const e2e::ProbeResult probe = e2e::Probe(output);
            ASSERT_TRUE(probe.ok) << probe.error;
            ASSERT_NE(probe.Stream("video"), nullptr);
            // 176 is the test profile's width, so each output was encoded with the chosen profile.
            EXPECT_EQ(probe.Stream("video")->at("width"), "176");
            total += probe.Duration();
        }
        // The three clips together last about 3.5 s, and the sum must come out the same merged or
        // not, within 0.3 s.
        EXPECT_NEAR(total, 3.5, 0.3);
        EXPECT_TRUE(m_messages.Texts().empty());
        // The window is idle here, so a close that can be refused still goes without a question.
        ASSERT_TRUE(CloseFrame());
    }
}

// An output folder that is blank after trimming refuses all three start paths with one error box,
// and the focus moves to the folder text.
TEST_F(ExpressFrameTest, AnEmptyFolderRefusesStartAndStopWithOneBox)
{
    OpenFrame();
    Add({"a.mp4"});
    // Focus is put on the Start button first, so the later move to the folder text can be seen.
    ASSERT_TRUE(FocusWindow(m_frame->GetStartButton()));
    // The click and both menu commands are tried in turn; the folder is blanked again before each
    // try.
    for (const int id : {int(ID_START_STOP), int(ID_START), int(ID_STOP)})
    {
        SCOPED_TRACE(id);
        m_messages.Clear();
        // Spaces and a tab only, so a folder of whitespace must count as empty.
        m_frame->GetOutFolderText()->ChangeValue("  \t ");
        if (id == ID_START_STOP)
            ASSERT_TRUE(Click(m_frame->GetStartButton(), Middle(m_frame->GetStartButton())));
        else
            Command(id);
        const std::vector<UserMessage> boxes = m_messages.Messages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Please enter an output folder.");
        EXPECT_EQ(boxes[0].caption, "Quorvex");
        EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
        EXPECT_TRUE(
            YieldUntil([&] { return wxWindow::FindFocus() == m_frame->GetOutFolderText(); }));
        // No start request may be left behind by a refusal, and the button keeps its Start look.
        EXPECT_EQ(m_frame->GetStartStopControl().RequestsUnderWay(), 0);
        EXPECT_FALSE(List()->RunState().busy);
        EXPECT_EQ(m_frame->GetStartButton()->GetLabel(), "Start");
    }
}

// A profile chosen while a start is under way changes the window's parameter set but not the copy
// the run took.
TEST_F(ExpressFrameTest, TheRunKeepsItsOwnSetWhenAnotherProfileIsChosen)
{
    OpenFrame();
    Add({"a.mp4"});
    const wxString folder = Wx(m_out.Path());
    m_frame->GetOutFolderText()->ChangeValue(folder);
    m_frame->GetOverwriteCheck()->SetValue(false);
    // No wait for the run here, so the profile below arrives while the start is still going.
    Command(ID_START);
    // Chosen while the start is under way: the window's set changes, the run's does not.
    ChooseProfile(RealProfile(kOtherProfile));
    ASSERT_TRUE(WaitForRunEnd());
    const CParameterManager* run = m_frame->GetRunParameters();
    ASSERT_NE(run, nullptr);
    // The run keeps a separate set: its width stays at the test profile's 176 while the window's
    // set moves to 320.
    EXPECT_NE(run, &m_frame->GetParameters());
    EXPECT_EQ(run->m_V_FrameSize_Width, 176);
    EXPECT_EQ(m_frame->GetParameters().m_V_FrameSize_Width, 320);
    // The folder and the cleared overwrite tick are as they stood when Start was given.
    EXPECT_EQ(wxString(run->m_G_OutFolder), folder);
    EXPECT_EQ(run->m_G_Overwrite, 0);
    EXPECT_EQ(run->m_converting, 1);
    const std::vector<fs::path> outputs = Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(e2e::Probe(outputs[0]).Stream("video")->at("width"), "176");
}

// The browse and open-folder buttons go through the folder dialog and shell ports; the open-folder
// action behaves alike from its button and from its menu entry.
TEST_F(ExpressFrameTest, FolderButtonsWorkThroughTheirPorts)
{
    OpenFrame();
    wxTextCtrl* text = m_frame->GetOutFolderText();
    wxBitmapButton* browse = m_frame->GetBrowseButton();
    text->ChangeValue(Wx(m_out.Path()));
    m_folders.answer = "/chosen/folder";
    ASSERT_TRUE(Click(browse, Middle(browse)));
    ASSERT_EQ(m_folders.messages.size(), 1u);
    EXPECT_EQ(m_folders.messages[0], "Select a folder for saving converted media files:");
    // The dialog starts at the folder already typed, and its answer replaces the text.
    EXPECT_EQ(m_folders.startedAt[0], Wx(m_out.Path()));
    EXPECT_EQ(text->GetValue(), "/chosen/folder");
    m_folders.cancel = true;
    // A cancelled dialog leaves the text as it was.
    ASSERT_TRUE(Click(browse, Middle(browse)));
    EXPECT_EQ(text->GetValue(), "/chosen/folder");

    const fs::path existing = m_out.Path();
    const fs::path missing = m_out.Path() / "new" / "deeper";
    // One row per kind of folder: empty, missing with creation declined, missing with creation
    // accepted, and existing; box is null when no box may show.
    const struct
    {
        const char* name;
        fs::path folder;
        int answer; // to the creation question, 0 when none comes
        const char* box;
        bool explored;
    } table[] = {
        {"empty", fs::path(), 0, "Please enter an output folder.", false},
        {"missing, declined", missing, wxNO,
         "The output folder '%s' does not exist, create it now?", false},
        {"missing, created", missing, wxYES,
         "The output folder '%s' does not exist, create it now?", true},
        {"existing", existing, 0, nullptr, true},
    };
    // The button and the menu entry behave alike.
    for (const bool fromMenu : {false, true})
    {
        for (const auto& row : table)
        {
            SCOPED_TRACE(std::string(row.name) + (fromMenu ? " (menu)" : " (button)"));
            // The missing path is deleted before each row, since the created row would otherwise
            // leave it for the rows after it.
            fs::remove_all(m_out.Path() / "new");
            m_messages.Clear();
            m_shell.explored.clear();
            // An answer is queued only for rows that are asked the creation question.
            if (row.answer)
                m_messages.answers = {row.answer};
            text->ChangeValue(Wx(row.folder));
            if (fromMenu)
                Command(ID_OPEN_OUTPUT_FOLDER);
            else
                ASSERT_TRUE(
                    Click(m_frame->GetOpenFolderButton(), Middle(m_frame->GetOpenFolderButton())));
            const std::vector<UserMessage> boxes = m_messages.Messages();
            if (row.box)
            {
                ASSERT_EQ(boxes.size(), 1u);
                // Format puts the folder in place of %s; the empty row's text has no %s and comes
                // out unchanged.
                EXPECT_EQ(boxes[0].text, wxString::Format(row.box, Wx(row.folder)));
                EXPECT_EQ(boxes[0].caption, "Quorvex");
            }
            else
            {
                EXPECT_TRUE(boxes.empty());
            }
            // Only the created and existing rows open the folder, and each opens it once with the
            // typed path.
            EXPECT_EQ(m_shell.explored.size(), row.explored ? 1u : 0u);
            if (row.explored)
            {
                EXPECT_EQ(m_shell.explored[0], Wx(row.folder));
            }
            // The missing folder exists only after the created row, because every row starts by
            // deleting it.
            EXPECT_EQ(fs::is_directory(missing), row.folder == missing && row.answer == wxYES);
        }
    }
}

// Folder, profile and window size are stored on close and restored by the next construction; the
// two option ticks are not kept.
TEST_F(ExpressFrameTest, SettingsComeBackOnTheNextConstruction)
{
    OpenFrame();
    const wxString folder = Wx(m_out.Path() / "kept");
    m_frame->GetOutFolderText()->ChangeValue(folder);
    exTreeCtrlPopup* tree = m_frame->GetProfileChooser()->GetTreePopup();
    // The chooser's text is set and the same entry is selected in its tree popup; the window loads
    // the profile from that selection, which the next wait checks.
    m_frame->GetProfileChooser()->SetValue(kOtherProfile);
    ASSERT_EQ(tree->SelectByText(kOtherProfile), 0);
    ASSERT_TRUE(
        YieldUntil([&] { return m_frame->GetChosenProfile() == RealProfile(kOtherProfile); }));
    m_frame->SetSize(820, 610);
    // The resize is awaited, since the toolkit may apply it later.
    ASSERT_TRUE(YieldUntil([&] { return m_frame->GetSize() == wxSize(820, 610); }));
    // The boxes are not settings: they start as they always do.
    m_frame->GetOverwriteCheck()->SetValue(false);
    m_frame->GetMergeCheck()->SetValue(true);
    ASSERT_TRUE(CloseFrame());

    CConfig* config = CConfig::Instance();
    EXPECT_EQ(config->GetValue("outfolder"), folder);
    EXPECT_EQ(config->GetValue("profile"), kOtherProfile);
    // The window was only resized, and the store then holds "0" under max.
    EXPECT_EQ(config->GetValue("max"), "0");
    EXPECT_EQ(config->GetValue("width"), "820");
    EXPECT_EQ(config->GetValue("height"), "610");
    // The list's column layout is stored too; only that some value is present is checked.
    EXPECT_FALSE(config->GetValue("listcols").empty());

    // The second window reads the same store, so it must open on the other profile.
    OpenFrame(kOtherProfile);
    EXPECT_EQ(m_frame->GetOutFolderText()->GetValue(), folder);
    EXPECT_EQ(m_frame->GetProfileChooser()->GetValue(), kOtherProfile);
    EXPECT_EQ(m_frame->GetSize(), wxSize(820, 610));
    EXPECT_TRUE(m_frame->GetOverwriteCheck()->GetValue());
    EXPECT_FALSE(m_frame->GetMergeCheck()->GetValue());
}

// An unknown profile name and an empty folder give the first profile of the first category, the
// default folder under the working directory and a 1000x740 window.
TEST_F(ExpressFrameTest, MissingSettingsGiveTheDefaults)
{
    CConfig::Instance()->SetValue("profile", "No such profile");
    CConfig::Instance()->SetValue("outfolder", "");
    // Looks up the first name in m_categoryNames, then the first profile of that category.
    const wxString firstProfile = []
    {
        const CPluginManager* manager = CPluginManager::Instance();
        const CProfileCategory& first = *manager->m_categories.at(manager->m_categoryNames[0]);
        return first.m_profiles[0]->m_name;
    }();
    // The plain window is built here, since OpenFrame would wait for a profile given by name.
    m_frame = new CQuorvexXFrame;
    m_frameRef = m_frame;
    m_frame->Show();
    ASSERT_TRUE(YieldUntil([&] { return m_frame->GetChosenProfile() != nullptr; }, 10000));
    EXPECT_EQ(m_frame->GetChosenProfile()->m_name, firstProfile);
    EXPECT_EQ(m_frame->GetOutFolderText()->GetValue(), DefaultOutputFolder(wxGetCwd()));
    EXPECT_EQ(m_frame->GetSize(), wxSize(1000, 740));
}

// With an archive that lists many downloads, the Download menu holds ten entries and the Help
// entry stays in its own menu; the tenth entry hands its address to the shell.
TEST_F(ExpressFrameTest, DownloadMenuStopsAtTenEntriesBeforeHelp)
{
    // The archive is switched before the window is built, because the menu is made from it during
    // construction.
    GetResPrefix() = MakeResPrefix(QV_MANY_CODECS_RESDAT);
    OpenFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    const int index = bar->FindMenu("Download");
    ASSERT_NE(index, wxNOT_FOUND);
    std::vector<int> ids;
    for (const wxMenuItem* item : bar->GetMenu(index)->GetMenuItems())
    {
        if (!item->IsSeparator())
            ids.push_back(item->GetId());
    }
    const std::vector<int> expected = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    EXPECT_EQ(ids, expected);
    wxMenu* owner = nullptr;
    const wxMenuItem* help = bar->FindItem(ID_HELP, &owner);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetItemLabelText(), "Help...");
    EXPECT_EQ(owner, bar->GetMenu(bar->FindMenu("Help")));

    // ID_DOWNLOAD_FIRST + 9 is the tenth entry; its command opens one address through the shell
    // port.
    Command(ID_DOWNLOAD_FIRST + 9);
    ASSERT_EQ(m_shell.addresses.size(), 1u);
    EXPECT_EQ(m_shell.addresses[0], "https://example.org/10");
}

// Every entry of the menu bar and the list's popup, as the user reads it: label, the
// accelerator the toolkit took ("SpaceBar" is none it knows), help text; and both tools of the
// list's tool bar with their tips and captions. The Download menu's entries come from the
// archive and are checked elsewhere.
TEST_F(ExpressFrameTest, EveryMenuEntryAndToolAsTheUserReadsIt)
{
    // Each menu bar entry and popup entry is compared with the golden descriptions, and the list
    // tool bar's two tools with their ids, tips and captions.
    OpenFrame();
    std::vector<std::string> bar = DescribeMenuBar(*m_frame->GetMenuBar());
    const auto download = std::find(bar.begin(), bar.end(), "== &Download");
    ASSERT_NE(download, bar.end());
    // The Download entries come from the archive, so they are cut between the Download and Help
    // headings, and the headings stay.
    bar.erase(download + 1, std::find(download + 1, bar.end(), "== &Help"));
    EXPECT_EQ(bar, ExpectedMenuBar(MenuEdition::Express));

    EXPECT_EQ(DescribeMenu(m_frame->GetListPopup()), ExpectedListPopup(MenuEdition::Express));
    // Each entry carries its command's identifier.
    wxMenuBar* menus = m_frame->GetMenuBar();
    const std::pair<int, const char*> ids[] = {
        {ID_ADD_FILES, "Add Media Files..."},
        {ID_REMOVE_FILES, "Remove Files"},
        {ID_REMOVE_ALL, "Remove All Files"},
        {ID_REMOVE_UNCHECKED, "Remove UnChecked Files"},
        {ID_OPEN_LIST, "Open List File..."},
        {ID_SAVE_LIST, "Save List File..."},
        {ID_EXIT, "Exit"},
        {ID_MOVE_UP, "Move Up"},
        {ID_MOVE_TOP, "Move Top"},
        {ID_MOVE_DOWN, "Move Down"},
        {ID_MOVE_BOTTOM, "Move Bottom"},
        {ID_CHECK, "Check Files"},
        {ID_CHECK_ALL, "Check All Files"},
        {ID_UNCHECK, "UnCheck Files"},
        {ID_UNCHECK_ALL, "UnCheck All Files"},
        {ID_DECODER_SETTINGS, "Decoder Settings"},
        {ID_START, "Start Converting"},
        {ID_STOP, "Stop Converting"},
        {ID_OPEN_OUTPUT_FOLDER, "Open Output Folder..."},
        {ID_HELP, "Help..."},
        {ID_ABOUT, "About..."},
    };
    for (const auto& [id, label] : ids)
    {
        const wxMenuItem* item = menus->FindItem(id);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_EQ(item->GetItemLabelText(), label) << id;
        // An entry must be in the list popup exactly when its id is not Start, Stop, Save, Open,
        // Exit, Help or About; for ID_MOVE_UP, for example, FindItem must not be null.
        EXPECT_NE(m_frame->GetListPopup().FindItem(id) == nullptr,
                  id != ID_START && id != ID_STOP && id != ID_SAVE_LIST && id != ID_OPEN_LIST &&
                      id != ID_EXIT && id != ID_HELP && id != ID_ABOUT)
            << label;
    }

    std::vector<std::string> tools;
    // The list's tool bar is the window's only one.
    std::vector<wxToolBar*> toolBars;
    FindToolBars(m_frame, toolBars);
    ASSERT_EQ(toolBars.size(), 1u);
    wxToolBar* toolBar = toolBars.front();
    // Each tool must be a control; it is written as "id | tip | caption", so one comparison covers
    // order, text and count.
    for (size_t tool = 0; tool < toolBar->GetToolsCount(); ++tool)
    {
        const wxToolBarToolBase* entry = toolBar->GetToolByPos(static_cast<int>(tool));
        ASSERT_TRUE(entry->IsControl());
        wxWindow* control = entry->GetControl();
        tools.push_back(std::to_string(entry->GetId()) + " | " +
                        control->GetToolTipText().utf8_string() + " | " +
                        control->GetLabel().utf8_string());
    }
    const std::vector<std::string> expectedTools = {
        "0 | Add media files for converting | Add",
        "1 | Remove selected media files | Remove",
    };
    EXPECT_EQ(tools, expectedTools);
}

// With one row selected, Remove Files takes exactly that row, and it is taken once, so b.mkv moves
// to the top.
TEST_F(ExpressFrameTest, RemoveFilesRemovesTheSelectionOnce)
{
    OpenFrame();
    Add({"a.mp4", "b.mkv", "c.avi"});
    exListCtrl* list = List()->m_list;
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Command(ID_REMOVE_FILES);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(List()->GetPath(0).EndsWith("b.mkv"));
}

// During a run, a refusable close asks first: No keeps the window and the run going, and Yes stops
// the run, closes the window and stores the settings.
TEST_F(ExpressFrameTest, ClosingDuringARunAsksNoKeepsConvertingYesStops)
{
    OpenFrame();
    Add({"long.mkv"});
    Command(ID_START);
    ASSERT_TRUE(WaitForRunning());

    m_messages.answers = {wxNO};
    m_frame->Close(false);
    // Queued events are run so the question has been asked before the window is checked.
    ProcessPending();
    ASSERT_TRUE(m_frameRef) << "a refused close took the window";
    std::vector<UserMessage> boxes = m_messages.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Would you like to stop converting and exit this program?");
    EXPECT_EQ(boxes[0].caption, "Quorvex");
    EXPECT_TRUE(List()->RunState().busy);
    // The window still takes requests: a stop goes through.
    Command(ID_STOP);
    ASSERT_TRUE(WaitForRunEnd());

    Command(ID_START);
    ASSERT_TRUE(WaitForRunning());
    m_messages.Clear();
    m_messages.answers = {wxYES};
    ASSERT_TRUE(CloseFrame());
    // Only one question is asked for the accepted close.
    EXPECT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(CConfig::Instance()->GetValue("outfolder"), Wx(m_out.Path()));
}

// From the click on Start until the run ends the window is held as during a run, also while
// the start is still on its thread: the output controls are locked and no row is removed,
// moved, re-probed, dropped or added.
TEST_F(ExpressFrameTest, AStartInFlightHoldsTheWindowAsARunDoes)
{
    // The gate holds the start on its thread until Release, so the test can act on the window
    // between the click and the real run.
    qvtest::StartGate gate;
    OpenFrame(kTestProfile, gate.Steps());
    Add({"long.mkv", "a.mp4"});
    exListCtrl* list = List()->m_list;
    // The second row is selected so the remove and move commands have something to act on; moving
    // it to the top would change the first record.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    exBitmapButton* button = m_frame->GetStartButton();
    ASSERT_TRUE(YieldUntil([&] { return button->IsEnabled(); }));
    ASSERT_TRUE(Click(button, Middle(button)));
    ASSERT_TRUE(YieldUntil([&] { return gate.Entered(); }));
    // Queued events are run so the window has taken in the start before its controls are checked.
    ProcessPending();

    for (wxWindow* control : OutputControls())
        EXPECT_FALSE(control->IsEnabled()) << control->GetName();
    // UI update handlers run now, so the button's enabled state reflects the start in progress.
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(button->IsEnabled());
    // Comparing the record pointer afterwards shows that no row was moved, removed or replaced.
    const MediaFileInfo* first = List()->GetRecord(0);
    for (const int id : {int(ID_REMOVE_FILES), int(ID_MOVE_UP), int(ID_MOVE_TOP),
                         int(ID_REMOVE_ALL), int(ID_DECODER_SETTINGS)})
        Command(id);
    auto* drop = dynamic_cast<CDnDSrcFile*>(List()->GetDropTarget());
    ASSERT_NE(drop, nullptr);
    wxArrayString dropped;
    dropped.Add(Clip("b.mkv").string());
    // A drop and a direct add are both refused while the start is held; AddFile gives -1 here.
    EXPECT_FALSE(drop->OnDropFiles(10, 10, dropped));
    EXPECT_EQ(List()->AddFile(Wx(Clip("c.avi"))), -1);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(List()->GetRecord(0), first);
    // The five commands, the drop and the add together raise exactly one box.
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"Please stop converting first."});

    // Once the gate opens the run proper begins, and the controls stay locked.
    gate.Release();
    ASSERT_TRUE(WaitForRunning());
    for (wxWindow* control : OutputControls())
        EXPECT_FALSE(control->IsEnabled()) << control->GetName();
    Command(ID_STOP);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_TRUE(YieldUntil([&] { return button->GetLabel() == "Start"; }));
    for (wxWindow* control : OutputControls())
        EXPECT_TRUE(control->IsEnabled()) << control->GetName();
    // After the stop, adding works again and returns 0.
    EXPECT_EQ(List()->AddFile(Wx(Clip("c.avi"))), 0);
}

// A close that cannot be refused (the desktop logging out) asks nothing, stops the run,
// stores the settings and goes; the file in progress ends as a failed one does, leaving
// nothing (no part under its name, no working folder).
TEST_F(ExpressFrameTest, CloseThatCannotBeRefusedStopsTheRun)
{
    // A forced close during a run asks nothing, stops the run, stores the settings and leaves the
    // output folder empty.
    OpenFrame();
    Add({"long.mkv"});
    Command(ID_START);
    ASSERT_TRUE(WaitForRunning());
    ASSERT_TRUE(CloseFrame(true));
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(CConfig::Instance()->GetValue("outfolder"), Wx(m_out.Path()));
    // The file in progress must leave nothing behind, so the folder holds no entry at all.
    EXPECT_TRUE(fs::is_empty(m_out.Path()));
}

// The Exit button is the Exit command: an idle window closes at once and keeps its settings.
TEST_F(ExpressFrameTest, ExitButtonClosesTheWindow)
{
    // The Exit button closes an idle window at once, asks nothing and keeps the folder just typed.
    OpenFrame();
    const wxString folder = Wx(m_out.Path() / "from exit");
    m_frame->GetOutFolderText()->ChangeValue(folder);
    exBitmapButton* exit = m_frame->GetExitButton();
    ASSERT_TRUE(Click(exit, Middle(exit)));
    ASSERT_TRUE(YieldUntil([&] { return !m_frameRef; }));
    // CloseFrame was bypassed, so the stale pointer is cleared by hand.
    m_frame = nullptr;
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(CConfig::Instance()->GetValue("outfolder"), folder);
}

TEST_F(ExpressFrameTest, AboutBoxCarriesTheExpressTitle)
{
    // The runner drives each modal dialog: it keeps the title and ends the dialog with OK, so the
    // About command returns.
    ModalRunner modal;
    wxString title;
    modal.drive = [&](wxDialog& dialog)
    {
        title = dialog.GetTitle();
        dialog.SetReturnCode(wxID_OK);
        dialog.Hide();
    };
    OpenFrame();
    Command(ID_ABOUT);
    // Exactly one dialog was shown, and it was shown before Command returned.
    EXPECT_EQ(modal.shown, 1);
    EXPECT_EQ(title, "About Quorvex Express");
}
// The program's message port: a box raised on a worker (the converter's, say) is handed to the
// GUI thread and the worker goes on at once, so a GUI thread waiting for that worker (a close
// stopping the converter) never deadlocks; the box shows once the GUI thread is free.
TEST_F(ExpressFrameTest, ABoxFromAWorkerNeverWaitsForTheGuiThread)
{
    // A box asked for on a worker returns at once with wxNO and reaches the callback only after
    // the GUI thread is free again.
    OpenFrame();
    Add({"long.mkv"});
    Command(ID_START);
    ASSERT_TRUE(WaitForRunning());

    std::vector<wxString> shown;
    // The port's callback records each box and reports OK; it runs on the GUI thread.
    CWxUserMessagePort port(
        [&](const UserMessage& message)
        {
            shown.push_back(message.text);
            return wxOK;
        });
    // The previous port is kept so it can be restored once the box has been seen.
    IUserMessagePort* previous = SetUserMessagePort(&port);
    int answer = 0;
    // The GUI thread waits for the worker, as a close waits for the converter's threads.
    std::thread([&] { answer = ShowUserMessage("Disk full", "Quorvex", wxYES_NO); }).join();
    // The worker gets wxNO, not the callback's OK, and the callback has not yet run.
    EXPECT_EQ(answer, wxNO);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(CloseFrame(true));
    // Once the window is gone, the queued box reaches the callback exactly once.
    EXPECT_TRUE(YieldUntil([&] { return shown.size() == 1; }));
    SetUserMessagePort(previous);
    EXPECT_EQ(shown, std::vector<wxString>{"Disk full"});
}

// A profile whose file cannot be read: choosing it says so, and a start is refused with the
// same box, before anything else is touched.
TEST_F(ExpressFrameTest, UnreadableProfileIsReportedAndRefusesStart)
{
    // A profile file that cannot be parsed raises one box when chosen, and the same box again on
    // Start, which then starts nothing.
    OpenFrame();
    Add({"a.mp4"});
    const fs::path broken = m_settingsDir.Path() / "broken.profile";
    // The file is cut off midway through its first element, so it cannot be parsed.
    WriteBytes(broken, "<profile><page name=\"Gen");
    // It shares the test profile's owner and is kept in m_profiles while the window points at it.
    m_profiles.push_back(std::make_unique<CProfileEntry>(
        RealProfile(kTestProfile)->m_owner, nullptr, "Broken", wxString(), Wx(broken)));
    m_messages.Clear();
    ChooseProfile(m_profiles.back().get());
    const std::string text =
        "The profile 'Broken' could not be read. Please choose another profile.";
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{text});

    Command(ID_START);
    // The messages were not cleared, so the same text appears twice: once for the choice and once
    // for the refused start.
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{text, text}));
    EXPECT_FALSE(List()->RunState().busy);
    // The refusal leaves no request under way and the button in its Start look.
    EXPECT_EQ(m_frame->GetStartStopControl().RequestsUnderWay(), 0);
    EXPECT_EQ(m_frame->GetStartButton()->GetLabel(), "Start");
}
} // namespace
