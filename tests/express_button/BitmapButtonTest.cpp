/*
 * Draws an exBitmapButton in a test frame, reads its pixels back and checks them: the raised and
 * pressed bevels, where the picture sits, the label, the pressed, hover, focus and disabled
 * pictures, the dotted focus outline and the disabled stipple. It also checks the clicks that the
 * mouse and the keys send, the button's sizes, its class registration and the Express pictures
 * loaded from Res.dat. PictureOrigin works out the layout rule on its own (picture, label and
 * LabelGap centred together) so that pixel checks know where the picture should be. Every test
 * starts from SetUp's 76 x 30 button with the pointer moved away. Each test calls RedrawNow before
 * it reads pixels, so the reads see the latest state.
 */
#include "engine/Resources.h"
#include "engine/gui/ResourceBitmap.h"
#include "express/controls/exBitmapButton.h"
#include "tests/support/WxTest.h"

#include <wx/dcmemory.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

namespace
{

using qvtest::PixelAt;
using qvtest::RedrawNow;
using qvtest::YieldUntil;

// The button's fixed size in pixels; Picture is the side of each square test picture.
constexpr int Width = 76;
constexpr int Height = 30;
constexpr int Picture = 16;

// Every pixel of the picture has the same colour, so any single pixel in the picture's area tells
// which picture was drawn.
wxBitmap Solid(const wxColour& colour)
{
    wxImage image(Picture, Picture);
    image.SetRGB(wxRect(0, 0, Picture, Picture), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// Only the RGB channels are kept, with the default opaque alpha, so that comparing with a captured
// pixel does not depend on the system colour's alpha.
wxColour Sys(wxSystemColour index)
{
    const wxColour c = wxSystemSettings::GetColour(index);
    return wxColour(c.Red(), c.Green(), c.Blue());
}

// Combines two colours channel by channel with a bitwise OR, the value a stipple cell leaves when
// the background is ORed over a pixel. For example (200,30,30) with (0,0,64) gives (200,30,94).
wxColour Or(const wxColour& a, const wxColour& b)
{
    return wxColour(a.Red() | b.Red(), a.Green() | b.Green(), a.Blue() | b.Blue());
}

// The five colours are all different, so a pixel read back tells which state's picture is showing.
const wxColour NormalColour(200, 30, 30);
const wxColour PressedColour(30, 160, 30);
const wxColour HoverColour(30, 30, 200);
const wxColour DisabledColour(120, 20, 120);
const wxColour FocusColour(220, 200, 20);

// One 76 x 30 button with a solid normal picture in the test frame.
class BitmapButtonTest : public qvtest::WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        // The frame owns the button as its parent, so the test never deletes it.
        m_button = new exBitmapButton(FrameWindow(), wxID_ANY, wxSize(Width, Height), "button");
        m_button->Move(20, 20);
        m_button->SetLabel("Start");
        m_button->SetBitmapLabel(Solid(NormalColour));
        // The mouse starts away from the button.
        ASSERT_TRUE(qvtest::MoveMouseTo(FrameWindow(), wxPoint(400, 400)));
        ASSERT_TRUE(RedrawNow(m_button));
    }

    // Where the drawing rules put the picture: centred together with the label, whose width
    // sets the gap.
    wxPoint PictureOrigin() const
    {
        // A 1 x 1 scratch bitmap is enough to give the memory DC something to measure the label
        // with, in an 8-point bold font.
        wxBitmap scratch(1, 1);
        wxMemoryDC dc(scratch);
        const wxFont font(wxFontInfo(8).Bold());
        wxCoord tw = 0;
        wxCoord th = 0;
        dc.GetTextExtent(m_button->GetLabel(), &tw, &th, nullptr, nullptr, &font);
        // cw is the combined width of the picture, the label and the gap. With tw = 30 the gap is
        // 3, so cw = 49 and the origin is ((76-49)/2, (30-16)/2) = (13, 7).
        const int cw = Picture + tw + exBitmapButton::LabelGap(tw);
        return wxPoint((Width - cw) / 2, (Height - Picture) / 2);
    }

    wxColour At(int x, int y) { return PixelAt(m_button, wxPoint(x, y)); }

    // Whether any pixel of the label's area shows exactly this colour.
    bool LabelShows(const wxColour& colour)
    {
        const wxImage shot = qvtest::CaptureClientArea(m_button);
        // The scan starts right of the picture and stays 4 pixels inside the edges, which leaves
        // out the bevels and the focus outline.
        const int from = PictureOrigin().x + Picture;
        for (int y = 4; y < Height - 4; ++y)
            for (int x = from; x < Width - 4; ++x)
                if (wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) == colour)
                    return true;
        return false;
    }

