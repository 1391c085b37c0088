/*
 * Tests exDirCtrl, a folder tree, against a real folder on disk. HOME and XDG_CONFIG_HOME point
 * into a fresh TempDir, and the files are made before the tree is built; the tests then change the
 * disk and wait for the tree to follow. Notices from the folder watcher reach the tree through the
 * installed IGuiDispatcher: the fixture installs a CWxGuiDispatcher for each test, and one test
 * stacks a CManualGuiDispatcher on top to decide when notices run. RecordingDirCtrl replaces the
 * drag loop with a list of dragged files. Items are found by the full path in their CTVITEMDATA,
 * since one label, such as "Desktop", can show in more than one place.
 */
#include "controls/CTVITEMDATA.h"
#include "controls/exDirCtrl.h"
#include "engine/GuiDispatcher.h"
#include "engine/ManualGuiDispatcher.h"
#include "engine/WxGuiDispatcher.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WxTest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/sizer.h>

namespace fs = std::filesystem;

namespace
{

// Creates a file as fast as the system allows, so that a thousand come in one burst.
void CreateEmptyFile(const fs::path& path)
{
    // A failing ASSERT here returns from this helper only, not from the calling test.
    const int fd = ::creat(path.c_str(), 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

using qvtest::EventRecorder;
using qvtest::YieldUntil;
using namespace std::chrono_literals;

// A GUI dispatcher installed for the object's life, the previous one back afterwards.
template <class Dispatcher> class InstalledDispatcher
{
public:
    // m_dispatcher is declared before m_previous, so it is built before its address is installed.
    // The destructor body runs before the members are destroyed, so the previous dispatcher is
    // back before this one dies. Nested instances must end in reverse order.
    InstalledDispatcher() : m_previous(SetGuiDispatcher(&m_dispatcher)) {}
    ~InstalledDispatcher() { SetGuiDispatcher(m_previous); }
    // A copy would restore the same previous dispatcher twice.
    InstalledDispatcher(const InstalledDispatcher&) = delete;
    InstalledDispatcher& operator=(const InstalledDispatcher&) = delete;

    Dispatcher& Get() { return m_dispatcher; }

private:
    Dispatcher m_dispatcher;
    IGuiDispatcher* m_previous;
};

// Records the files of each drag instead of running the toolkit's drag loop.
class RecordingDirCtrl : public exDirCtrl
{
public:
    using exDirCtrl::exDirCtrl;
    // One entry per drag, holding the file names the drag would carry.
    std::vector<wxArrayString> drags;

protected:
    // Reports a copy as done, with no drop target involved.
    wxDragResult RunDrag(wxFileDataObject& files) override
    {
        drags.push_back(files.GetFilenames());
        return wxDragCopy;
    }
};

// A folder tree whose home is a fresh folder:
//   Alpha/  beta/file  Desktop/readme  Apple.txt  zeta.txt  .hidden/  .dotfile
class DirCtrlTest : public qvtest::WxWindowTest
{
protected:
    // m_home and the environment members are set up before SetUp runs, so HOME already names this
    // folder when the files are written.
    void SetUp() override
    {
        fs::create_directory(m_home / "Alpha");
        fs::create_directory(m_home / "beta");
        qvtest::WriteBytes(m_home / "beta" / "file", "x");
        fs::create_directory(m_home / "Desktop");
        qvtest::WriteBytes(m_home / "Desktop" / "readme", "x");
        qvtest::WriteBytes(m_home / "Apple.txt", "x");
        qvtest::WriteBytes(m_home / "zeta.txt", "x");
        fs::create_directory(m_home / ".hidden");
        qvtest::WriteBytes(m_home / ".dotfile", "x");
        // Runs after the standard files exist and before the tree is made, so a subclass's files
        // are in the first listing.
        BeforeTree();

        WxWindowTest::SetUp();
        // As in the programs, the watcher's notices reach the tree through the event loop.
        m_dispatcher = std::make_unique<InstalledDispatcher<CWxGuiDispatcher>>();
        m_tree = new RecordingDirCtrl(FrameWindow(), "treeCtrl");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_tree, 1, wxEXPAND);
        FrameWindow()->SetSizer(sizer);
        FrameWindow()->Layout();
        // The tree is painted before any test clicks on it.
        ASSERT_TRUE(qvtest::RedrawNow(m_tree));
    }

    void TearDown() override
    {
        // The reverse of SetUp: the window test is torn down first, and only then is the
        // dispatcher uninstalled.
        WxWindowTest::TearDown();
        m_dispatcher.reset();
    }

    // Lets a test add to the home folder before the tree is built.
    virtual void BeforeTree() {}

    wxString Path(const fs::path& relative = {}) const
    {
        // An empty relative path gives home itself; "beta/file" gives the file inside home's beta.
        return qvtest::Wx(relative.empty() ? m_home.Path() : m_home / relative);
    }

    // The item showing this path, searched through the whole tree; none when absent.
    wxTreeItemId Find(const wxString& path) const { return FindBelow(m_tree->GetRootItem(), path); }

    // Depth first over the items already in the tree, and the first match in tree order wins.
    // Items without CTVITEMDATA are not compared, but their children are still searched.
    wxTreeItemId FindBelow(const wxTreeItemId& parent, const wxString& path) const
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
             child = m_tree->GetNextChild(parent, cookie))
        {
            const auto* data = dynamic_cast<CTVITEMDATA*>(m_tree->GetItemData(child));
            if (data && data->m_parsingName == path)
                return child;
            if (const wxTreeItemId found = FindBelow(child, path); found.IsOk())
                return found;
        }
        return wxTreeItemId();
    }

