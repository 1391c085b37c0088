// The tool bar button under real input: which presses click it, what a click sends to the
// parent, and what it looks like in each state at the points its drawing rules fix.

#include "controls/exTbButton.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/support/WxTest.h"

#include <wx/dcclient.h>
#include <wx/panel.h>

namespace
{
using qvtest::EventRecorder;
using qvtest::PixelAt;
using qvtest::RedrawNow;
using qvtest::SolidBitmap;
using qvtest::YieldUntil;

// PixelAt compares colours exactly, so the fills, frame and bitmap colours here must match what
// the button paints, pixel for pixel.
const wxColour kNormalColour(0, 0, 255);
const wxColour kDisabledColour(128, 128, 128);
const wxColour kBackground(255, 255, 255);
// These are the fill colours of the hover and pressed states, drawn inside the frame.
const wxColour kHoverFill(199, 212, 223);
const wxColour kPressedFill(177, 198, 218);
const wxColour kFrame(96, 96, 96);
// This id must come back on the command event the parent receives.
constexpr int kButtonId = 4711;

class TbButtonTest : public qvtest::WxWindowTest
{
protected:
    // The button is placed at (40, 40) on a white panel, so that the normal and disabled looks
    // show the white background at their corners. A full redraw runs before any pixel is read.
    void SetUp() override
    {
        WxWindowTest::SetUp();
        m_parent = new wxPanel(FrameWindow(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        m_button = new exTbButton(m_parent, kButtonId, SolidBitmap(16, 16, kNormalColour),
                                  SolidBitmap(16, 16, kDisabledColour));
        m_button->Move(40, 40);
        m_button->SetBackgroundColour(kBackground);
        ASSERT_TRUE(RedrawNow(FrameWindow()));
    }

    // A point of the frame's panel well away from the button.
    void MoveAway() { ASSERT_TRUE(qvtest::MoveMouseTo(m_parent, wxPoint(300, 250))); }

    // State changes follow mouse events that the toolkit delivers later, so this polls instead of
    // reading the state once.
    bool WaitForState(int state)
    {
        return YieldUntil([&] { return m_button->GetState() == state; });
    }

    wxPanel* m_parent = nullptr;
    exTbButton* m_button = nullptr;
};

// The parameter is the mouse button used for the click, and left, middle and right are all
// expected to click.
class TbButtonClickTest : public TbButtonTest, public testing::WithParamInterface<int>
{
};

// A wxEVT_MENU reaches the parent. Its id is the button's id and its event object is the parent,
// not the button.
TEST_P(TbButtonClickTest, AReleaseOverTheButtonSendsOneCommandToTheParent)
{
    EventRecorder commands(m_parent, wxEVT_MENU);
    ASSERT_TRUE(qvtest::Click(m_button, wxPoint(12, 12), GetParam()));

    ASSERT_EQ(commands.Count(), 1u);
    EXPECT_EQ(commands.Last().GetId(), kButtonId);
    EXPECT_EQ(commands.Last().GetEventObject(), m_parent);
    // The pointer is still over the button, so it shows hover after the click.
    EXPECT_EQ(m_button->GetState(), exTbButton::kHover);
}

INSTANTIATE_TEST_SUITE_P(Buttons, TbButtonClickTest,
                         testing::Values(wxMOUSE_BTN_LEFT, wxMOUSE_BTN_MIDDLE, wxMOUSE_BTN_RIGHT));

// Each press-and-release pair of the double click counts as its own click.
TEST_F(TbButtonTest, ADoubleClickSendsTwoCommands)
{
    EventRecorder commands(m_parent, wxEVT_MENU);
    ASSERT_TRUE(qvtest::DoubleClick(m_button, wxPoint(12, 12)));
    EXPECT_EQ(commands.Count(), 2u);
}

// The press alone shows the pressed look. Leaving before the release cancels the click, and the
// look drops straight back to normal, not hover.
TEST_F(TbButtonTest, APressThatLeavesTheButtonBeforeTheReleaseSendsNothing)
{
    EventRecorder commands(m_parent, wxEVT_MENU);
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(12, 12)));
    ASSERT_TRUE(qvtest::MouseDown());
    EXPECT_EQ(m_button->GetState(), exTbButton::kPressed);
    MoveAway();
    ASSERT_TRUE(qvtest::MouseUp());

