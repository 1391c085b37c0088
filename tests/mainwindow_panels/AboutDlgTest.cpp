// The about box as a user meets it: shown modally, one line per loaded plug-in in load order,
// closed by OK or Escape, its link handed to the desktop.

#include "mainwindow/shared/AboutDlg.h"
#include "engine/PluginManager.h"
#include "mainwindow/shared/ProgramIcon.h"
#include "tests/mainwindow_panels/PanelsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{
namespace fs = std::filesystem;
using qvtest::YieldUntil;

// Each test gets its own temporary plug-in folder, and a shell recorder that collects the
// addresses handed to the desktop, so a click on a link opens nothing.
class AboutDlgTest : public qvtest::WxWindowTest
{
protected:
    void TearDown() override
    {
        // The plug-in manager is one shared instance, so the plug-ins loaded here are unloaded
        // before the base teardown; otherwise the next test would start with them already listed.
        CPluginManager::Instance()->UnloadPlugins();
        WxWindowTest::TearDown();
    }

    // One plug-in folder per description, each with its own copy of a test plug-in library.
    void LoadPlugins(const std::vector<std::pair<std::string, std::string>>& folders)
    {
        // Each folder gets its own copy of the library and a plugin.config that names the folder
        // and holds the description as given; an empty description still writes an empty desc
        // element.
        for (const auto& [folder, desc] : folders)
        {
            fs::create_directory(m_plugins / folder);
            fs::copy_file(fs::path(QV_SYNTH_PLUGINS_DIR) / "synth_renderer" / "synth_renderer.so",
                          m_plugins / folder / "synth_renderer.so");
            qvtest::WriteBytes(m_plugins / folder / "plugin.config",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin><name>" +
                                   folder + "</name><desc>" + desc +
                                   "</desc><version>1.0</version><lib>synth_renderer.so</lib>"
                                   "</plugin>\n");
        }
        CPluginManager* manager = CPluginManager::Instance();
        // The shared manager is pointed at the temporary folder before loading, so only the
        // folders made here are found.
        manager->m_pluginsDir = qvtest::Wx(m_plugins.Path());
        ASSERT_EQ(manager->LoadPlugins(), 0);
        // One plug-in per folder: a folder that failed to load fails here, not later in the checks
        // on the box.
        ASSERT_EQ(manager->m_plugins.size(), folders.size());
    }

    // Shows the box as the modal-dialog port of the tests does: without a modal loop of its
    // own (the test drives it from here), until `inside` has ended it. False when it stayed.
    bool ShowUntilEnded(CAboutDlg& dialog, const std::function<void()>& inside)
    {
        // Show is not modal, so control comes straight back and the test can act on the box while
        // it is up.
        dialog.Show(); // sends the init event, as the modal loop does at its start
        EXPECT_TRUE(YieldUntil([&] { return dialog.IsShownOnScreen(); }));
        // The box is drawn before `inside` runs, so screenshots and on-screen checks see painted
        // contents.
        EXPECT_TRUE(qvtest::RedrawNow(&dialog));
        inside();
        // Both OK or Escape and an explicit Hide leave the box not shown; a box still up after the
        // wait gives false.
        return YieldUntil([&] { return !dialog.IsShown(); });
    }

    qvtest::TempDir m_plugins{"qv-about-plugins"};
    qvtest::ShellRecorder m_shell;
};

TEST_F(AboutDlgTest, ListsEveryLoadedPluginOnItsOwnLineInLoadOrder)
{
    // Folders load in name order; the descriptions are deliberately not alphabetical.
    LoadPlugins({{"01-first", "Zulu renderer"}, {"02-second", ""}, {"03-third", "Alpha decoder"}});
    // The requested size is the smallest the box may take; the tests below check that it never
    // ends up smaller than kAboutWidth by kAboutHeight.
    CAboutDlg dialog(FrameWindow(), "About Quorvex", wxSize(kAboutWidth, kAboutHeight));
    wxString shown;
    EXPECT_TRUE(ShowUntilEnded(dialog,
                               [&]
                               {
                                   shown = dialog.GetPluginList()->GetLabel();
                                   qvtest::KeepScreenshot(&dialog, "about");
                                   // With the focus on OK, Escape has to end the box through its
                                   // keyboard handling, not only through a click.
                                   ASSERT_TRUE(qvtest::FocusWindow(dialog.GetOkButton()));
                                   ASSERT_TRUE(qvtest::SendKey(WXK_ESCAPE));
                               }))
        << "Escape ends the box like OK";
    // One line per plug-in in folder order, each ending in a newline: "Zulu renderer", an empty
    // line for "02-second"'s empty description, then "Alpha decoder".
    EXPECT_EQ(shown, "Zulu renderer\n\nAlpha decoder\n");
    EXPECT_EQ(dialog.GetTitle(), "About Quorvex");
    EXPECT_GE(dialog.GetSize().x, kAboutWidth);
    EXPECT_GE(dialog.GetSize().y, kAboutHeight);
}

