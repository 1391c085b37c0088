// The information pane on the screen: the text it shows for a file and for the guide, in the
// colours the text decides, scrolled to the top.

#include "mainwindow/panels/InfoPanel.h"
#include "engine/PluginEntry.h"
#include "tests/mainwindow_panels/PanelsTestSupport.h"

#include <cstring>
#include <vector>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{
// Each test puts the pane alone in the frame at 500 by 300 and fills a file description, that of a
// video, that the tests then change.
class InfoPanelTest : public qvtest::WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        m_panel = new CInfoPanel(FrameWindow(), wxSize(500, 300));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxEXPAND);
        FrameWindow()->SetSizer(sizer);
        FrameWindow()->Layout();
        // The structure is zeroed first, so every field not set below reads as zero.
        std::memset(&m_file, 0, sizeof m_file);
        m_file.SetSourcePath(L"/media/holiday.mkv");
        m_file.infoValid = 1;
        // 5'000'000 is shown as 00:00:05 in the guide test, so duration counts microseconds.
        m_file.duration = 5'000'000;
        m_file.decoder = &m_decoder;
        // Only the decoder's name is used; the panel shows it on the Decoder line.
        m_decoder.m_name = "FFmpeg Decoder";
        m_file.hasVideo = 1;
        m_file.SetVideoFormat(L"libx264");
        m_file.videoWidth = 320;
        m_file.videoHeight = 240;
        m_file.frameRateNum = 25;
        m_file.frameRateDen = 1;
    }

    wxTextCtrl* Text() const { return m_panel->GetTextCtrl(); }

    wxColour ColourAt(const wxString& piece) const
    {
        // Colour of the first occurrence of the piece; an invalid colour when the piece is missing
        // or its style cannot be read.
        const int at = Text()->GetValue().Find(piece);
        wxTextAttr style;
        if (at == wxNOT_FOUND || !Text()->GetStyle(at, style))
            return wxColour();
        return style.GetTextColour();
    }

    // Pixels of the text's own colours drawn in the pane: dark ones for the black and navy
    // words, bluish ones for the title and the field names.
    struct Ink
    {
        int dark = 0;
        int bluish = 0;
    };
    Ink InkOnScreen() const
    {
        const wxImage shot = qvtest::CaptureClientArea(Text());
        Ink ink;
        for (int y = 0; y < shot.GetHeight(); ++y)
        {
            for (int x = 0; x < shot.GetWidth(); ++x)
            {
                const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
                // Dark when the channels sum below 240: (10, 20, 100) sums to 130 and counts.
                // Bluish when blue exceeds red and green by more than 60 each: (0, 0, 255) counts,
                // (10, 20, 80) does not.
                if (r + g + b < 240)
                    ++ink.dark;
                if (b > r + 60 && b > g + 60)
                    ++ink.bluish;
            }
        }
        return ink;
    }

    CInfoPanel* m_panel = nullptr;
    CPluginEntry m_decoder{"/plugins/Decoder/plugin.config"};
    MediaFileInfo m_file;
};

TEST_F(InfoPanelTest, ShowsTheFileInItsColoursFromTheTop)
{
    m_file.failed = 1;
    m_file.SetErrorText(L"Open video codec failed, please check your output settings.");
    m_panel->ShowMediaInfo(&m_file);
    ASSERT_TRUE(qvtest::RedrawNow(m_panel));
    qvtest::KeepScreenshot(m_panel, "information-file");

    // The whole text must equal the joined pieces, so nothing is shown beyond them.
    EXPECT_EQ(Text()->GetValue(), JoinPieces(MediaInfoPieces(m_file)));
    EXPECT_TRUE(Text()->GetValue().StartsWith("File:\n /media/holiday.mkv\n Decoder:\tFFmpeg"));
    EXPECT_EQ(ColourAt("File:"), *wxBLUE);
    EXPECT_EQ(ColourAt("Video Stream"), *wxBLUE);
    EXPECT_EQ(ColourAt("/media/holiday"), *wxBLACK);
    EXPECT_EQ(ColourAt("Error Info"), *wxRED);
    EXPECT_EQ(ColourAt("Open video codec"), *wxBLACK);
    // Insertion point 0 means the view sits at the top after filling.
    EXPECT_EQ(Text()->GetInsertionPoint(), 0);
    EXPECT_FALSE(Text()->IsEditable());
}

