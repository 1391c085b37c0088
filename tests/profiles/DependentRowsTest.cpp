// Rows that follow other rows: the frame-size presets, the video and audio switches and the
// pad colour, changed from code and through the grid's own change event.
#include "tests/profiles/SheetFixture.h"

namespace
{
using namespace qvtest;

// The preset choice, the size rows, keep-aspect and the pad colour sit in the FrameSize parent, so
// the grid names them "FrameSize.<key>". The presets cover numbers 0, 1, 2, 3, 15 and 40.
std::string VideoProfile(const std::string& preset, const std::string& width = "640",
                         const std::string& height = "360", const std::string& keepAspect = "True")
{
    const std::string presets = "Original=0|Custom=1|NTSC=2|PAL=3|QVGA=15|Odd=40";
    return ProfileXml(
        CategoryXml(
            "Video",
            RowXml("checkbox", "V_Enable", ValueXml("True")) +
                RowXml("string", "V_Codec", ValueXml("rv20")) +
                "<parent type=\"1\"><id>FrameSize</id><label>Frame Size</label><help>h</help>" +
                ChoiceXml("choice", "V_FrameSize_Preset", presets, preset) +
                RowXml("int", "V_FrameSize_Width", ValueXml(width)) +
                RowXml("int", "V_FrameSize_Height", ValueXml(height)) +
                RowXml("checkbox", "V_FrameSize_KeepAspect", ValueXml(keepAspect)) +
                RowXml("color", "V_PadColor", ValueXml("(1,2,3)")) + "</parent>") +
        CategoryXml("Audio", RowXml("checkbox", "A_Enable", ValueXml("True")) +
                                 RowXml("int", "A_Channels", ValueXml("2"))));
}

class DependentRowsTest : public SheetTest
{
protected:
    // Row comes from the fixture; the row's value is read as a long.
    long Number(const char* name) const { return Row(name)->GetValue().GetLong(); }

