// The bitmap slider under real input: clicks on the track, drags of the thumb, what reaches
// the parent, how it paints, and a drag whose mouse capture is taken away.

#include "controls/exSlider.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/support/WxTest.h"

#include <wx/panel.h>

namespace
{
using qvtest::EventRecorder;
using qvtest::PixelAt;
using qvtest::RedrawNow;
using qvtest::YieldUntil;

const wxColour kTrack(200, 200, 200);
const wxColour kFill(0, 160, 0);
const wxColour kThumb(0, 0, 255);
const wxColour kThumbHover(255, 0, 0);
constexpr int kSliderId = 321;
// 210 pixels with a 10-pixel thumb: 200 pixels of travel, 2 per unit of value.
constexpr int kWidth = 210;
constexpr int kHeight = 20;

class SliderTest : public qvtest::WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        m_parent = new wxPanel(FrameWindow(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        m_slider = new exSlider(m_parent, kSliderId, 0.0);
        m_slider->SetBitmaps(qvtest::SolidBitmap(100, 10, kTrack),
                             qvtest::SolidBitmap(100, 10, kFill),
                             qvtest::SolidBitmap(10, kHeight, kThumb),
                             qvtest::SolidBitmap(10, kHeight, kThumbHover));
        m_slider->SetSize(40, 100, kWidth, kHeight);
        ASSERT_TRUE(YieldUntil([&] { return m_slider->GetClientSize().x == kWidth; }));
        ASSERT_TRUE(RedrawNow(FrameWindow()));
        m_changes = std::make_unique<EventRecorder>(m_parent, EVT_SLIDER_CHANGED);
    }

    // Waits for a change event to arrive; they are queued to the parent.
    bool WaitForChanges(size_t count) { return m_changes->WaitFor(count); }

    wxPanel* m_parent = nullptr;
    exSlider* m_slider = nullptr;
    std::unique_ptr<EventRecorder> m_changes;
};

struct ClickCase
{
    int x;
    double value;
    int eventValue;
};

class SliderClickTest : public SliderTest, public testing::WithParamInterface<ClickCase>
{
};

TEST_P(SliderClickTest, AClickOnTheTrackJumpsThere)
{
    m_slider->SetValue(30); // the thumb away from every clicked point
    ASSERT_TRUE(qvtest::Click(m_slider, wxPoint(GetParam().x, 10)));
    ASSERT_TRUE(WaitForChanges(1));
    EXPECT_EQ(m_changes->Count(), 1u);
    EXPECT_EQ(m_changes->IntAt(0), GetParam().eventValue);
    EXPECT_EQ(m_changes->Last().GetId(), kSliderId);
    EXPECT_EQ(m_changes->Last().GetEventObject(), m_parent);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, GetParam().value);
    EXPECT_EQ(m_slider->GetThumbRect(m_slider->m_curValue).x,
              int(GetParam().value * (kWidth - 10) / 100));
    EXPECT_FALSE(m_slider->HasCapture());
}

INSTANTIATE_TEST_SUITE_P(Positions, SliderClickTest,
                         testing::Values(ClickCase{2, 0.0, 0}, ClickCase{105, 50.0, 50},
                                         ClickCase{106, 50.5, 50}, ClickCase{150, 72.5, 72},
                                         ClickCase{207, 100.0, 100}));

TEST_F(SliderTest, ADragKeepsTheThumbUnderTheMouseAndReportsEachChange)
{
    m_slider->SetValue(50); // thumb at 100..109, centre 105
    EventRecorder refreshed(m_slider, EVT_SLIDER_REFRESHED);
    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(107, 10)));
    ASSERT_TRUE(YieldUntil([&] { return m_slider->IsHover(); }));
    ASSERT_TRUE(qvtest::MouseDown());
    EXPECT_TRUE(m_slider->IsDragging());
    EXPECT_TRUE(m_slider->HasCapture());

    // Moving within the same column changes nothing.
    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(107, 4)));
    // The press was 2 pixels right of the centre: the centre follows at that distance.
    const int targets[] = {117, 137, 157};
    for (const int x : targets)
        ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(x, 10)));
    ASSERT_TRUE(WaitForChanges(3));
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 75.0);
    const wxRect thumb = m_slider->GetThumbRect(m_slider->m_curValue);
    EXPECT_EQ(thumb.x + thumb.width / 2, 157 - 2);
    // The program cannot pull the thumb away meanwhile.
    m_slider->SetValue(10);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 75.0);

    ASSERT_TRUE(qvtest::MouseUp());
    EXPECT_FALSE(m_slider->IsDragging());
    EXPECT_FALSE(m_slider->HasCapture());
    ASSERT_TRUE(refreshed.WaitFor(m_changes->Count()));

    std::vector<int> values;
    for (size_t i = 0; i < m_changes->Count(); ++i)
        values.push_back(m_changes->IntAt(i));
    EXPECT_EQ(values, (std::vector<int>{55, 65, 75}));
}