    EXPECT_EQ(commands.Count(), 0u);
    EXPECT_EQ(m_button->GetState(), exTbButton::kNormal);
}

// The clicks, the double click and the move away all leave the disabled state and send nothing.
TEST_F(TbButtonTest, ADisabledButtonIgnoresTheMouse)
{
    m_button->Enable(false);
    EventRecorder commands(m_parent, wxEVT_MENU);
    ASSERT_TRUE(qvtest::Click(m_button, wxPoint(12, 12)));
    ASSERT_TRUE(qvtest::DoubleClick(m_button, wxPoint(12, 12)));
    MoveAway();

    EXPECT_EQ(commands.Count(), 0u);
    EXPECT_EQ(m_button->GetState(), exTbButton::kDisabled);
    // Only the button ignores the mouse: the window stays enabled for its tooltip.
    EXPECT_TRUE(m_button->IsThisEnabled());
}

// Re-enabling while the pointer is still over the button gives normal, not hover. The white pixel
// at (1, 1) proves that no hover fill is drawn.
TEST_F(TbButtonTest, EnablingAfterADisableWhileHoveringShowsTheNormalLook)
{
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(12, 12)));
    ASSERT_TRUE(WaitForState(exTbButton::kHover));
    m_button->Enable(false);
    m_button->Enable(true);
    EXPECT_EQ(m_button->GetState(), exTbButton::kNormal);
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(PixelAt(m_button, wxPoint(1, 1)), kBackground);
}

// The button is a 24-pixel square with a one-pixel frame. The corners (0, 0) and (23, 23) test the
// frame, and the points just inside them test the fill. The bitmap covers 4 to 19, and the pixels
// at 3 and 20 must be fill.
TEST_F(TbButtonTest, EachStateShowsItsLookAtTheFixedPoints)
{
    struct Look
    {
        wxColour corner; // (0, 0): the box's frame
        wxColour inside; // (1, 1): the box's fill
        wxColour bitmap; // (12, 12): the bitmap's middle
    };
    auto expectLook = [&](const Look& look, const char* state)
    {
        SCOPED_TRACE(state);
        ASSERT_TRUE(RedrawNow(m_button));
        qvtest::SaveScreenshot(m_parent, std::string("tbbutton-") + state);
        EXPECT_EQ(PixelAt(m_button, wxPoint(0, 0)), look.corner);
        EXPECT_EQ(PixelAt(m_button, wxPoint(23, 23)), look.corner);
        EXPECT_EQ(PixelAt(m_button, wxPoint(1, 1)), look.inside);
        EXPECT_EQ(PixelAt(m_button, wxPoint(22, 22)), look.inside);
        EXPECT_EQ(PixelAt(m_button, wxPoint(12, 12)), look.bitmap);
        // A 16-pixel bitmap sits at (4, 4) in the 24-pixel square.
        EXPECT_EQ(PixelAt(m_button, wxPoint(4, 4)), look.bitmap);
        EXPECT_EQ(PixelAt(m_button, wxPoint(19, 19)), look.bitmap);
        EXPECT_EQ(PixelAt(m_button, wxPoint(3, 3)), look.inside);
        EXPECT_EQ(PixelAt(m_button, wxPoint(20, 20)), look.inside);
    };

    // The normal and disabled looks draw no box, so the frame and fill both show the background.
    expectLook({kBackground, kBackground, kNormalColour}, "normal");

    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(12, 12)));
    ASSERT_TRUE(WaitForState(exTbButton::kHover));
    expectLook({kFrame, kHoverFill, kNormalColour}, "hover");

    ASSERT_TRUE(qvtest::MouseDown());
    ASSERT_TRUE(WaitForState(exTbButton::kPressed));
    expectLook({kFrame, kPressedFill, kNormalColour}, "pressed");
    ASSERT_TRUE(qvtest::MouseUp());

    MoveAway();
    ASSERT_TRUE(WaitForState(exTbButton::kNormal));
    m_button->Enable(false);
    expectLook({kBackground, kBackground, kDisabledColour}, "disabled");
}