    exBitmapButton* m_button = nullptr;
};

TEST_F(BitmapButtonTest, RaisedFaceWithPictureAndLabel)
{
    const wxPoint p = PictureOrigin();
    // The raised bevel has the highlight on the outer top-left line and the light colour one pixel
    // inside it; the two shadows sit at the bottom-right in the reverse order.
    EXPECT_EQ(At(0, 0), Sys(wxSYS_COLOUR_3DHIGHLIGHT));
    EXPECT_EQ(At(1, 1), Sys(wxSYS_COLOUR_3DLIGHT));
    EXPECT_EQ(At(Width - 2, Height - 2), Sys(wxSYS_COLOUR_3DSHADOW));
    EXPECT_EQ(At(Width - 1, Height - 1), Sys(wxSYS_COLOUR_3DDKSHADOW));
    EXPECT_EQ(At(3, Height / 2), Sys(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(At(p.x, p.y), NormalColour);
    EXPECT_EQ(At(p.x + Picture - 1, p.y + Picture - 1), NormalColour);
    // The pixel just left of the picture must be face colour, so the picture starts exactly at the
    // origin that was worked out.
    EXPECT_EQ(At(p.x - 1, p.y), Sys(wxSYS_COLOUR_BTNFACE));
    EXPECT_TRUE(LabelShows(*wxBLACK));
    EXPECT_TRUE(m_button->IsLabelBold()) << "without themes every label is bold";
}

TEST_F(BitmapButtonTest, LabelWidthSetsTheGap)
{
    // Labels narrower than 20 pixels get a 7-pixel gap, and labels 20 pixels or wider get a
    // 3-pixel gap.
    EXPECT_EQ(exBitmapButton::LabelGap(0), 7);
    EXPECT_EQ(exBitmapButton::LabelGap(19), 7);
    EXPECT_EQ(exBitmapButton::LabelGap(20), 3);
    // The origin is worked out again for each label; its column must show the picture and the
    // column before it must not.
    for (const wxString label : {"Go", "Convert"})
    {
        m_button->SetLabel(label);
        ASSERT_TRUE(RedrawNow(m_button));
        const wxPoint p = PictureOrigin();
        EXPECT_EQ(At(p.x, p.y + Picture / 2), NormalColour) << label;
        EXPECT_NE(At(p.x - 1, p.y + Picture / 2), NormalColour) << label;
    }
}

TEST_F(BitmapButtonTest, PressedLookWhileTheButtonIsHeld)
{
    m_button->SetLabelColour(wxColour(10, 10, 100));
    const wxPoint p = PictureOrigin();
    // The press lands near the right edge, away from the picture, so it cannot be confused with
    // the picture's pixels.
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width - 6, Height / 2)));
    ASSERT_TRUE(qvtest::MouseDown());
    ASSERT_TRUE(RedrawNow(m_button));

    EXPECT_EQ(At(0, 0), Sys(wxSYS_COLOUR_3DDKSHADOW));
    EXPECT_EQ(At(1, 1), Sys(wxSYS_COLOUR_3DSHADOW));
    EXPECT_EQ(At(Width - 1, Height - 1), Sys(wxSYS_COLOUR_3DHIGHLIGHT));
    // While held, the picture shifts one pixel right and one down: the old origin shows face and
    // the far corner reaches origin + Picture.
    EXPECT_EQ(At(p.x, p.y), Sys(wxSYS_COLOUR_BTNFACE)) << "the picture moved right and down";
    EXPECT_EQ(At(p.x + 1, p.y + 1), NormalColour);
    EXPECT_EQ(At(p.x + Picture, p.y + Picture), NormalColour);

    // Releasing over the button brings back the raised bevel and the picture's original place.
    ASSERT_TRUE(qvtest::MouseUp());
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(0, 0), Sys(wxSYS_COLOUR_3DHIGHLIGHT));
    EXPECT_EQ(At(p.x, p.y), NormalColour);
}