    // Immediate children only, in the order the tree shows them.
    std::vector<wxString> Labels(const wxTreeItemId& parent) const
    {
        std::vector<wxString> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
             child = m_tree->GetNextChild(parent, cookie))
            labels.push_back(m_tree->GetItemText(child));
        return labels;
    }

    // Home is found by its path, not by its "Home" label.
    wxTreeItemId HomeItem() const { return Find(Path()); }

    // Expands a folder shown in the tree, as a user's click on its button would, and waits
    // until the watcher has taken up its watch.
    wxTreeItemId ExpandPath(const wxString& path)
    {
        const wxTreeItemId item = Find(path);
        EXPECT_TRUE(item.IsOk()) << path;
        if (item.IsOk())
            m_tree->Expand(item);
        // EXPECT, since this helper returns a value; a test goes on even if the watch is not taken
        // up in time.
        EXPECT_TRUE(YieldUntil([&] { return m_tree->AreWatchesArmed(); }));
        return item;
    }

    bool IsWatched(const wxString& path) const
    {
        const auto list = m_tree->GetWatchList();
        // The watch list holds UTF-8 strings, so the path is converted before comparing.
        return std::find(list.begin(), list.end(), path.utf8_string()) != list.end();
    }

    qvtest::TempDir m_home{"qv-tree-home"};
    // Member order matters: m_home must be built before these read its path.
    qvtest::ScopedEnv m_homeEnv{"HOME", m_home.Path().string()};
    qvtest::ScopedEnv m_configEnv{"XDG_CONFIG_HOME", (m_home / ".config").string()};
    std::unique_ptr<InstalledDispatcher<CWxGuiDispatcher>> m_dispatcher;
    // The frame owns the tree once it is its parent; this pointer only refers to it.
    RecordingDirCtrl* m_tree = nullptr;
};

TEST_F(DirCtrlTest, RootHoldsHomeDesktopAndTheFileSystem)
{
    EXPECT_EQ(Labels(m_tree->GetRootItem()),
              (std::vector<wxString>{"Home", "Desktop", "File System"}));
    EXPECT_TRUE(Find(Path()).IsOk());
    EXPECT_TRUE(Find(Path("Desktop")).IsOk());
    EXPECT_TRUE(Find("/").IsOk());
    // Home shows an expand button before it has ever been expanded.
    EXPECT_TRUE(m_tree->ItemHasChildren(HomeItem()));
}

