// The output-settings panel: its look, the profile tree, loading the chosen profile, the
// advanced view, the output folder, handing out the parameter set, and saving and deleting
// profiles as a user does it, with every box and dialog answered by a recorder.
#include "engine/ParameterManager.h"
#include "profiles/ProfileGrid.h"
#include "tests/profiles/PanelFixture.h"

#include <thread>
#include <wx/filefn.h>
#include <wx/uiaction.h>

namespace
{
using namespace qvtest;

// The fixture is used unchanged. m_panel, m_messages, m_dialogs and m_dir come from PanelTest.
class ProfilePanelTest : public PanelTest
{
};

TEST_F(ProfilePanelTest, ChooserToolBarAndGridStackUp)
{
    MakePanel();
    EXPECT_EQ(m_panel->GetName(), "panel");
    EXPECT_EQ(m_panel->GetChooser()->GetName(), "comboBox");
    EXPECT_EQ(m_panel->GetToolBar()->GetName(), "toolbar");
    wxToolBar* tools = m_panel->GetToolBar();
    // Six tools are present, but only ids 0 to 3 are checked by label; the advanced tool's
    // position 3 means one other tool comes before it.
    ASSERT_EQ(tools->GetToolsCount(), 6u);
    struct Tool
    {
        int id;
        const char* label;
        const char* tip;
        wxItemKind kind;
    };
    // Each named tool must be found by id and carry its label, tip, kind and a loaded bitmap; only
    // the advanced tool is a check tool.
    for (const Tool& tool :
         {Tool{0, "Save As...", "Save as a new profile", wxITEM_NORMAL},
          Tool{1, "Delete", "Delete the current profile", wxITEM_NORMAL},
          Tool{2, "Show advanced properties", "Show advanced properties", wxITEM_CHECK},
          Tool{3, "Open Output Folder...", "Open output folder", wxITEM_NORMAL}})
    {
        const wxToolBarToolBase* found = tools->FindById(tool.id);
        ASSERT_NE(found, nullptr) << tool.id;
        EXPECT_EQ(found->GetLabel(), tool.label);
        EXPECT_EQ(found->GetShortHelp(), tool.tip);
        EXPECT_EQ(found->GetKind(), tool.kind);
        EXPECT_TRUE(found->GetNormalBitmap().IsOk()) << tool.id;
    }
    EXPECT_EQ(tools->GetToolPos(2), 3);
    const wxRect chooser = m_panel->GetChooser()->GetRect();
    const wxRect bar = tools->GetRect();
    const wxRect grid = m_panel->GetGrid()->GetRect();
    // The controls stack with no gap, each starting one pixel below the previous bottom. The grid
    // fills the rest of the client area at full width.
    EXPECT_EQ(chooser.y, 0);
    EXPECT_EQ(bar.y, chooser.GetBottom() + 1);
    EXPECT_EQ(grid.y, bar.GetBottom() + 1);
    EXPECT_EQ(grid.GetBottom(), m_panel->GetClientSize().y - 1);
    EXPECT_EQ(grid.width, m_panel->GetClientSize().x);
    EXPECT_TRUE(m_panel->GetGrid()->HasFlag(wxPG_DESCRIPTION));
}

// The description box under the rows is 40 pixels high, also after the pane was laid out at
// other sizes (a window of 800 by 600 gives it about 240 by 230 pixels).
TEST_F(ProfilePanelTest, TheDescriptionBoxKeepsItsHeightAtEverySize)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    wxPropertyGridManager* grid = m_panel->GetGrid();
    // The sizes include 240 by 229, about what an 800 by 600 window gives the pane, and a narrow
    // tall one.
    for (const wxSize size : {wxSize(640, 480), wxSize(240, 229), wxSize(281, 600)})
    {
        SCOPED_TRACE(testing::PrintToString(size));
        FrameWindow()->SetClientSize(size);
        // Waiting for the panel to report the frame's client size ensures layout has finished
        // before the description box is measured.
        ASSERT_TRUE(YieldUntil([&] { return m_panel->GetSize() == size; }));
        EXPECT_EQ(grid->GetDescBoxHeight(), kProfileDescBoxHeight);
    }
}