TEST_F(BitmapButtonTest, PressedPictureWhileHeld)
{
    m_button->SetBitmapPressed(Solid(PressedColour));
    const wxPoint p = PictureOrigin();
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width - 6, Height / 2)));
    ASSERT_TRUE(qvtest::MouseDown());
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(p.x + 1, p.y + 1), PressedColour);

    // Dragged off the button, it looks raised again; back on, pressed.
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width + 30, Height / 2)));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(p.x, p.y), NormalColour);
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width - 6, Height / 2)));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(p.x + 1, p.y + 1), PressedColour);
    ASSERT_TRUE(qvtest::MouseUp());
}

TEST_F(BitmapButtonTest, HoverPictureWhileThePointerIsOver)
{
    // The hover picture shows only while the pointer is over the button, and the bevel stays
    // raised.
    m_button->SetBitmapCurrent(Solid(HoverColour));
    const wxPoint p = PictureOrigin();
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width - 6, Height / 2)));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(p.x, p.y), HoverColour);
    EXPECT_EQ(At(0, 0), Sys(wxSYS_COLOUR_3DHIGHLIGHT)) << "hovering does not press";

    ASSERT_TRUE(qvtest::MoveMouseTo(FrameWindow(), wxPoint(400, 400)));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(p.x, p.y), NormalColour);
}

TEST_F(BitmapButtonTest, FocusPictureDoesNotStandInForHoverWithoutThemes)
{
    m_button->SetBitmapFocus(Solid(FocusColour));
    const wxPoint p = PictureOrigin();
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width - 6, Height / 2)));
    ASSERT_TRUE(RedrawNow(m_button));
    // Without themes a focus picture does not fill in for a missing hover picture: hovering still
    // shows the normal picture and the hover bitmap stays invalid.
    EXPECT_EQ(At(p.x, p.y), NormalColour);
    EXPECT_FALSE(m_button->GetBitmapCurrent().IsOk());
}

TEST_F(BitmapButtonTest, FocusPictureWhileFocused)
{
    m_button->SetBitmapFocus(Solid(FocusColour));
    ASSERT_TRUE(qvtest::FocusWindow(m_button));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(PictureOrigin().x, PictureOrigin().y), FocusColour);
}

// A keyboard user sees which button has the focus: a dotted outline 3 pixels inside the edge,
// every other pixel in the text colour (a checkerboard from the top left corner), and none
// without the focus.
TEST_F(BitmapButtonTest, FocusedButtonShowsADottedRectangleThreePixelsInside)
{
    // The outline runs from (3,3) to (72,26), 3 pixels inside each edge of the 76 x 30 button.
    const wxColour dot = Sys(wxSYS_COLOUR_BTNTEXT);
    const wxColour face = Sys(wxSYS_COLOUR_BTNFACE);
    const int left = 3;
    const int top = 3;
    const int right = Width - 1 - 3;
    const int bottom = Height - 1 - 3;
    // Corners and the pixels beside them along each edge, away from the picture and label.
    const struct
    {
        int x;
        int y;
        bool dotted;
    } points[] = {
        {left, top, true},          {left + 1, top, false},     {left + 2, top, true},
        {left, top + 1, false},     {left, top + 2, true},      {left, bottom - 2, false},
        {left + 1, bottom, true},   {left + 2, bottom, false},  {left + 1, top + 1, false},
        {left - 1, top + 2, false}, {left + 1, top + 2, false}, {left + 4, top - 1, false},
    };
    ASSERT_TRUE(RedrawNow(m_button));
    for (const auto& point : points)
        EXPECT_EQ(At(point.x, point.y), face) << "unfocused at " << point.x << "," << point.y;

    ASSERT_TRUE(qvtest::FocusWindow(m_button));
    ASSERT_TRUE(RedrawNow(m_button));
    int dots = 0;
    for (const auto& point : points)
    {
        EXPECT_EQ(At(point.x, point.y), point.dotted ? dot : face)
            << point.x << "," << point.y << (point.dotted ? " should be a dot" : " should be face");
        dots += point.dotted;
    }
    // Every other pixel of the whole top and left edges.
    int topDots = 0;
    for (int x = left; x <= right; ++x)
        topDots += At(x, top) == dot;
    // From x = 3 to 72 the offsets run 0..69, and the even ones number 69/2+1 = 35.
    EXPECT_EQ(topDots, (right - left) / 2 + 1);
    int leftDots = 0;
    for (int y = top; y <= bottom; ++y)
        leftDots += At(left, y) == dot;
    // The left edge has 23 as its span, so it holds 23/2+1 = 12 dots.
    EXPECT_EQ(leftDots, (bottom - top) / 2 + 1);
    // This makes sure the table really holds dotted rows, so the loop above checked at least one
    // dot.
    EXPECT_GT(dots, 0);
}