// A navy background makes both parts of the engraved text stand out: the grey face and the white
// highlight. The capture skips the 24-pixel bitmap square and checks only the label area.
TEST_F(TbButtonTest, ADisabledLabelIsEngraved)
{
    const wxColour navy(0, 0, 128);
    m_button->SetBackgroundColour(navy);
    m_button->SetLabel("Convert", false);
    m_button->Enable(false);
    ASSERT_TRUE(RedrawNow(m_button));
    qvtest::SaveScreenshot(m_parent, "tbbutton-disabled-label");

    const wxImage label = qvtest::CaptureClientArea(m_button).GetSubImage(
        wxRect(24, 0, m_button->GetClientSize().x - 24, m_button->GetClientSize().y));
    EXPECT_GT(qvtest::CountPixels(label, wxColour(160, 160, 160)), 0);
    EXPECT_GT(qvtest::CountPixels(label, wxColour(255, 255, 255)), 0);

    // Once enabled, the label is drawn in the foreground colour, and none of the engraved grey
    // remains.
    m_button->Enable(true);
    m_button->SetForegroundColour(wxColour(255, 255, 0));
    ASSERT_TRUE(RedrawNow(m_button));
    const wxImage enabled = qvtest::CaptureClientArea(m_button).GetSubImage(
        wxRect(24, 0, m_button->GetClientSize().x - 24, m_button->GetClientSize().y));
    EXPECT_GT(qvtest::CountPixels(enabled, wxColour(255, 255, 0)), 0);
    EXPECT_EQ(qvtest::CountPixels(enabled, wxColour(160, 160, 160)), 0);
}

// The width is the text width plus the 16-pixel bitmap, a 4-pixel margin on each side of it, and 8
// more. For an 80 by 13 text this gives 112 by 24, because the height never drops below 24.
TEST_F(TbButtonTest, ALabelWidensTheButtonAndKeepsTheBitmapInPlace)
{
    m_button->SetLabel("Start", false);
    m_button->SetLabel("Stop converting", true);

    const wxFont* font = m_button->GetLabelFont();
    ASSERT_NE(font, nullptr);
    // The first call decided the weight.
    EXPECT_EQ(font->GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(font->GetPointSize(), 8);

    wxClientDC dc(m_button);
    dc.SetFont(*font);
    const wxSize text = dc.GetTextExtent("Stop converting");
    EXPECT_EQ(m_button->GetSize().x, text.x + 16 + 2 * 4 + 8);
    EXPECT_EQ(m_button->GetSize().y, text.y > 24 ? text.y + 8 : 24);
    EXPECT_EQ(m_button->GetBitmapPosition(), wxPoint(4, 4));
}

// The bitmap is centred with integer halving in the 24-pixel square, and clamped to 0 when it is
// larger. A 15 by 9 bitmap gives (4, 7), and a 32 by 16 bitmap gives (0, 4). The button stays 24
// by 24 even for bitmaps wider than that.
struct Placement
{
    wxSize bitmap;
    wxPoint expected;
};

class TbButtonPlacementTest : public TbButtonTest, public testing::WithParamInterface<Placement>
{
};

TEST_P(TbButtonPlacementTest, TheBitmapIsCentredInTheSquareOrAtItsCorner)
{
    const Placement& p = GetParam();
    m_button->SetBitmaps(SolidBitmap(p.bitmap.x, p.bitmap.y, kNormalColour), wxNullBitmap);
    EXPECT_EQ(m_button->GetBitmapPosition(), p.expected);
    EXPECT_EQ(m_button->GetSize(), wxSize(24, 24));
    // Without a disabled bitmap the normal one serves.
    m_button->Enable(false);
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(PixelAt(m_button, p.expected), kNormalColour);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TbButtonPlacementTest,
                         testing::Values(Placement{{16, 16}, {4, 4}}, Placement{{24, 24}, {0, 0}},
                                         Placement{{30, 30}, {0, 0}}, Placement{{15, 9}, {4, 7}},
                                         Placement{{32, 16}, {0, 4}}));

// A null bitmap is ignored, so the 16-pixel one from SetUp stays drawn at (4, 4).
TEST_F(TbButtonTest, AnInvalidBitmapKeepsTheOneBefore)
{
    m_button->SetBitmaps(wxNullBitmap, wxNullBitmap);
    EXPECT_EQ(m_button->GetBitmapPosition(), wxPoint(4, 4));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(PixelAt(m_button, wxPoint(12, 12)), kNormalColour);
}

// Press and Release each return true only when they change the latched state. The pressed fill is
// drawn without any mouse input.
TEST_F(TbButtonTest, PressAndReleaseLatchTheLook)
{
    EXPECT_TRUE(m_button->Press());
    EXPECT_FALSE(m_button->Press());
    EXPECT_TRUE(m_button->IsPressed());
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(PixelAt(m_button, wxPoint(1, 1)), kPressedFill);
    EXPECT_TRUE(m_button->Release());
    EXPECT_FALSE(m_button->Release());
    EXPECT_EQ(m_button->GetState(), exTbButton::kNormal);
}
} // namespace