TEST_F(InfoPanelTest, TheGuideReplacesAFileAndAFileReplacesTheGuide)
{
    m_panel->ShowMediaInfo(&m_file);
    m_panel->ShowQuickStart();
    ASSERT_TRUE(qvtest::RedrawNow(m_panel));
    qvtest::KeepScreenshot(m_panel, "information-guide");
    EXPECT_EQ(Text()->GetValue(), JoinPieces(QuickStartPieces()));
    EXPECT_TRUE(Text()->GetValue().StartsWith("  Quick Start Guide\n"));
    // The title and the body use two different navy shades, both dark by the ink test.
    EXPECT_EQ(ColourAt("Quick Start"), wxColour(10, 20, 100));
    EXPECT_EQ(ColourAt("Start button"), wxColour(10, 20, 80));
    wxTextAttr title;
    ASSERT_TRUE(Text()->GetStyle(Text()->GetValue().Find("Quick"), title));
    EXPECT_EQ(title.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);

    // Without video, the text stops after the Duration line: no video section is written.
    m_file.hasVideo = 0;
    m_panel->ShowMediaInfo(&m_file);
    EXPECT_EQ(Text()->GetValue(),
              "File:\n /media/holiday.mkv\n Decoder:\tFFmpeg Decoder\n Duration:\t00:00:05\n");
}
// The text is filled while the control is frozen; the view must show it once filled, every
// time, and the control must not stay frozen.
TEST_F(InfoPanelTest, TheFilledTextIsDrawnEveryTime)
{
    // The empty pane's ink is the baseline; drawn text must add to it.
    const Ink empty = InkOnScreen();
    // Two rounds, so a redraw that works only the first time fails on the second.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        m_panel->ShowQuickStart();
        ASSERT_TRUE(qvtest::RedrawNow(m_panel));
        EXPECT_FALSE(Text()->IsFrozen());
        const Ink guide = InkOnScreen();
        // More than 50 dark pixels beyond the baseline rule out a stray mark being taken for text.
        EXPECT_GT(guide.dark, empty.dark + 50);
        EXPECT_GT(guide.bluish, empty.bluish);

        m_panel->ShowMediaInfo(&m_file);
        ASSERT_TRUE(qvtest::RedrawNow(m_panel));
        EXPECT_FALSE(Text()->IsFrozen());
        const Ink file = InkOnScreen();
        EXPECT_GT(file.dark, empty.dark + 50);
        EXPECT_GT(file.bluish, empty.bluish);
        EXPECT_EQ(Text()->GetInsertionPoint(), 0);
    }
}

// Lines stand at least 14 points apart, the text 4 pixels from the pane's left edge.
TEST_F(InfoPanelTest, LinesStandFourteenPointsApart)
{
    m_panel->ShowMediaInfo(&m_file);
    ASSERT_TRUE(qvtest::RedrawNow(m_panel));
    const wxString text = Text()->GetValue();
    std::vector<int> tops;
    for (const char* line : {" Decoder:", " Duration:", " Format:", " Size:"})
    {
        const int at = text.Find(line);
        ASSERT_NE(at, wxNOT_FOUND) << line;
        const wxPoint where = Text()->PositionToCoords(at);
        ASSERT_NE(where, wxDefaultPosition) << line;
        tops.push_back(where.y);
    }
    const int pitch = m_panel->MinLinePitch();
    // 14 points at 96 dots per inch is 14 × 96 / 72 ≈ 18.7 pixels, so the pitch is at least 18
    // pixels.
    EXPECT_GE(pitch, 18); // 14 points at 96 dots per inch and more
    for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_GE(tops[i] - tops[i - 1], pitch) << i;
    // The first character's position is measured inside the control, so 4 is the smallest left
    // margin allowed.
    EXPECT_GE(Text()->PositionToCoords(0).x, 4);
}
} // namespace