TEST_F(BitmapButtonTest, DisabledLookIsStippledWithTheBackgroundColour)
{
    // The background is chosen so that ORing it changes the blue channel, which the test pictures
    // leave low.
    const wxColour background(0, 0, 64);
    ASSERT_TRUE(m_button->SetBackgroundColour(background));
    m_button->SetBitmapDisabled(Solid(DisabledColour));
    m_button->Disable();
    ASSERT_TRUE(RedrawNow(m_button));
    const wxPoint p = PictureOrigin();
    const wxColour face = Sys(wxSYS_COLOUR_BTNFACE);

    // The pattern's black cells are where x + y is even: those pixels stay as drawn.
    const int x = p.x + (p.x + p.y) % 2;
    // If the origin is (13,7), then (13+7)%2 = 0, so x = 13 is a black cell that keeps its colour
    // and x+1 = 14 shows the ORed colour.
    EXPECT_EQ(At(x, p.y), DisabledColour);
    EXPECT_EQ(At(x + 1, p.y), Or(DisabledColour, background));
    // (4,4) has an even sum and keeps the face; (4,5) has an odd sum and is ORed, so the stipple
    // starts at a margin of 4 pixels.
    EXPECT_EQ(At(4, 4), face);
    EXPECT_EQ(At(4, 5), Or(face, background));
    // Outside the margins the face is untouched.
    EXPECT_EQ(At(1, 2), Sys(wxSYS_COLOUR_3DLIGHT));
    EXPECT_EQ(At(3, 4), face);
    EXPECT_EQ(At(Width - 4, Height / 2 + 1), face);
    // The label is embossed: grey with white one pixel right and down.
    EXPECT_TRUE(LabelShows(wxColour(160, 160, 160)));
    EXPECT_TRUE(LabelShows(wxColour(255, 255, 255)));
    EXPECT_FALSE(LabelShows(*wxBLACK));

    // A new background colour gives a new pattern at the next disabled drawing.
    const wxColour other(0, 64, 0);
    ASSERT_TRUE(m_button->SetBackgroundColour(other));
    ASSERT_TRUE(RedrawNow(m_button));
    EXPECT_EQ(At(4, 5), Or(face, other));
}

TEST_F(BitmapButtonTest, DisabledWithoutItsOwnPictureStipplesTheNormalOne)
{
    // With no disabled picture set, the normal picture is stippled in its place, here against the
    // button's own background colour.
    m_button->Disable();
    ASSERT_TRUE(RedrawNow(m_button));
    const wxPoint p = PictureOrigin();
    const wxColour background = m_button->GetBackgroundColour();
    const int x = p.x + (p.x + p.y) % 2;
    EXPECT_EQ(At(x, p.y), NormalColour);
    EXPECT_EQ(At(x + 1, p.y), Or(NormalColour, background));
}

