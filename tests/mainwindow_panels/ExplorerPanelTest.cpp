// The explorer pane with real input: double-clicks and the "add" command hand files and whole
// folders to the receiver with their paths, list files go to the list reader, and "properties"
// goes to the desktop port once per selected item.

#include "mainwindow/panels/ExplorerPanel.h"
#include "controls/CTVITEMDATA.h"
#include "controls/exDirCtrl.h"
#include "tests/mainwindow_panels/PanelsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace
{
namespace fs = std::filesystem;
using qvtest::YieldUntil;

// Records each call as "media <path>" or "list <path>" in the order they arrive; AddMediaFile
// returns 0 and OpenMediaList returns 1.
class ReceiverRecorder final : public IFileReciever
{
public:
    int AddMediaFile(const wchar_t* path) override
    {
        calls.push_back("media " + wxString(path).utf8_string());
        return 0;
    }
    int OpenMediaList(const wchar_t* path) override
    {
        calls.push_back("list " + wxString(path).utf8_string());
        return 1;
    }
    std::vector<std::string> calls;
};

// Home holds:  clips/ (a.mp4, .b.mkv, deep/c.avi, deep/more.mlt)  song.mp3  set.MLT  notes.txt
class ExplorerPanelTest : public qvtest::WxWindowTest
{
protected:
    // The files are written before the panel exists, so the tree lists them when it is first
    // built.
    void SetUp() override
    {
        fs::create_directories(m_home / "clips" / "deep");
        qvtest::WriteBytes(m_home / "clips" / "a.mp4", "a");
        qvtest::WriteBytes(m_home / "clips" / ".b.mkv", "b");
        qvtest::WriteBytes(m_home / "clips" / "deep" / "c.avi", "c");
        qvtest::WriteBytes(m_home / "clips" / "deep" / "more.mlt", "/nowhere\n");
        qvtest::WriteBytes(m_home / "song.mp3", "s");
        qvtest::WriteBytes(m_home / "set.MLT", "/nowhere\n");
        qvtest::WriteBytes(m_home / "notes.txt", "n");

        WxWindowTest::SetUp();
        m_panel = new CExplorerPanel(FrameWindow(), wxSize(500, 300));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxEXPAND);
        FrameWindow()->SetSizer(sizer);
        FrameWindow()->Layout();
        // The receiver is set after construction; a test that clears it checks that nothing is
        // sent.
        m_panel->m_receiver = &m_receiver;
        // Home is expanded so its children exist as tree items for Find and for clicks.
        Tree()->Expand(Find(Path()));
        ASSERT_TRUE(Find(Path("song.mp3")).IsOk());
        ASSERT_TRUE(qvtest::RedrawNow(m_panel));
    }

    exDirCtrl* Tree() const { return m_panel->m_tree; }

    std::string Path(const fs::path& relative = {}) const
    {
        // An empty relative path gives the home folder itself.
        return (relative.empty() ? m_home.Path() : m_home / relative).string();
    }

    wxTreeItemId Find(const std::string& path) const
    {
        return FindBelow(Tree()->GetRootItem(), wxString::FromUTF8(path));
    }

    // Depth-first search over the items created so far, matched on the item data's parsing name;
    // an unexpanded folder's contents are not searched.
    wxTreeItemId FindBelow(const wxTreeItemId& parent, const wxString& path) const
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = Tree()->GetFirstChild(parent, cookie); child.IsOk();
             child = Tree()->GetNextChild(parent, cookie))
        {
            const auto* data = dynamic_cast<CTVITEMDATA*>(Tree()->GetItemData(child));
            if (data && data->m_parsingName == path)
                return child;
            if (const wxTreeItemId found = FindBelow(child, path); found.IsOk())
                return found;
        }
        return wxTreeItemId();
    }

    wxPoint LabelCentre(const wxTreeItemId& item) const
    {
        wxRect label;
        EXPECT_TRUE(Tree()->GetBoundingRect(item, label, true));
        // The centre of the label rectangle alone (text only), so a click lands on the name and
        // not on the expander.
        return label.GetPosition() + wxPoint(label.width / 2, label.height / 2);
    }

    // Selects the items as a user does: a click, then Ctrl+click for each further item.
    void SelectByClicks(const std::vector<std::string>& paths)
    {
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const wxTreeItemId item = Find(paths[i]);
            ASSERT_TRUE(item.IsOk()) << paths[i];
            wxUIActionSimulator sim;
            if (i > 0)
            {
                // Ctrl is pressed and the test waits until the key state reports it, so the next
                // click counts as Ctrl+click and adds to the selection.
                ASSERT_TRUE(sim.KeyDown(WXK_CONTROL));
                ASSERT_TRUE(YieldUntil([] { return wxGetKeyState(WXK_CONTROL); }));
            }
            ASSERT_TRUE(qvtest::Click(Tree(), LabelCentre(item)));
            if (i > 0)
            {
                ASSERT_TRUE(sim.KeyUp(WXK_CONTROL));
                ASSERT_TRUE(YieldUntil([] { return !wxGetKeyState(WXK_CONTROL); }));
            }
            ASSERT_TRUE(YieldUntil([&] { return Tree()->IsSelected(item); }));
        }
        // If any click replaced the selection instead of adding to it, the count falls short.
        ASSERT_EQ(Tree()->GetSelectedPaths().size(), paths.size());
    }

    qvtest::TempDir m_home{"qv-explorer-home"};
    // m_home is declared first, so the temporary folder exists before HOME points at it and before
    // the panel reads it.
    qvtest::ScopedEnv m_homeEnv{"HOME", m_home.Path().string()};
    // XDG_CONFIG_HOME lies inside the temporary home, so anything written to the configuration
    // stays there.
    qvtest::ScopedEnv m_configEnv{"XDG_CONFIG_HOME", (m_home / ".config").string()};
    ReceiverRecorder m_receiver;
    qvtest::ProgressRecorder m_progress;
    qvtest::ShellRecorder m_shell;
    CExplorerPanel* m_panel = nullptr;
};