// Whether the window shows whole on the screen: inside the client area of each window around
// it, up to its top-level window.
bool ShowsWhole(wxWindow* window)
{
    // The screen rectangle is checked against each ancestor's client area, taken in screen
    // coordinates.
    const wxRect rect = window->GetScreenRect();
    for (wxWindow* outer = window->GetParent(); outer; outer = outer->GetParent())
    {
        const wxRect client(outer->ClientToScreen(wxPoint(0, 0)), outer->GetClientSize());
        if (!client.Contains(rect))
            return false;
        // The walk stops at the first top-level window, so the frame behind the dialog is never
        // checked.
        if (outer->IsTopLevel())
            break;
    }
    // A window of zero width or height counts as not shown, even if every ancestor contains it.
    return rect.width > 0 && rect.height > 0;
}

// The installed plug-ins' descriptions, as long as they come: the box grows from its size until
// each shows whole, and no further than the screen; when even the screen cannot hold the list,
// the list scrolls.
TEST_F(AboutDlgTest, TheBoxGrowsToShowEveryDescriptionWhole)
{
    // The descriptions are longer than the box's starting width can hold on one line, so the box
    // has to grow to show them whole.
    LoadPlugins({
        {"Decoder", "Reads the audio and video files FFmpeg reads"},
        {"RealMedia", "RealMedia muxer: writes RealVideo and RealAudio files (.rm) through the "
                      "RealMedia encoding SDK"},
        {"Renderer", "Preview renderer: video into the player window, sound to the sound device"},
        {"Transform", "Scales and converts pictures to I420 and sound to 16-bit PCM; writes JPEG "
                      "snapshots"},
    });
    CAboutDlg dialog(FrameWindow(), "About Quorvex", wxSize(kAboutWidth, kAboutHeight));
    bool whole = false;
    wxSize size;
    ShowUntilEnded(dialog,
                   [&]
                   {
                       wxStaticText* list = dialog.GetPluginList();
                       // "Whole" needs the list inside every ancestor and at least its best size
                       // on both axes, so a clipped or truncated label fails.
                       whole = ShowsWhole(list) && list->GetSize().x >= list->GetBestSize().x &&
                               list->GetSize().y >= list->GetBestSize().y;
                       size = dialog.GetSize();
                       qvtest::KeepScreenshot(&dialog, "about-four-plugins");
                       // Hiding ends the box, so ShowUntilEnded returns without waiting out its
                       // timeout.
                       dialog.Hide();
                   });
    EXPECT_TRUE(whole) << "a description is cut off";
    EXPECT_GE(size.x, kAboutWidth);
    EXPECT_GE(size.y, kAboutHeight);
}

TEST_F(AboutDlgTest, AListLongerThanTheScreenScrolls)
{
    std::vector<std::pair<std::string, std::string>> folders;
    // Zero-padded names, 00-plugin to 79-plugin, load in name order, which here is also numeric
    // order.
    for (int i = 0; i < 80; ++i)
        folders.emplace_back(wxString::Format("%02d-plugin", i).utf8_string(),
                             "Plug-in number " + std::to_string(i));
    LoadPlugins(folders);
    CAboutDlg dialog(FrameWindow(), "About Quorvex", wxSize(kAboutWidth, kAboutHeight));
    ShowUntilEnded(dialog,
                   [&]
                   {
                       // The work area of the first display is the limit the box may not grow
                       // past.
                       const wxRect screen = wxDisplay(0u).GetClientArea();
                       EXPECT_LE(dialog.GetSize().y, screen.height);
                       // The box grew past its starting height but stopped at the screen, so the
                       // list has to scroll.
                       EXPECT_GT(dialog.GetSize().y, kAboutHeight);
                       wxScrolledWindow* pane = dialog.GetPluginPane();
                       const int listHeight = dialog.GetPluginList()->GetBestSize().y;
                       // The list is taller than the pane's visible part, and the pane's virtual
                       // height covers the whole list.
                       EXPECT_GT(listHeight, pane->GetClientSize().y);
                       EXPECT_GE(pane->GetVirtualSize().y, listHeight);
                       // Scrolled to its end, the list shows its last line.
                       pane->Scroll(0, listHeight);
                       // The scroll is handled before the positions are read.
                       qvtest::ProcessPending();
                       const wxRect list = dialog.GetPluginList()->GetScreenRect();
                       const wxRect visible(pane->ClientToScreen(wxPoint(0, 0)),
                                            pane->GetClientSize());
                       // After scrolling past the end, the list's bottom sits inside the visible
                       // area and no more than 40 pixels above its lower edge, so the last line
                       // shows.
                       EXPECT_LE(list.GetBottom(), visible.GetBottom());
                       EXPECT_GE(list.GetBottom(), visible.GetBottom() - 40);
                       dialog.Hide();
                   });
}