TEST_F(BitmapButtonTest, NoValidPictureDrawsNothing)
{
    // With an invalid label picture nothing is painted at all, not even the bevel: the corner and
    // the centre both show the background.
    m_button->SetBitmapLabel(wxNullBitmap);
    ASSERT_TRUE(RedrawNow(m_button));
    const wxColour background = m_button->GetBackgroundColour();
    EXPECT_EQ(At(0, 0), wxColour(background.Red(), background.Green(), background.Blue()));
    EXPECT_EQ(At(Width / 2, Height / 2),
              wxColour(background.Red(), background.Green(), background.Blue()));
}

class ClickRecorder
{
public:
    // The recorder counts wxEVT_BUTTON events that reach the frame, which works because command
    // events travel up from the button to its parent.
    explicit ClickRecorder(wxWindow* parent) : m_recorder(parent, wxEVT_BUTTON) {}
    size_t Count() const { return m_recorder.Count(); }

private:
    qvtest::EventRecorder m_recorder;
};

TEST_F(BitmapButtonTest, ReleaseOverTheButtonClicksOnce)
{
    ClickRecorder clicks(FrameWindow());
    ASSERT_TRUE(qvtest::Click(m_button, wxPoint(Width / 2, Height / 2)));
    // Pending events are processed first, so the click is delivered before it is counted.
    qvtest::ProcessPending();
    EXPECT_EQ(clicks.Count(), 1u);
}

TEST_F(BitmapButtonTest, ReleaseAwayFromTheButtonDoesNotClick)
{
    ClickRecorder clicks(FrameWindow());
    // The press starts inside the button and the release happens outside it.
    ASSERT_TRUE(qvtest::Drag(m_button, wxPoint(Width / 2, Height / 2), wxPoint(Width + 40, 80)));
    qvtest::ProcessPending();
    EXPECT_EQ(clicks.Count(), 0u);
}

TEST_F(BitmapButtonTest, DisabledButtonIgnoresTheMouse)
{
    ClickRecorder clicks(FrameWindow());
    m_button->Disable();
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width / 2, Height / 2)));
    wxUIActionSimulator sim;
    ASSERT_TRUE(sim.MouseClick());
    // A disabled window receives no release to wait for; a click that the frame does receive
    // afterwards proves that the first one has been handled.
    ASSERT_TRUE(qvtest::Click(FrameWindow(), wxPoint(400, 400)));
    EXPECT_EQ(clicks.Count(), 0u);
}

TEST_F(BitmapButtonTest, SpaceBarAndEnterClickTheFocusedButton)
{
    ClickRecorder clicks(FrameWindow());
    ASSERT_TRUE(qvtest::FocusWindow(m_button));
    ASSERT_TRUE(qvtest::MoveMouseTo(m_button, wxPoint(Width - 6, Height / 2)));
    ASSERT_TRUE(qvtest::PressKey(WXK_SPACE));
    // YieldUntil keeps handling events until the count matches, because the key press arrives
    // asynchronously.
    EXPECT_TRUE(YieldUntil([&] { return clicks.Count() == 1; }));
    ASSERT_TRUE(qvtest::PressKey(WXK_RETURN));
    EXPECT_TRUE(YieldUntil([&] { return clicks.Count() == 2; }));
}

TEST_F(BitmapButtonTest, SetDefaultMakesItTheWindowsDefaultButton)
{
    // SetDefault registers the button as the default item of the top-level window that holds it.
    m_button->SetDefault();
    EXPECT_EQ(FrameWindow()->GetDefaultItem(), m_button);
}

TEST_F(BitmapButtonTest, SizeIsTheGivenOneAndBestSizeThePicture)
{
    // The given size also becomes the minimum size.
    EXPECT_EQ(m_button->GetSize(), wxSize(Width, Height));
    EXPECT_EQ(m_button->GetMinSize(), wxSize(Width, Height));

    // The best size is the picture's alone; the label does not count.
    auto* unsized = new exBitmapButton(FrameWindow(), wxID_ANY, wxDefaultSize, "button");
    unsized->SetLabel("A long label");
    unsized->SetBitmapLabel(Solid(NormalColour));
    EXPECT_EQ(unsized->GetBestSize(), wxSize(Picture, Picture));

    // When only the height is given, the width stays -1 in the minimum size while the height of 40
    // is kept.
    auto* halfSized = new exBitmapButton(FrameWindow(), wxID_ANY, wxSize(-1, 40), "button");
    EXPECT_EQ(halfSized->GetSize().y, 40);
    EXPECT_EQ(halfSized->GetMinSize(), wxSize(-1, 40));
}