// The panel hands the grid's change event to the sheet: a row changed with real input in the
// panel's grid makes its dependent rows follow (here switching video off greys the video rows).
TEST_F(ProfilePanelTest, ARowChangedInTheGridMakesItsDependentRowsFollow)
{
    MakePanel();
    ASSERT_TRUE(LoadTree("Small"));
    wxPropertyGridManager* manager = m_panel->GetGrid();
    wxPropertyGrid* grid = manager->GetGrid();
    wxPGProperty* video = manager->GetPropertyByName("V_Enable");
    wxPGProperty* codec = manager->GetPropertyByName("V_Codec");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(codec, nullptr);
    // Small must start with video on and the codec row enabled, or switching video off would show
    // no change.
    ASSERT_TRUE(video->GetValue().GetBool());
    ASSERT_TRUE(codec->IsEnabled());

    // The row must be visible and painted before its rectangle can be turned into a click point.
    grid->EnsureVisible(video);
    ASSERT_TRUE(RedrawNow(grid));
    const wxRect rect = grid->GetPropertyRect(video, video);
    // GetPropertyRect gives unscrolled coordinates; CalcScrolledPosition converts them to the
    // window coordinates a mouse click uses.
    const wxPoint scrolled = grid->CalcScrolledPosition(rect.GetPosition());
    // The check box sits at the start of the value column.
    const wxPoint box(grid->GetSplitterPosition() + 10, scrolled.y + rect.height / 2);
    ASSERT_TRUE(Click(grid, box));
    if (video->GetValue().GetBool())
    {
        ASSERT_TRUE(Click(grid, box)); // the first click may only select the row
    }
    // The value changes through queued events, so the test waits for it before checking the
    // dependent row.
    ASSERT_TRUE(YieldUntil([&] { return !video->GetValue().GetBool(); }));
    EXPECT_FALSE(codec->IsEnabled());
    // The switch itself stays enabled, so video can be turned back on.
    EXPECT_TRUE(video->IsEnabled());
}

TEST_F(ProfilePanelTest, TreeListsCategoriesAndProfilesAndLoadsTheFirst)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetRootItem()), "Encoding profiles");
    // Categories end in a colon and are followed by their profiles. Empty is a category with no
    // profiles.
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");
    wxTreeItemIdValue cookie;
    const wxTreeItemId audio = Tree()->GetFirstChild(Tree()->GetRootItem(), cookie);
    // Category items are drawn in the dark blue (10,10,100).
    EXPECT_EQ(Tree()->GetItemTextColour(audio), wxColour(10, 10, 100));
    // LoadTree without a name ends with the first profile in tree order, Voice, loaded.
    EXPECT_EQ(m_panel->GetProfileName(), "Voice");
    EXPECT_EQ(RowText("G_Ext"), ".voice");
    // Voice has an advanced row, so its view can be switched.
    EXPECT_TRUE(m_panel->GetToolBar()->GetToolEnabled(CProfilePanel::ID_SHOW_ADVANCED));
    EXPECT_TRUE(m_messages.Messages().empty());
    Screenshot("profile-panel-voice");
}

TEST_F(ProfilePanelTest, StoredNameIsSelected)
{
    MakePanel();
    ASSERT_TRUE(LoadTree("Small"));
    EXPECT_EQ(m_panel->GetProfileName(), "Small");
    EXPECT_EQ(RowText("G_Ext"), ".rm");
    EXPECT_EQ(RowText("FrameSize.V_FrameSize_Width"), "320");
    Screenshot("profile-panel-video");
}