    // What the user's edit does: the value changes, then the sheet reacts to it.
    void Change(const char* name, const wxVariant& value)
    {
        // A value set from code raises no grid change event, so the sheet's reaction is called
        // directly afterwards.
        m_grid->SetPropertyValue(name, value);
        m_sheet->ApplyRowChange(Row(name));
    }
};

struct PresetCase
{
    long preset;
    long width;
    long height;
    bool editable;
};

// A failing case is named by its preset number alone.
void PrintTo(const PresetCase& c, std::ostream* os)
{
    *os << "preset " << c.preset;
}

class PresetTest : public DependentRowsTest, public testing::WithParamInterface<PresetCase>
{
};

// Loading preset 1 first leaves 640x360 editable, so each case shows what the chosen preset alone
// changes.
TEST_P(PresetTest, ChoosingAPresetFillsAndLocksTheSize)
{
    const PresetCase& c = GetParam();
    ASSERT_EQ(Load(VideoProfile("1")), 0);
    Change("FrameSize.V_FrameSize_Preset", wxVariant(c.preset));
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Width"), c.width);
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Height"), c.height);
    EXPECT_EQ(Enabled("FrameSize.V_FrameSize_Width"), c.editable);
    EXPECT_EQ(Enabled("FrameSize.V_FrameSize_Height"), c.editable);
}

// PAL gives 720x576, NTSC 720x480 and QVGA 320x240, all locked. Original gives 0x0, locked, and 40
// gives -1x-1, also locked. Only Custom (1) keeps 640x360 and leaves it editable.
INSTANTIATE_TEST_SUITE_P(Presets, PresetTest,
                         testing::Values(PresetCase{3, 720, 576, false},
                                         PresetCase{2, 720, 480, false},
                                         PresetCase{15, 320, 240, false},
                                         PresetCase{0, 0, 0, false}, PresetCase{40, -1, -1, false},
                                         PresetCase{1, 640, 360, true}));

// Going from PAL to Custom keeps PAL's 720x576 but unlocks it, so a new width of 500 stays.
TEST_F(DependentRowsTest, CustomPresetUnlocksAndKeepsTheSize)
{
    ASSERT_EQ(Load(VideoProfile("3")), 0);
    Change("FrameSize.V_FrameSize_Preset", wxVariant(1L));
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Width"), 720);
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Height"), 576);
    EXPECT_TRUE(Enabled("FrameSize.V_FrameSize_Width"));
    Change("FrameSize.V_FrameSize_Width", wxVariant(500L));
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Width"), 500);
}

// At load, preset 2 replaces the written width 640 with 720 and locks it. Custom keeps the written
// 642x362 editable.
TEST_F(DependentRowsTest, PresetWinsAtLoadUnlessCustom)
{
    ASSERT_EQ(Load(VideoProfile("2", "640")), 0);
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Width"), 720);
    EXPECT_FALSE(Enabled("FrameSize.V_FrameSize_Width"));
    ASSERT_EQ(Load(VideoProfile("1", "642", "362")), 0);
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Width"), 642);
    EXPECT_EQ(Number("FrameSize.V_FrameSize_Height"), 362);
    EXPECT_TRUE(Enabled("FrameSize.V_FrameSize_Height"));
}

// The pad colour is enabled only while keep-aspect is true; the profile starts with False.
TEST_F(DependentRowsTest, KeepAspectDecidesThePadColour)
{
    ASSERT_EQ(Load(VideoProfile("1", "640", "360", "False")), 0);
    EXPECT_FALSE(Enabled("FrameSize.V_PadColor"));
    Change("FrameSize.V_FrameSize_KeepAspect", wxVariant(true));
    EXPECT_TRUE(Enabled("FrameSize.V_PadColor"));
    Change("FrameSize.V_FrameSize_KeepAspect", wxVariant(false));
    EXPECT_FALSE(Enabled("FrameSize.V_PadColor"));
}

// Turning video off greys the category, its rows and the FrameSize parent with its rows, but not
// V_Enable itself and no audio row.
TEST_F(DependentRowsTest, VideoSwitchGreysTheVideoRowsButItself)
{
    ASSERT_EQ(Load(VideoProfile("3", "640", "360", "False")), 0);
    Change("V_Enable", wxVariant(false));
    for (const char* name : {"Video", "V_Codec", "FrameSize", "FrameSize.V_FrameSize_Preset",
                             "FrameSize.V_FrameSize_Width", "FrameSize.V_PadColor"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(Enabled("V_Enable"));
    EXPECT_TRUE(Enabled("A_Channels"));

    // Switched on again: the size stays locked by its preset; the pad colour is enabled
    // whatever the aspect row says, until that row changes.
    Change("V_Enable", wxVariant(true));
    for (const char* name :
         {"Video", "V_Codec", "FrameSize.V_FrameSize_Preset", "FrameSize.V_PadColor"})
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled("FrameSize.V_FrameSize_Width"));
    EXPECT_FALSE(Enabled("FrameSize.V_FrameSize_Height"));
}

TEST_F(DependentRowsTest, VideoSwitchOnWithCustomPresetUnlocksTheSize)
{
    ASSERT_EQ(Load(VideoProfile("1")), 0);
    Change("V_Enable", wxVariant(false));
    Change("V_Enable", wxVariant(true));
    EXPECT_TRUE(Enabled("FrameSize.V_FrameSize_Width"));
}

// EnableVideo sets each video row whatever state it is in: a codec row disabled on its own is
// enabled again, and an enabled codec row under a disabled category is disabled.
TEST_F(DependentRowsTest, VideoSwitchReachesRowsAlreadyInThatState)
{
    ASSERT_EQ(Load(VideoProfile("1")), 0);
    // A row disabled on its own while the category stays enabled is still switched with it.
    m_grid->EnableProperty("V_Codec", false);
    m_sheet->EnableVideo(true);
    EXPECT_TRUE(Enabled("V_Codec"));
    m_grid->EnableProperty("Video", false);
    m_grid->EnableProperty("V_Codec", true);
    m_sheet->EnableVideo(false);
    EXPECT_FALSE(Enabled("V_Codec"));
}

// Only the Audio category's rows follow the audio switch; A_Enable and the video rows stay
// enabled.
TEST_F(DependentRowsTest, AudioSwitchGreysTheAudioRowsButItself)
{
    ASSERT_EQ(Load(VideoProfile("1")), 0);
    Change("A_Enable", wxVariant(false));
    EXPECT_FALSE(Enabled("Audio"));
    EXPECT_FALSE(Enabled("A_Channels"));
    EXPECT_TRUE(Enabled("A_Enable"));
    EXPECT_TRUE(Enabled("V_Codec"));
    Change("A_Enable", wxVariant(true));
    EXPECT_TRUE(Enabled("A_Channels"));
}

TEST_F(DependentRowsTest, RulesLeaveMissingRowsAlone)
{
    // The profile has no frame-size, pad-colour or audio rows, so each rule runs with its target
    // rows absent and must not touch the rows that exist.
    ASSERT_EQ(Load(ProfileXml(CategoryXml("C", RowXml("checkbox", "V_Enable", ValueXml("True")) +
                                                   RowXml("int", "Other", ValueXml("1"))))),
              0);
    Change("V_Enable", wxVariant(false));
    m_sheet->ApplyFrameSizePreset(3, true);
    m_sheet->UpdatePadColour();
    m_sheet->EnableAudio(false);
    EXPECT_TRUE(Enabled("Other"));
    EXPECT_TRUE(Enabled("V_Enable"));
}

// The sheet's handler runs the rules for the changed row and passes the event on: the handler
// bound on the frame counts each event that reaches it.
TEST_F(DependentRowsTest, GridChangeEventRunsTheRulesAndTravelsOn)
{
    ASSERT_EQ(Load(VideoProfile("1")), 0);
    m_grid->Bind(wxEVT_PG_CHANGED, &CProfileSheet::OnPropertyChanged, m_sheet.get());
    int later = 0;
    // The frame can receive the event because the grid's change event travels up to parent
    // windows.
    FrameWindow()->Bind(wxEVT_PG_CHANGED, [&later](wxPropertyGridEvent&) { ++later; });

    m_grid->SetPropertyValue("A_Enable", false);
    wxPropertyGridEvent event(wxEVT_PG_CHANGED, m_grid->GetId());
    event.SetEventObject(m_grid);
    event.SetProperty(Row("A_Enable"));
    m_grid->GetEventHandler()->ProcessEvent(event);
    EXPECT_FALSE(Enabled("A_Channels"));
    EXPECT_EQ(later, 1);

    // An event naming no property still travels on, so the count reaches 2.
    wxPropertyGridEvent empty(wxEVT_PG_CHANGED, m_grid->GetId());
    empty.SetEventObject(m_grid);
    m_grid->GetEventHandler()->ProcessEvent(empty);
    EXPECT_EQ(later, 2);
}

// A real mouse click on the check box, so the whole path from the grid's own input to the sheet's
// rules is covered.
TEST_F(DependentRowsTest, ClickingTheVideoCheckBoxGreysTheVideoRows)
{
    ASSERT_EQ(Load(VideoProfile("1")), 0);
    m_grid->Bind(wxEVT_PG_CHANGED, &CProfileSheet::OnPropertyChanged, m_sheet.get());
    wxPropertyGrid* grid = m_grid->GetGrid();
    const wxRect rect = grid->GetPropertyRect(Row("V_Enable"), Row("V_Enable"));
    // The row's rectangle is in the grid's virtual coordinates; it is turned into window
    // coordinates for the click.
    const wxPoint scrolled = grid->CalcScrolledPosition(rect.GetPosition());
    // The check box sits at the start of the value column.
    const wxPoint box(grid->GetSplitterPosition() + 10, scrolled.y + rect.height / 2);
    ASSERT_TRUE(Click(grid, box));
    if (Row("V_Enable")->GetValue().GetBool())
    {
        ASSERT_TRUE(Click(grid, box)); // the first click may only select the row
    }
    // The change arrives through the event loop, so the test yields until the value has turned off
    // before it checks the rows.
    ASSERT_TRUE(YieldUntil([this] { return !Row("V_Enable")->GetValue().GetBool(); }));
    EXPECT_FALSE(Enabled("V_Codec"));
    EXPECT_TRUE(Enabled("V_Enable"));
}
} // namespace