TEST_F(DirCtrlTest, KeyboardExpandsHomeWithVisibleEntriesFoldersFirst)
{
    wxRect label;
    ASSERT_TRUE(m_tree->GetBoundingRect(HomeItem(), label, true));
    // A real click on the label selects Home; the Right key then expands it, as a user would.
    ASSERT_TRUE(
        qvtest::Click(m_tree, label.GetPosition() + wxPoint(label.width / 2, label.height / 2)));
    ASSERT_TRUE(YieldUntil([&] { return m_tree->IsSelected(HomeItem()); }));
    ASSERT_TRUE(qvtest::PressKey(WXK_RIGHT));
    ASSERT_TRUE(YieldUntil([&] { return m_tree->IsExpanded(HomeItem()); }));
    ASSERT_TRUE(YieldUntil([&] { return m_tree->AreWatchesArmed(); }));

    // Hidden entries are left out, folders come before files, and names sort without regard to
    // case: "beta" falls between "Alpha" and "Desktop".
    EXPECT_EQ(Labels(HomeItem()),
              (std::vector<wxString>{"Alpha", "beta", "Desktop", "Apple.txt", "zeta.txt"}));
    EXPECT_TRUE(m_tree->ItemHasChildren(Find(Path("beta"))));
    EXPECT_FALSE(m_tree->ItemHasChildren(Find(Path("Alpha")))) << "an empty folder";
    EXPECT_TRUE(IsWatched(Path()));
}

TEST_F(DirCtrlTest, FolderCreatedOnDiskAppearsAndADeletedOneGoes)
{
    ExpandPath(Path());
    ExpandPath(Path("beta"));
    // The expanded and selected items are set up here so they can be checked after each rebuild.
    m_tree->SelectItem(Find(Path("zeta.txt")));
    EventRecorder rebuilds(m_tree, EVT_DIR_CHANGED);

    fs::create_directory(m_home / "New");
    // Ten thousand allows time for the watcher to notice and for the tree to rebuild.
    ASSERT_TRUE(YieldUntil([&] { return Find(Path("New")).IsOk(); }, 10000));
    EXPECT_EQ(Labels(HomeItem()),
              (std::vector<wxString>{"Alpha", "beta", "Desktop", "New", "Apple.txt", "zeta.txt"}));
    EXPECT_TRUE(m_tree->IsExpanded(HomeItem()));
    EXPECT_TRUE(m_tree->IsExpanded(Find(Path("beta"))));
    EXPECT_TRUE(m_tree->IsSelected(Find(Path("zeta.txt"))));
    EXPECT_GE(rebuilds.Count(), 1u);

    fs::remove(m_home / "New");
    ASSERT_TRUE(YieldUntil([&] { return !Find(Path("New")).IsOk(); }, 10000));
    EXPECT_TRUE(m_tree->IsExpanded(Find(Path("beta"))));
    EXPECT_TRUE(m_tree->IsSelected(Find(Path("zeta.txt"))));
}

// The watcher thread hands its notice to the GUI dispatcher, in order with every other call
// from a worker; a notice still queued when the tree goes is dropped unrun.
TEST_F(DirCtrlTest, NoticesComeThroughTheGuiDispatcherAndDieWithTheTree)
{
    ExpandPath(Path());
    // Stacked on the fixture's wx dispatcher; the destructor puts that one back at the end of the
    // test.
    InstalledDispatcher<CManualGuiDispatcher> manual;
    EventRecorder rebuilds(m_tree, EVT_DIR_CHANGED);

    fs::create_directory(m_home / "New");
    // Runs queued notices by hand until "New" shows, for at most ten seconds.
    ASSERT_TRUE(manual.Get().PumpUntil([&] { return Find(Path("New")).IsOk(); }, 10s));
    EXPECT_GE(rebuilds.Count(), 1u);

    fs::create_directory(m_home / "Newer");
    // The notice has reached the manual dispatcher's queue but has not run, so the tree is still
    // without "Newer".
    ASSERT_TRUE(YieldUntil([&] { return manual.Get().Pending() > 0; }, 10000));
    EXPECT_FALSE(Find(Path("Newer")).IsOk()) << "rebuilt before the dispatcher ran the notice";
    // The tree is destroyed while its notice is still queued; m_tree is cleared so nothing later
    // uses it.
    m_tree->Destroy();
    m_tree = nullptr;
    // Exactly one item was left in the queue; pumping it after Destroy must not touch the deleted
    // tree.
    EXPECT_EQ(manual.Get().Pump(), 1u);
}

TEST_F(DirCtrlTest, ChangesInsideAnExpandedSubfolderShow)
{
    ExpandPath(Path());
    ExpandPath(Path("beta"));
    qvtest::WriteBytes(m_home / "beta" / "second", "x");
    ASSERT_TRUE(YieldUntil([&] { return Find(Path("beta/second")).IsOk(); }, 10000));
    EXPECT_TRUE(m_tree->IsExpanded(Find(Path("beta"))));
}