TEST_F(ProfilePanelTest, StoredNameOfNoProfileFallsBackToTheFirst)
{
    // None of these stored names is a profile: Gone names nothing, while Video and Empty name
    // categories. Each falls back to Voice, which still gets an output-folder row.
    for (const char* stored : {"Gone", "Video", "Empty"})
    {
        MakePanel();
        ASSERT_TRUE(LoadTree(stored)) << stored;
        EXPECT_EQ(m_panel->GetProfileName(), "Voice") << stored;
        EXPECT_TRUE(m_panel->HasOutputFolder()) << stored;
        // The panel is destroyed and the pointer cleared each round, so the next MakePanel builds
        // a fresh panel.
        m_panel->Destroy();
        m_panel = nullptr;
    }
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(ProfilePanelTest, NoProfilesLeaveAnEmptyChooserAndGrid)
{
    // With all plugins unloaded there are no profiles. LoadProfileTree still returns 0, and name,
    // pages and folder stay empty.
    CPluginManager::Instance()->UnloadPlugins();
    MakePanel();
    EXPECT_EQ(m_panel->LoadProfileTree(), 0);
    // Queued events are run so any deferred load would have happened before the checks.
    ProcessPending();
    EXPECT_EQ(m_panel->GetProfileName(), "");
    EXPECT_EQ(m_panel->GetGrid()->GetPageCount(), 0u);
    EXPECT_FALSE(m_panel->HasOutputFolder());
    EXPECT_EQ(m_panel->GetOutputFolder(), "");
}

TEST_F(ProfilePanelTest, AdvancedToolFollowsTheProfileAndSwitchesTheView)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    wxToolBar* tools = m_panel->GetToolBar();
    // Voice's advanced row Expert is hidden in the default view.
    EXPECT_FALSE(m_panel->GetGrid()->GetPropertyByName("Expert")->IsVisible());
    // ToggleTool only changes the tool's state and sends no command, so the test sends it; view
    // mode 2 is the advanced view.
    tools->ToggleTool(CProfilePanel::ID_SHOW_ADVANCED, true);
    Command(CProfilePanel::ID_SHOW_ADVANCED);
    EXPECT_EQ(m_panel->GetSheet()->m_viewMode, 2);
    EXPECT_TRUE(m_panel->GetGrid()->GetPropertyByName("Expert")->IsVisible());
    Screenshot("profile-panel-advanced");

    // A profile without advanced rows disables the tool but keeps the view.
    m_panel->GetChooser()->SetValue("Music");
    ASSERT_EQ(Tree()->SelectByText("Music"), 0);
    ASSERT_TRUE(WaitForProfile("Music"));
    EXPECT_FALSE(tools->GetToolEnabled(CProfilePanel::ID_SHOW_ADVANCED));
    // The tool stays checked and the view mode stays 2 while the tool is disabled.
    EXPECT_TRUE(tools->GetToolState(CProfilePanel::ID_SHOW_ADVANCED));
    EXPECT_EQ(m_panel->GetSheet()->m_viewMode, 2);
}

TEST_F(ProfilePanelTest, ParametersComeFromTheGridWithTheUsersEdits)
{
    MakePanel();
    // The empty folder set after /saved/out does not replace it: once the tree loads, the folder
    // still reads /saved/out.
    m_panel->SetOutputFolder("/saved/out");
    m_panel->SetOutputFolder("");
    ASSERT_TRUE(LoadTree());
    EXPECT_EQ(m_panel->GetOutputFolder(), "/saved/out");
    // The edit exists only in the grid. GetParameters reads it from there, along with the folder,
    // the sample rate and the fixture's owner plugin.
    m_panel->GetGrid()->SetPropertyValue("G_Ext", wxString(".edited"));
    IMMAVParameter* params = m_panel->GetParameters();
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(params->GetExt(), L".edited");
    EXPECT_STREQ(params->GetOutFolder(), L"/saved/out");
    EXPECT_EQ(params->GetAudioSampleRate(), 48000);
    EXPECT_EQ(params->GetEncoderPlugin(), &m_owner);
    // A second call returns the same pointer, so one set object is reused.
    EXPECT_EQ(m_panel->GetParameters(), params);

    // Another thread gets no set: the grid is read on the GUI thread before a run starts.
    IMMAVParameter* fromWorker = params;
    // The lambda captures by reference and the thread is joined before the check. fromWorker
    // starts non-null, so a null result proves the call ran on the worker.
    std::thread([&] { fromWorker = m_panel->GetParameters(); }).join();
    EXPECT_EQ(fromWorker, nullptr);
}