TEST_F(BitmapButtonTest, ClassIsRegistered)
{
    // The class is registered with wx runtime type info under its own name; CreateObject makes a
    // bare instance with no parent, so the test deletes it itself.
    const wxClassInfo* info = wxClassInfo::FindClass("exBitmapButton");
    ASSERT_NE(info, nullptr);
    wxObject* bare = info->CreateObject();
    ASSERT_NE(bare, nullptr);
    delete bare;
}

// The Express window's Start and Exit buttons with their pictures from Res.dat.
TEST_F(BitmapButtonTest, ExpressButtonsWithTheirPictures)
{
    // The function-local static runs the lambda once per process, so the archive handler is added
    // only once even if the test runs more than once.
    static const bool handlers = []
    {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        return true;
    }();
    ASSERT_TRUE(handlers);
    const wxString prefix = MakeResPrefix(QV_RESDAT);
    const wxBitmap convert = LoadResBitmap(prefix, "convert1.png");
    const wxBitmap convertDisabled = LoadResBitmap(prefix, "convert2.png");
    const wxBitmap exit = LoadResBitmap(prefix, "exit1.png");
    ASSERT_TRUE(convert.IsOk());
    ASSERT_TRUE(convertDisabled.IsOk());
    ASSERT_TRUE(exit.IsOk());

    // Three buttons are set up: a bold Start with a coloured label, a plain Exit to its right and
    // a disabled Start below.
    m_button->SetLabel("Start");
    m_button->SetLabelBold(true);
    m_button->SetLabelColour(wxColour(10, 10, 100));
    m_button->SetBitmapLabel(convert);
    m_button->SetBitmapDisabled(convertDisabled);
    auto* exitButton = new exBitmapButton(FrameWindow(), wxID_ANY, wxSize(Width, Height), "button");
    exitButton->Move(20 + Width + 10, 20);
    exitButton->SetLabelColour(*wxBLACK);
    exitButton->SetLabelBold(false);
    exitButton->SetBitmapLabel(exit);
    exitButton->SetLabel("Exit");
    auto* disabledStart =
        new exBitmapButton(FrameWindow(), wxID_ANY, wxSize(Width, Height), "button");
    disabledStart->Move(20, 20 + Height + 10);
    disabledStart->SetLabel("Start");
    disabledStart->SetBitmapLabel(convert);
    disabledStart->SetBitmapDisabled(convertDisabled);
    disabledStart->Disable();

    // Redrawing the frame redraws all three buttons before any pixel is read.
    ASSERT_TRUE(RedrawNow(FrameWindow()));
    EXPECT_TRUE(LabelShows(wxColour(10, 10, 100)));
    // An opaque pixel of the picture shows where the rules put the picture.
    const wxImage picture = convert.ConvertToImage();
    // The scan stops at the first fully opaque pixel, or at the very first pixel when the picture
    // has no alpha. Pixels that are partly transparent are blended with the face, so their
    // captured colour would not equal the file's.
    wxPoint opaque(-1, -1);
    for (int y = 0; y < picture.GetHeight() && opaque.x < 0; ++y)
        for (int x = 0; x < picture.GetWidth() && opaque.x < 0; ++x)
            if (!picture.HasAlpha() || picture.GetAlpha(x, y) == 255)
                opaque = wxPoint(x, y);
    ASSERT_GE(opaque.x, 0);
    EXPECT_EQ(At(PictureOrigin().x + opaque.x, PictureOrigin().y + opaque.y),
              wxColour(picture.GetRed(opaque.x, opaque.y), picture.GetGreen(opaque.x, opaque.y),
                       picture.GetBlue(opaque.x, opaque.y)));
}

} // namespace