TEST_F(DirCtrlTest, CollapsingStopsWatchingAndExpandingWatchesAgain)
{
    const wxTreeItemId home = ExpandPath(Path());
    const wxTreeItemId beta = ExpandPath(Path("beta"));
    EXPECT_TRUE(IsWatched(Path("beta")));
    m_tree->Collapse(beta);
    // Collapsing a folder drops only its own watch; home stays watched.
    EXPECT_FALSE(IsWatched(Path("beta")));
    EXPECT_TRUE(IsWatched(Path()));
    m_tree->Expand(beta);
    EXPECT_TRUE(IsWatched(Path("beta")));
    m_tree->Collapse(home);
    // beta is already collapsed, so collapsing home leaves neither watched.
    EXPECT_FALSE(IsWatched(Path()));
}

TEST_F(DirCtrlTest, OneFolderShownTwiceStaysWatchedWhileEitherIsOpen)
{
    // Home is also reachable through a link inside itself.
    fs::create_directory_symlink(m_home.Path(), m_home / "self");
    // The link was made after the tree was built, so the tree is rebuilt to show it.
    m_tree->RefreshTree();
    ExpandPath(Path());
    const wxTreeItemId self = ExpandPath(Path("self"));
    // Watched once, whichever of its two items is open.
    const auto list = m_tree->GetWatchList();
    // The same folder is watched once, though two items show it.
    EXPECT_EQ(std::count(list.begin(), list.end(), Path().utf8_string()), 1);
    m_tree->Collapse(self);
    // Home's own item is still open, so its watch stays after the link's item closes.
    EXPECT_TRUE(IsWatched(Path()));
}

// A folder shown without entries is watched: when files are put into it, it gets its expand
// button and opens to show them; then only an open folder keeps its watch.
TEST_F(DirCtrlTest, AnEmptyFolderThatFillsUpGetsItsExpandButton)
{
    ExpandPath(Path());
    ASSERT_TRUE(Find(Path("Alpha")).IsOk());
    ASSERT_FALSE(m_tree->ItemHasChildren(Find(Path("Alpha"))));
    // The empty folder shows no button, yet it is watched so that new files can be seen.
    EXPECT_TRUE(IsWatched(Path("Alpha")));

    qvtest::WriteBytes(m_home / "Alpha" / "one.mp4", "1");
    qvtest::WriteBytes(m_home / "Alpha" / "two.mp4", "2");
    ASSERT_TRUE(YieldUntil(
        [&]
        {
            const wxTreeItemId alpha = Find(Path("Alpha"));
            return alpha.IsOk() && m_tree->ItemHasChildren(alpha);
        },
        10000));
    EXPECT_TRUE(m_tree->IsExpanded(HomeItem()));
    // Once Alpha has its button but is still collapsed, it loses its watch.
    EXPECT_FALSE(IsWatched(Path("Alpha")));
    ExpandPath(Path("Alpha"));
    EXPECT_EQ(Labels(Find(Path("Alpha"))), (std::vector<wxString>{"one.mp4", "two.mp4"}));
    EXPECT_TRUE(IsWatched(Path("Alpha")));
}

TEST_F(DirCtrlTest, ExpandingAnEmptiedFolderSelectsItAndDoesNotListItAgain)
{
    ExpandPath(Path());
    const wxTreeItemId beta = Find(Path("beta"));
    // Emptied after the tree saw it; its parent's watch does not see inside it.
    fs::remove(m_home / "beta" / "file");
    m_tree->Expand(beta);
    // The listing is read when the folder is expanded; the file is already gone, so it stays
    // empty, and the folder is selected instead.
    EXPECT_EQ(m_tree->GetChildrenCount(beta), 0u);
    EXPECT_TRUE(m_tree->IsSelected(beta));

    m_tree->Collapse(beta);
    qvtest::WriteBytes(m_home / "beta" / "later", "x");
    m_tree->Expand(beta);
    // The second expand does not read the folder again, so "later" never shows.
    EXPECT_EQ(m_tree->GetChildrenCount(beta), 0u) << "a folder is listed once";
}