TEST_F(ProfilePanelTest, RowBeingEditedIsCommittedBeforeTheSetIsFilled)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    wxPropertyGrid* grid = m_panel->GetGrid()->GetGrid();
    // Selecting with focus opens the row's text editor; until committed, typed text lives only in
    // that control.
    ASSERT_TRUE(grid->SelectProperty("G_Ext", true));
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(FocusWindow(editor));
    // SelectAll makes the typed text replace the old extension rather than add to it.
    editor->SelectAll();
    ASSERT_TRUE(TypeText(".typed"));
    // Once the editor holds the text, GetParameters meets an uncommitted edit and must commit it
    // to report .typed.
    ASSERT_TRUE(YieldUntil([editor] { return editor->GetValue() == ".typed"; }));
    IMMAVParameter* params = m_panel->GetParameters();
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(params->GetExt(), L".typed");
}

TEST_F(ProfilePanelTest, DisablingKeepsOnlyTheOutputFolderTool)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    // A row is selected so the test can see that disabling clears the selection.
    m_panel->GetGrid()->SelectProperty("G_Ext");
    // Disabling turns off the chooser, tools 0 to 2 and the grid, but the panel itself stays
    // enabled, which keeps the open-folder tool usable.
    EXPECT_TRUE(m_panel->Enable(false));
    wxToolBar* tools = m_panel->GetToolBar();
    EXPECT_FALSE(m_panel->GetChooser()->IsEnabled());
    for (int tool : {0, 1, 2})
        EXPECT_FALSE(tools->GetToolEnabled(tool)) << tool;
    EXPECT_TRUE(tools->GetToolEnabled(CProfilePanel::ID_OPEN_OUTPUT_FOLDER));
    EXPECT_FALSE(m_panel->GetGrid()->IsEnabled());
    EXPECT_EQ(m_panel->GetGrid()->GetSelection(), nullptr);
    EXPECT_TRUE(m_panel->IsThisEnabled());
    Screenshot("profile-panel-disabled");
    EXPECT_TRUE(m_panel->Enable(true));
    EXPECT_TRUE(m_panel->GetChooser()->IsEnabled());
    EXPECT_TRUE(tools->GetToolEnabled(CProfilePanel::ID_DELETE));
    EXPECT_TRUE(m_panel->GetGrid()->IsEnabled());
}

TEST_F(ProfilePanelTest, SelectingTheOutputFolderRow)
{
    MakePanel();
    // This call comes before any profile is loaded, when the grid has no folder row; only the call
    // after loading is checked.
    m_panel->SelectOutputFolderRow();
    ASSERT_TRUE(LoadTree());
    m_panel->SelectOutputFolderRow();
    EXPECT_EQ(m_panel->GetGrid()->GetSelection(),
              m_panel->GetGrid()->GetPropertyByName("G_OutFolder"));
}

// The folder's tool tip, shown where the row is too narrow for it, follows a new folder while
// the pointer stays on the row.
TEST_F(ProfilePanelTest, TheOutputFolderTipShowsTheNewFolder)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    wxPropertyGrid* grid = m_panel->GetGrid()->GetGrid();
    const wxString before = "/a/folder/far/too/long/to/show/whole/in/its/row/first";
    const wxString after = "/another/folder/far/too/long/to/show/whole/in/its/row/second";
    // Both folders are too long for the row, which is when the grid shows the value as a tool tip.
    ASSERT_TRUE(grid->ChangePropertyValue("G_OutFolder", before));
    ASSERT_TRUE(RedrawNow(grid));
    wxPGProperty* row = grid->GetPropertyByName("G_OutFolder");
    ASSERT_NE(row, nullptr);
    const wxRect rect = grid->GetPropertyRect(row, row);
    const wxPoint value(grid->GetSplitterPosition() + 10, rect.y + rect.height / 2);
    // The pointer moves one row above and then onto the value, so the grid sees a real move onto
    // the row.
    ASSERT_TRUE(qvtest::MoveMouseTo(grid, value - wxPoint(0, rect.height)));
    ASSERT_TRUE(qvtest::MoveMouseTo(grid, value));
    ASSERT_TRUE(YieldUntil([&] { return grid->GetToolTipText() == before; }));

    // The pointer does not move again, so the new tip must come from the value change and the
    // queued events alone.
    ASSERT_TRUE(grid->ChangePropertyValue("G_OutFolder", after));
    ProcessPending();
    EXPECT_EQ(grid->GetToolTipText(), after);
}

