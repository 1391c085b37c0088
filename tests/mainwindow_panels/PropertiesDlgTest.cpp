// Our own properties window: what it shows of a file, and that it goes for good when closed.

#include "mainwindow/shared/DesktopShell.h"
#include "mainwindow/shared/FilePropertiesDlg.h"
#include "tests/mainwindow_panels/PanelsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <vector>
#include <wx/weakref.h>

namespace
{
using qvtest::YieldUntil;

// Every dialog in these tests gets FrameWindow() from this fixture as its parent.
class PropertiesDlgTest : public qvtest::WxWindowTest
{
};

TEST_F(PropertiesDlgTest, ShowsTheFactsAndGoesAwayOnEscape)
{
    qvtest::TempDir dir("qv-properties");
    // 3000 bytes make the size row read "2.9 KB": 3000 / 1024 is 2.93, shown with one decimal,
    // followed by the exact count with a thousands separator.
    qvtest::WriteBytes(dir / "song.flac", std::string(3000, 'x'));
    const FileFacts facts = ReadFileFacts(qvtest::Wx(dir / "song.flac"));

    // A wxWeakRef becomes null when the window it tracks is destroyed, which is how these tests
    // tell closing for good from merely hiding.
    wxWeakRef<CFilePropertiesDlg> dialog = new CFilePropertiesDlg(FrameWindow(), facts);
    dialog->Show();
    // Showing takes effect only as events are handled, so the test waits for it instead of
    // checking right after Show.
    ASSERT_TRUE(YieldUntil([&] { return dialog->IsShownOnScreen(); }));
    ASSERT_TRUE(qvtest::RedrawNow(dialog));
    qvtest::KeepScreenshot(dialog, "properties");

    EXPECT_EQ(dialog->GetTitle(), "song.flac Properties");
    EXPECT_EQ(dialog->GetValue("Name:"), "song.flac");
    EXPECT_EQ(dialog->GetValue("Folder:"), qvtest::Wx(dir.Path()));
    EXPECT_EQ(dialog->GetValue("Type:"), "FLAC file");
    EXPECT_EQ(dialog->GetValue("Size:"), "2.9 KB (3,000 bytes)");
    // The modified text depends on the local time zone and on when the file was written, so it is
    // compared with what ReadFileFacts produced itself.
    EXPECT_EQ(dialog->GetValue("Modified:"), facts.modified);

    // Escape reaches the dialog only if it holds the focus, so focus comes first.
    ASSERT_TRUE(qvtest::FocusWindow(dialog));
    ASSERT_TRUE(qvtest::SendKey(WXK_ESCAPE));
    EXPECT_TRUE(YieldUntil([&] { return !dialog; })) << "closed and destroyed";
}

TEST_F(PropertiesDlgTest, AVanishedItemShowsOnlyWhereItWas)
{
    qvtest::TempDir dir("qv-properties");
    // Nothing is written, so gone.avi does not exist in the fresh folder.
    wxWeakRef<CFilePropertiesDlg> dialog =
        new CFilePropertiesDlg(FrameWindow(), ReadFileFacts(qvtest::Wx(dir / "gone.avi")));
    EXPECT_EQ(dialog->GetValue("Type:"), "Not found");
    EXPECT_EQ(dialog->GetValue("Size:"), "");
    // Rows are looked up by their label. For a missing file the Modified row is not created at
    // all, while the Size row exists but is empty.
    EXPECT_EQ(dialog->FindWindow("Modified:"), nullptr);
    // Close must also end in destruction, not just hide the dialog.
    dialog->Close();
    EXPECT_TRUE(YieldUntil([&] { return !dialog; }));
}
// The properties of several files (the explorer's Properties on a selection) open as windows
// that step down and right of each other, never exactly on top of each other.
TEST_F(PropertiesDlgTest, SeveralStandBesideEachOther)
{
    qvtest::TempDir dir("qv-properties");
    const char* names[] = {"one.avi", "two.mkv", "three.mp4"};
    for (const char* name : names)
    {
        qvtest::WriteBytes(dir / name, "x");
        DesktopShell().ShowProperties(qvtest::Wx(dir / name), FrameWindow());
    }
    std::vector<wxWeakRef<wxWindow>> shown;
    // Picks the properties dialogs out of all top-level windows. The neighbour check below relies
    // on the order this list holds them in.
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<CFilePropertiesDlg*>(window))
            shown.emplace_back(window);
    ASSERT_EQ(shown.size(), std::size(names));
    ASSERT_TRUE(YieldUntil(
        [&]
        {
            return std::all_of(shown.begin(), shown.end(),
                               [](const wxWeakRef<wxWindow>& window)
                               { return window && window->IsShownOnScreen(); });
        }));
    // Each window sits kCascadeStep right and kCascadeStep down from the one before it, so the
    // third is two steps from the first on each axis.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->GetScreenPosition() - shown[i - 1]->GetScreenPosition(),
                  wxPoint(CFilePropertiesDlg::kCascadeStep, CFilePropertiesDlg::kCascadeStep))
            << i;
    for (const wxWeakRef<wxWindow>& window : shown)
        window->Close();
    // Waits until every weak reference has gone null, meaning all three dialogs were destroyed.
    EXPECT_TRUE(YieldUntil(
        [&]
        {
            return std::none_of(shown.begin(), shown.end(),
                                [](const wxWeakRef<wxWindow>& window) { return bool(window); });
        }));
}
} // namespace