TEST_F(DirCtrlTest, DeletedExpandedFolderIsDroppedAndTheWatcherGoesOn)
{
    ExpandPath(Path());
    ExpandPath(Path("beta"));
    ASSERT_TRUE(IsWatched(Path("beta")));

    fs::remove_all(m_home / "beta");
    ASSERT_TRUE(YieldUntil([&] { return !Find(Path("beta")).IsOk(); }, 10000));
    // Both the item and its watch go when the folder is deleted.
    ASSERT_TRUE(YieldUntil([&] { return !IsWatched(Path("beta")); }, 10000));

    ExpandPath(Path("Desktop"));
    EXPECT_TRUE(IsWatched(Path("Desktop")));
    // A new watch still works after the failed one, so the watcher has not stopped.
    qvtest::WriteBytes(m_home / "Desktop" / "note.txt", "x");
    EXPECT_TRUE(YieldUntil([&] { return Find(Path("Desktop/note.txt")).IsOk(); }, 10000));
}

TEST_F(DirCtrlTest, RebuildKeepsTheTopRow)
{
    // Sixty folders, folder100 to folder159, make home taller than the window, so the tree can
    // scroll.
    for (int i = 0; i < 60; ++i)
        fs::create_directory(m_home / ("folder" + std::to_string(100 + i)));
    m_tree->RefreshTree();
    ExpandPath(Path());
    m_tree->ScrollTo(Find(Path("folder159")));
    const auto* before =
        dynamic_cast<CTVITEMDATA*>(m_tree->GetItemData(m_tree->GetFirstVisibleItem()));
    ASSERT_NE(before, nullptr);
    const wxString topPath = before->m_parsingName;
    // Alpha is the first entry, so a different top row proves the view has moved.
    ASSERT_NE(topPath, Path("Alpha")) << "the tree has scrolled";

    // Any new file in home brings a rebuild; the top row must keep the same path through it.
    qvtest::WriteBytes(m_home / "trigger", "x");
    ASSERT_TRUE(YieldUntil([&] { return Find(Path("trigger")).IsOk(); }, 10000));
    const auto* top =
        dynamic_cast<CTVITEMDATA*>(m_tree->GetItemData(m_tree->GetFirstVisibleItem()));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_parsingName, topPath);
}

TEST_F(DirCtrlTest, RebuildThroughALinkBackUpEnds)
{
    // The link points back at Alpha, so Alpha/loop/loop, Alpha/loop/loop/loop and so on each show
    // the same folder.
    fs::create_directory_symlink(m_home / "Alpha", m_home / "Alpha" / "loop");
    m_tree->RefreshTree();
    ExpandPath(Path());
    ExpandPath(Path("Alpha"));
    ExpandPath(Path("Alpha/loop"));
    ExpandPath(Path("Alpha/loop/loop"));

    qvtest::WriteBytes(m_home / "trigger", "x");
    ASSERT_TRUE(YieldUntil([&] { return Find(Path("trigger")).IsOk(); }, 10000));
    // The rebuild opens the three levels that were open before and no more: the fourth level
    // exists but stays collapsed.
    EXPECT_TRUE(m_tree->IsExpanded(Find(Path("Alpha/loop/loop"))));
    const wxTreeItemId deepest = Find(Path("Alpha/loop/loop/loop"));
    ASSERT_TRUE(deepest.IsOk());
    EXPECT_FALSE(m_tree->IsExpanded(deepest));
}

TEST_F(DirCtrlTest, ThousandQuickCreationsGiveAHandfulOfRebuilds)
{
    ExpandPath(Path());
    EventRecorder rebuilds(m_tree, EVT_DIR_CHANGED);
    // Names file1000 to file1999 are all four digits, so none repeats.
    for (int i = 0; i < 1000; ++i)
        CreateEmptyFile(m_home / ("file" + std::to_string(1000 + i)));

    ASSERT_TRUE(
        YieldUntil([&] { return m_tree->GetChildrenCount(HomeItem(), false) == 1005; }, 20000));
    EXPECT_GE(rebuilds.Count(), 1u);
    // Many notices in one burst must be merged into at most five rebuilds.
    EXPECT_LE(rebuilds.Count(), 5u);
}