// One case of the open-folder command. It holds the folder typed into the row, the answers queued
// for question boxes and the expected box texts, with %s for the folder. It also says whether the
// folder exists beforehand, gets opened, and exists afterwards.
struct FolderCase
{
    const char* name;
    std::string folder;
    std::deque<int> answers;
    std::vector<std::string> boxes;
    bool exists; // made before the command
    bool explored;
    bool created;
};

// gtest prints a failing case by its name alone.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputFolderTest : public PanelTest, public testing::WithParamInterface<FolderCase>
{
};

TEST_P(OutputFolderTest, OpensAnExistingOrNewlyMadeFolder)
{
    const FolderCase& c = GetParam();
    // A plain file named file lets CannotCreate ask for a folder beneath a file, which the system
    // refuses.
    WriteBytes(m_dir / "file", "x");
    std::string folder = c.folder;
    // Relative folders are placed under the test folder. An empty folder stays empty for the Empty
    // case.
    if (!folder.empty() && folder[0] != '/')
        folder = (m_dir / folder).string();
    if (c.exists)
        fs::create_directories(folder);
    MakePanel();
    ASSERT_TRUE(LoadTree());
    m_panel->GetGrid()->SetPropertyValue("G_OutFolder", wxString::FromUTF8(folder));
    // The recorder hands out these answers in order, one for each question box.
    m_messages.answers = c.answers;
    wxCommandEvent event(wxEVT_TOOL, CProfilePanel::ID_OPEN_OUTPUT_FOLDER);
    // The handler is called directly with a tool event for the open-folder id.
    m_panel->OnOpenOutputFolder(event);

    std::vector<std::string> boxes;
    for (const UserMessage& message : m_messages.Messages())
    {
        boxes.push_back(message.text.utf8_string());
        EXPECT_EQ(message.caption, "Quorvex");
        EXPECT_EQ(message.parent, m_panel);
    }
    std::vector<std::string> expected;
    for (const std::string& box : c.boxes)
        expected.push_back(
            wxString::Format(wxString::FromUTF8(box), wxString::FromUTF8(folder)).utf8_string());
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(m_dialogs.explored.size(), c.explored ? 1u : 0u);
    if (c.explored)
    {
        EXPECT_EQ(m_dialogs.explored[0], wxString::FromUTF8(folder));
    }
    // For a non-empty folder, it exists at the end exactly when the case expects it made or
    // opened; the Empty case always expects no folder.
    EXPECT_EQ(!folder.empty() && wxDirExists(folder), c.created || c.explored);
}

// In CannotCreate the yes leads to a failed creation. A second box then shows the system's reason,
// and nothing is opened.
INSTANTIATE_TEST_SUITE_P(
    Folders, OutputFolderTest,
    testing::Values(
        FolderCase{"Empty", "", {}, {"Please enter an output folder."}, false, false, false},
        FolderCase{"Existing", "out-exists/", {}, {}, true, true, true},
        FolderCase{"MissingRefused",
                   "new/deeper",
                   {wxNO},
                   {"The output folder '%s' do not exist, create it now?"},
                   false,
                   false,
                   false},
        FolderCase{"MissingCreated",
                   "new/deeper",
                   {wxYES},
                   {"The output folder '%s' do not exist, create it now?"},
                   false,
                   true,
                   true},
        FolderCase{"CannotCreate",
                   "file/inside",
                   {wxYES},
                   {"The output folder '%s' do not exist, create it now?",
                    "Create output folder '%s' failed.\nNot a directory"},
                   false,
                   false,
                   false}),
    [](const testing::TestParamInfo<FolderCase>& instance)
    { return std::string(instance.param.name); });