TEST_F(SliderTest, ALostCaptureEndsTheDrag)
{
    m_slider->SetValue(50);
    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(105, 10)));
    ASSERT_TRUE(YieldUntil([&] { return m_slider->IsHover(); }));
    ASSERT_TRUE(qvtest::MouseDown());
    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(125, 10)));
    ASSERT_TRUE(WaitForChanges(1));
    ASSERT_TRUE(m_slider->IsDragging());

    // Hiding the window that holds the pointer grab breaks the grab.
    m_slider->Hide();
    ASSERT_TRUE(YieldUntil([&] { return !m_slider->IsDragging(); }));
    EXPECT_FALSE(m_slider->HasCapture());
    m_slider->Show();
    ASSERT_TRUE(RedrawNow(m_slider));
    ASSERT_TRUE(qvtest::MouseUp());

    // Not frozen: the mouse moves freely, a move changes nothing, and a click works.
    const double before = m_slider->m_curValue;
    const size_t changes = m_changes->Count();
    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(180, 10)));
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, before);
    ASSERT_TRUE(qvtest::MoveMouseTo(m_parent, wxPoint(300, 250)));
    EXPECT_EQ(wxGetMousePosition(), m_parent->ClientToScreen(wxPoint(300, 250)));
    EXPECT_EQ(m_changes->Count(), changes);
    ASSERT_TRUE(qvtest::Click(m_slider, wxPoint(25, 10)));
    ASSERT_TRUE(WaitForChanges(changes + 1));
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 10.0);
}

TEST_F(SliderTest, HoveringOverTheThumbCapturesNothing)
{
    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(5, 10)));
    ASSERT_TRUE(YieldUntil([&] { return m_slider->IsHover(); }));
    EXPECT_FALSE(m_slider->HasCapture());
    ASSERT_TRUE(qvtest::MoveMouseTo(m_parent, wxPoint(300, 250)));
    ASSERT_TRUE(YieldUntil([&] { return !m_slider->IsHover(); }));
}

TEST_F(SliderTest, PaintsTrackFillAndThumb)
{
    m_slider->SetValue(50);
    ASSERT_TRUE(RedrawNow(m_slider));
    qvtest::SaveScreenshot(m_parent, "slider-50");
    EXPECT_EQ(PixelAt(m_slider, wxPoint(0, 10)), kFill);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(100, 10)), kThumb); // fill ends under the thumb
    EXPECT_EQ(PixelAt(m_slider, wxPoint(99, 19)), kFill);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(109, 10)), kThumb);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(110, 10)), kTrack);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(209, 0)), kTrack);

    ASSERT_TRUE(qvtest::MoveMouseTo(m_slider, wxPoint(104, 10)));
    ASSERT_TRUE(YieldUntil([&] { return m_slider->IsHover(); }));
    ASSERT_TRUE(RedrawNow(m_slider));
    EXPECT_EQ(PixelAt(m_slider, wxPoint(104, 10)), kThumbHover);

    // At 0 one column of the fill shows, under the thumb.
    m_slider->SetValue(0);
    ASSERT_TRUE(qvtest::MoveMouseTo(m_parent, wxPoint(300, 250)));
    ASSERT_TRUE(RedrawNow(m_slider));
    EXPECT_EQ(PixelAt(m_slider, wxPoint(5, 10)), kThumb);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(10, 10)), kTrack);
}

TEST_F(SliderTest, ResizingStretchesTheTracksAndKeepsTheValue)
{
    m_slider->SetValue(50);
    m_slider->SetSize(350, 30);
    ASSERT_TRUE(YieldUntil([&] { return m_slider->GetClientSize() == wxSize(350, 30); }));
    ASSERT_TRUE(RedrawNow(m_slider));
    EXPECT_EQ(m_slider->GetThumbRect(m_slider->m_curValue).x, 170);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(169, 29)), kFill);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(349, 29)), kTrack);
    EXPECT_EQ(PixelAt(m_slider, wxPoint(175, 15)), kThumb);
}

TEST_F(SliderTest, SetValueShowsWholeValuesAndSendsNothing)
{
    m_slider->SetValue(57.9);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 57.0);
    m_slider->SetValue(-1);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 57.0);
    m_slider->SetValue(150);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 100.0);
    qvtest::ProcessPending();
    EXPECT_EQ(m_changes->Count(), 0u);
}

TEST_F(SliderTest, ASliderNoWiderThanItsThumbSendsNoFlood)
{
    m_slider->SetSize(10, kHeight);
    ASSERT_TRUE(YieldUntil([&] { return m_slider->GetClientSize().x == 10; }));
    m_slider->SetValue(40);
    for (int x = -3; x <= 13; ++x)
        m_slider->SetValueFromPos(x);
    qvtest::ProcessPending();
    // Only the moves to each end change the value.
    EXPECT_EQ(m_changes->Count(), 2u);
    EXPECT_TRUE(std::isfinite(m_slider->m_curValue));
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 100.0);
}

// Pictures missing from the archive: the slider has no thumb, takes values from the program and
// the mouse all the same, and asks nothing of the pictures it does not have (a failed toolkit
// check fails the test).
TEST_F(SliderTest, WithoutPicturesTheSliderStillTakesValues)
{
    m_slider->SetBitmaps(wxNullBitmap, wxNullBitmap, wxNullBitmap, wxNullBitmap);
    m_slider->SetSize(kWidth + 10, kHeight);
    ASSERT_TRUE(YieldUntil([&] { return m_slider->GetClientSize().x == kWidth + 10; }));
    m_slider->SetValue(30);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 30.0);
    m_slider->SetValueFromPos(kWidth + 10);
    EXPECT_DOUBLE_EQ(m_slider->m_curValue, 100.0);
    ASSERT_TRUE(RedrawNow(m_slider));
}
} // namespace