TEST_F(DirCtrlTest, DragCarriesTheSelectedPaths)
{
    ExpandPath(Path());
    m_tree->UnselectAll();
    const wxTreeItemId beta = Find(Path("beta"));
    m_tree->SelectItem(beta);
    // Two items are selected at once, a folder and a file.
    m_tree->SelectItem(Find(Path("zeta.txt")));

    wxRect label;
    ASSERT_TRUE(m_tree->GetBoundingRect(beta, label, true));
    const wxPoint from = label.GetPosition() + wxPoint(label.width / 2, label.height / 2);
    // One drag starting on beta's label must carry every selected path, not just the one under the
    // pointer.
    ASSERT_TRUE(qvtest::Drag(m_tree, from, from + wxPoint(60, 80)));
    ASSERT_EQ(m_tree->drags.size(), 1u);
    std::vector<wxString> dragged(m_tree->drags[0].begin(), m_tree->drags[0].end());
    // Full paths, in tree order: beta before zeta.txt.
    EXPECT_EQ(dragged, (std::vector<wxString>{Path("beta"), Path("zeta.txt")}));
}

TEST_F(DirCtrlTest, NamesOutsideAsciiAreShown)
{
    fs::create_directory(m_home / "Ünïcode folder");
    m_tree->RefreshTree();
    ExpandPath(Path());
    const wxTreeItemId item = Find(Path("Ünïcode folder"));
    ASSERT_TRUE(item.IsOk());
    // The label must come out as the same UTF-8 name that was written to disk.
    EXPECT_EQ(m_tree->GetItemText(item), wxString::FromUTF8("Ünïcode folder"));
}

TEST_F(DirCtrlTest, EachItemShowsThePictureOfItsKind)
{
    // Files of one type share a picture; a type no one knows, and a name without an
    // extension, show the plain file.
    qvtest::WriteBytes(m_home / "beta" / "notes.txt", "x");
    // An extension no file type knows, so it must get the plain file picture.
    qvtest::WriteBytes(m_home / "beta" / "blob.qvnosuchtype", "x");
    ExpandPath(Path());
    ExpandPath(Path("beta"));
    const wxImageList* images = m_tree->GetImageList();
    ASSERT_NE(images, nullptr);

    // Gives -1 and records a failure when the path is not in the tree; it also records one when
    // the image index is outside the list.
    auto image = [&](const wxString& path, wxTreeItemIcon which = wxTreeItemIcon_Normal)
    {
        const wxTreeItemId item = Find(path);
        EXPECT_TRUE(item.IsOk()) << path;
        const int index = item.IsOk() ? m_tree->GetItemImage(item, which) : -1;
        EXPECT_GE(index, 0) << path;
        EXPECT_LT(index, images->GetImageCount()) << path;
        return index;
    };
    const int folder = image(Path());
    EXPECT_EQ(image(Path("Desktop")), folder);
    EXPECT_EQ(image(Path("Alpha")), folder);
    // An expanded folder shows a different, open folder picture when selected.
    EXPECT_NE(image(Path("Alpha"), wxTreeItemIcon_Selected), folder) << "the open folder";
    // The file system root shows the computer picture, not a folder.
    EXPECT_NE(image("/"), folder) << "the computer";

    const int text = image(Path("Apple.txt"));
    EXPECT_NE(text, folder);
    EXPECT_EQ(image(Path("zeta.txt")), text);
    EXPECT_EQ(image(Path("beta/notes.txt")), text);
    const int plain = image(Path("beta/file"));
    EXPECT_NE(plain, folder);
    EXPECT_EQ(image(Path("beta/blob.qvnosuchtype")), plain);

    // A rebuild shows the same pictures without adding any.
    const int count = images->GetImageCount();
    // A rebuild reuses the pictures already in the list: the count must not grow.
    m_tree->RefreshTree();
    EXPECT_EQ(m_tree->GetImageList()->GetImageCount(), count);
    EXPECT_EQ(image(Path("zeta.txt")), text);
}

TEST_F(DirCtrlTest, ClassIsRegisteredWithItsBase)
{
    const wxClassInfo* info = wxClassInfo::FindClass("exDirCtrl");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxTreeCtrl)));
    // A non-null result shows the tree can be made by its class name, as the chooser is.
    wxObject* bare = info->CreateObject();
    ASSERT_NE(bare, nullptr);
    delete bare;
}

} // namespace