TEST_F(ProfilePanelTest, OutputFolderCommandWithoutTheRowDoesNothing)
{
    // Voice is overwritten with a category without rows, so the loaded profile has no
    // output-folder row and the command finds nothing to act on.
    WriteBytes(m_dir / "Test" / "Audio" / "Voice.profile", ProfileXml(CategoryXml("C", "")));
    MakePanel();
    ASSERT_TRUE(LoadTree());
    Command(CProfilePanel::ID_OPEN_OUTPUT_FOLDER);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_dialogs.explored.empty());
    EXPECT_FALSE(m_panel->HasOutputFolder());
}

TEST_F(ProfilePanelTest, ChoosingAProfileFromTheDropDownLoadsIt)
{
    MakePanel();
    ASSERT_TRUE(LoadTree());
    exChoiceCtrl* chooser = m_panel->GetChooser();
    // The chooser's drop-down shows the profile tree; the test opens it and presses on the centre
    // of Small's label.
    chooser->ShowPopup();
    ASSERT_TRUE(YieldUntil([chooser] { return chooser->IsPopupShown(); }));
    const wxTreeItemId small = Tree()->FindItemByText(Tree()->GetRootItem(), "Small");
    Tree()->EnsureVisible(small);
    wxRect label;
    ASSERT_TRUE(Tree()->GetBoundingRect(small, label, true));
    ASSERT_TRUE(
        MoveMouseTo(Tree(), label.GetPosition() + wxPoint(label.width / 2, label.height / 2)));
    // The choice is made on the press, so the load is awaited before the release is sent.
    ASSERT_TRUE(MouseDown());
    ASSERT_TRUE(WaitForProfile("Small"));
    // The press chose the profile and closed the drop-down, so the release reaches no window of
    // ours to wait for.
    wxUIActionSimulator().MouseUp();
    ProcessPending();
    EXPECT_FALSE(chooser->IsPopupShown());
    EXPECT_EQ(m_panel->GetProfileName(), "Small");
    EXPECT_EQ(RowText("FrameSize.V_FrameSize_Width"), "320");
}
} // namespace

// A profile file that cannot be read: choosing it says so (the grid stays empty, a start is
// refused by name), and the other profiles of the tree still load.
TEST_F(ProfilePanelTest, UnreadableProfileSaysSoAndTheOthersStillLoad)
{
    // The file stops inside an attribute value, so it cannot be parsed.
    WriteBytes(m_dir / "Test" / "Audio" / "Music.profile", "<profile><category name=\"Gen");
    MakePanel();
    // Music is set as the stored name before the tree loads, so the broken file is the one chosen.
    m_panel->SetProfileName("Music");
    // The tree itself loads and the call returns 0. The read error comes later as a single queued
    // message box.
    ASSERT_EQ(m_panel->LoadProfileTree(), 0);
    ASSERT_TRUE(YieldUntil([this] { return !m_messages.Messages().empty(); }));
    const std::vector<UserMessage> boxes = m_messages.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "The profile 'Music' could not be read. Please choose another profile.");
    EXPECT_EQ(boxes[0].caption, "Quorvex");
    EXPECT_EQ(boxes[0].style, wxOK | wxICON_ERROR);
    // The panel remembers the unreadable name until another profile loads, and offers no output
    // folder meanwhile.
    EXPECT_EQ(m_panel->GetUnreadableProfile(), "Music");
    EXPECT_FALSE(m_panel->HasOutputFolder());
    EXPECT_EQ(TreeText(), "Audio: Voice Music Speech Empty: Video: Small");

    // Loading Speech clears the remembered name and yields a parameter set, with no further box.
    ASSERT_TRUE(LoadTree("Speech"));
    EXPECT_EQ(RowText("G_Ext"), ".speech");
    EXPECT_EQ(m_panel->GetUnreadableProfile(), "");
    EXPECT_NE(m_panel->GetParameters(), nullptr);
    EXPECT_EQ(m_messages.Messages().size(), 1u);
}
