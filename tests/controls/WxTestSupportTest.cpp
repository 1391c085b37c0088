// The window-test helpers themselves: input arrives where it was sent, pixels read back what
// was drawn, and a failed wx assertion fails the test instead of opening a dialog.

#include "tests/support/WxTest.h"

#include <gtest/gtest-spi.h>
#include <wx/button.h>
#include <wx/panel.h>

namespace
{
using qvtest::WxWindowTest;

// Adds nothing to WxWindowTest; each test puts its controls in the frame given by FrameWindow().
class WxTestSupportTest : public WxWindowTest
{
};

TEST_F(WxTestSupportTest, ReadsBackTheColoursAPanelShows)
{
    auto* left = new wxPanel(FrameWindow(), wxID_ANY, wxPoint(0, 0), wxSize(100, 80));
    // The second panel starts where the first ends, at x 100, so the read at left's (99, 79) is on
    // the last pixel before the colour changes.
    auto* right = new wxPanel(FrameWindow(), wxID_ANY, wxPoint(100, 0), wxSize(100, 80));
    left->SetBackgroundColour(wxColour(200, 30, 40));
    right->SetBackgroundColour(wxColour(10, 220, 90));
    // The colour checks below hold only once the frame has really been painted, so RedrawNow must
    // succeed first.
    ASSERT_TRUE(qvtest::RedrawNow(FrameWindow()));

    EXPECT_EQ(qvtest::PixelAt(left, wxPoint(0, 0)), wxColour(200, 30, 40));
    EXPECT_EQ(qvtest::PixelAt(left, wxPoint(99, 79)), wxColour(200, 30, 40));
    EXPECT_EQ(qvtest::PixelAt(right, wxPoint(0, 0)), wxColour(10, 220, 90));
    // The capture covers right's client area alone: it is 100 by 80, and (50, 40) lies inside it,
    // where the green is 220.
    const wxImage whole = qvtest::CaptureClientArea(right);
    ASSERT_TRUE(whole.IsOk());
    EXPECT_EQ(whole.GetSize(), wxSize(100, 80));
    EXPECT_EQ(whole.GetGreen(50, 40), 220);
}

TEST_F(WxTestSupportTest, ClicksReachTheWindowUnderThePointer)
{
    auto* button = new wxButton(FrameWindow(), wxID_OK, "OK", wxPoint(20, 20), wxSize(120, 40));
    // Attached before the click, so the button event cannot come before the recorder listens.
    qvtest::EventRecorder clicks(button, wxEVT_BUTTON);
    ASSERT_TRUE(qvtest::RedrawNow(FrameWindow()));

    ASSERT_TRUE(qvtest::Click(button, wxPoint(60, 20)));
    ASSERT_TRUE(clicks.WaitFor(1));
    EXPECT_EQ(clicks.Last().GetId(), wxID_OK);
    // The pointer is left on the spot clicked, given here in screen coordinates.
    EXPECT_EQ(wxGetMousePosition(), button->ClientToScreen(wxPoint(60, 20)));
}

TEST_F(WxTestSupportTest, KeysReachTheFocusedWindow)
{
    auto* panel =
        new wxPanel(FrameWindow(), wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxWANTS_CHARS);
    qvtest::EventRecorder keys(panel, wxEVT_KEY_DOWN);
    // The pointer is put over the panel before focusing it, the same order the chooser tests use
    // to get keys to a window.
    ASSERT_TRUE(qvtest::MoveMouseTo(panel, wxPoint(100, 100)));
    ASSERT_TRUE(qvtest::FocusWindow(panel));

    ASSERT_TRUE(qvtest::PressKey('X'));
    ASSERT_TRUE(keys.WaitFor(1));
    // Last() gives a general event; the key code lives on wxKeyEvent.
    EXPECT_EQ(static_cast<const wxKeyEvent&>(keys.Last()).GetKeyCode(), 'X');
}

TEST_F(WxTestSupportTest, AFailedWxAssertionFailsTheTest)
{
    // Passes only if the wx failure is recorded as a non-fatal gtest failure whose message
    // contains "deliberate".
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberate"), "deliberate");
}
} // namespace