TEST_F(ExplorerPanelTest, DoubleClickOnAFileSendsItAndAListFileGoesToTheListReader)
{
    ASSERT_TRUE(qvtest::DoubleClick(Tree(), LabelCentre(Find(Path("song.mp3")))));
    // Each double-click is waited for before the next one, so the order of the calls is fixed.
    ASSERT_TRUE(YieldUntil([&] { return m_receiver.calls.size() == 1; }));
    // The upper-case ".MLT" still goes to the list reader, so the extension is matched without
    // regard to case.
    ASSERT_TRUE(qvtest::DoubleClick(Tree(), LabelCentre(Find(Path("set.MLT")))));
    ASSERT_TRUE(YieldUntil([&] { return m_receiver.calls.size() == 2; }));
    EXPECT_EQ(m_receiver.calls,
              (std::vector<std::string>{"media " + Path("song.mp3"), "list " + Path("set.MLT")}));
}

TEST_F(ExplorerPanelTest, DoubleClickOnAFolderOpensItAndSendsNothing)
{
    const wxTreeItemId clips = Find(Path("clips"));
    // The folder starts collapsed, so expanding it can only come from the double-click.
    ASSERT_FALSE(Tree()->IsExpanded(clips));
    ASSERT_TRUE(qvtest::DoubleClick(Tree(), LabelCentre(clips)));
    ASSERT_TRUE(YieldUntil([&] { return Tree()->IsExpanded(clips); }));
    EXPECT_TRUE(m_receiver.calls.empty());
    EXPECT_TRUE(m_progress.dialogs.empty());
}

TEST_F(ExplorerPanelTest, AddSendsEveryFileBelowAFolderAndTheChosenFiles)
{
    SelectByClicks({Path("clips"), Path("notes.txt"), Path("set.MLT")});
    qvtest::KeepScreenshot(m_panel, "explorer-selection");
    m_panel->AddSelectionToList();

    std::vector<std::string> calls = m_receiver.calls;
    // Six calls: four files below clips (the hidden one and the two in deep included) plus the two
    // chosen files.
    ASSERT_EQ(calls.size(), 6u);
    // A folder's files come in the order the walk finds them; what matters is that all come,
    // hidden and deep ones too, each by the kind its extension says.
    std::vector<std::string> folderCalls(calls.begin(), calls.begin() + 4);
    // Sorting takes away the order of the folder walk and keeps only which files came.
    std::sort(folderCalls.begin(), folderCalls.end());
    EXPECT_EQ(folderCalls, (std::vector<std::string>{
                               "list " + Path("clips/deep/more.mlt"),
                               "media " + Path("clips/.b.mkv"),
                               "media " + Path("clips/a.mp4"),
                               "media " + Path("clips/deep/c.avi"),
                           }));
    // The chosen files follow the folder's files in selection order; notes.txt, not a list file,
    // goes as media.
    EXPECT_EQ(calls[4], "media " + Path("notes.txt"));
    EXPECT_EQ(calls[5], "list " + Path("set.MLT"));

    // One progress dialog for the whole add, with no parent, its maximum equal to the six files
    // counted.
    ASSERT_EQ(m_progress.dialogs.size(), 1u);
    const auto& dialog = *m_progress.dialogs[0];
    EXPECT_EQ(dialog.title, "Quorvex");
    EXPECT_EQ(dialog.firstMessage, "Loading media files (1/6)...");
    EXPECT_EQ(dialog.maximum, 6);
    EXPECT_EQ(dialog.parent, nullptr);
    // The loop may leave out updates in between; the first and the last file always show.
    ASSERT_FALSE(dialog.messages.empty());
    EXPECT_EQ(dialog.messages.front(), "Loading media files (1/6)...");
    EXPECT_EQ(dialog.messages.back(), "Loading media files (6/6)...");
    EXPECT_TRUE(dialog.destroyed);
    // The panel's pending file list is emptied once the add is done.
    EXPECT_TRUE(m_panel->m_files.empty());
}

TEST_F(ExplorerPanelTest, NothingHappensWithoutASelectionOrAReceiver)
{
    Tree()->UnselectAll();
    // With nothing selected, no files are sent and no dialog is opened.
    m_panel->AddSelectionToList();
    EXPECT_TRUE(m_receiver.calls.empty());
    EXPECT_TRUE(m_progress.dialogs.empty()) << "no dialog without files";

    SelectByClicks({Path("song.mp3")});
    // With no receiver, neither the add command nor a double-click sends anything or opens a
    // dialog.
    m_panel->m_receiver = nullptr;
    m_panel->AddSelectionToList();
    ASSERT_TRUE(qvtest::DoubleClick(Tree(), LabelCentre(Find(Path("song.mp3")))));
    EXPECT_TRUE(m_receiver.calls.empty());
    EXPECT_TRUE(m_progress.dialogs.empty());
}

TEST_F(ExplorerPanelTest, PropertiesGoToTheDesktopOncePerSelectedItem)
{
    SelectByClicks({Path("clips"), Path("song.mp3")});
    // One properties request per selected item, in selection order, folders included; nothing goes
    // to the receiver.
    m_panel->ShowProperties();
    ASSERT_EQ(m_shell.properties.size(), 2u);
    EXPECT_EQ(m_shell.properties[0], wxString::FromUTF8(Path("clips")));
    EXPECT_EQ(m_shell.properties[1], wxString::FromUTF8(Path("song.mp3")));
    EXPECT_TRUE(m_receiver.calls.empty());
}
} // namespace