TEST_F(AboutDlgTest, WithoutPluginsTheHeadingStandsAboveAnEmptyList)
{
    CAboutDlg dialog(FrameWindow(), "About Quorvex", wxSize(kAboutWidth, kAboutHeight));
    // The "unset" label shows whether the callback ran, so an empty string read later comes from
    // the list itself.
    wxString shown = "unset";
    bool headingShown = false;
    const bool ended = ShowUntilEnded(
        dialog,
        [&]
        {
            shown = dialog.GetPluginList()->GetLabel();
            // Only the box's direct children are searched for the heading, and it counts only when
            // it is really on screen.
            for (wxWindow* child : dialog.GetChildren())
                if (auto* text = dynamic_cast<wxStaticText*>(child))
                    headingShown |=
                        text->GetLabel() == "Installed Plugins" && text->IsShownOnScreen();
            ASSERT_TRUE(qvtest::Click(dialog.GetOkButton(), qvtest::Centre(dialog.GetOkButton())));
        });
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(headingShown);
    EXPECT_TRUE(ended) << "OK ends the box";
}

TEST_F(AboutDlgTest, TheLinkOpensTheAddressThroughTheDesktop)
{
    CAboutDlg dialog(FrameWindow(), "About Quorvex", wxSize(kAboutWidth, kAboutHeight));
    ShowUntilEnded(dialog,
                   [&]
                   {
                       // Built without an edition, the box shows the full edition's product text
                       // as its link.
                       wxHyperlinkCtrl* link = dialog.GetLink();
                       EXPECT_EQ(link->GetLabel(), FullAboutEdition().productText);
                       ASSERT_TRUE(qvtest::Click(link, qvtest::Centre(link)));
                       // The desktop gets the address asynchronously, so the test waits for the
                       // recorder to hold it.
                       EXPECT_TRUE(YieldUntil([&] { return !m_shell.addresses.empty(); }));
                       EXPECT_TRUE(dialog.IsShown()) << "following the link keeps the box open";
                       dialog.Hide();
                   });
    // Exactly one address per click; a second open on the same click would fail here.
    ASSERT_EQ(m_shell.addresses.size(), 1u);
    EXPECT_EQ(m_shell.addresses[0], FullAboutEdition().address);
}

TEST_F(AboutDlgTest, EachEditionShowsItsOwnIconAndName)
{
    // Each edition is passed explicitly, and each box is built and checked on its own.
    for (const AboutEdition* edition : {&FullAboutEdition(), &ExpressAboutEdition()})
    {
        CAboutDlg dialog(FrameWindow(), edition->title, wxSize(kAboutWidth, kAboutHeight),
                         *edition);
        // The icon is found by its window name, not by its position among the children.
        const auto* icon = dynamic_cast<wxStaticBitmap*>(dialog.FindWindow("staticBitmap"));
        ASSERT_NE(icon, nullptr);
        const wxBitmap shown = icon->GetBitmap();
        ASSERT_TRUE(shown.IsOk());
        EXPECT_EQ(shown.GetSize(), wxSize(32, 32));
        // The shown icon is compared at two sample pixels with the edition's icon loaded directly
        // at 32 pixels.
        const wxImage expected = LoadProgramIcon(edition->iconName, 32).ConvertToImage();
        const wxImage actual = shown.ConvertToImage();
        EXPECT_EQ(actual.GetRed(16, 16), expected.GetRed(16, 16));
        EXPECT_EQ(actual.GetGreen(4, 28), expected.GetGreen(4, 28));
        EXPECT_EQ(dialog.GetLink()->GetLabel(), edition->productText);
    }
    // The two editions are told apart by their icons.
    const wxImage full = LoadProgramIcon(kFullIconName, 32).ConvertToImage();
    const wxImage express = LoadProgramIcon(kExpressIconName, 32).ConvertToImage();
    // At the same pixel the full icon is more blue than green and the express icon the other way
    // round, which proves the two differ.
    EXPECT_GT(full.GetBlue(3, 28), full.GetGreen(3, 28));
    EXPECT_GT(express.GetGreen(3, 28), express.GetBlue(3, 28));
    // An unknown icon name gives an invalid bitmap rather than a fallback.
    EXPECT_FALSE(LoadProgramIcon("NOSUCHICON").IsOk());
    EXPECT_EQ(LoadProgramIcons(kFullIconName).GetIconCount(), 3u);
}
} // namespace
