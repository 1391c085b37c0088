// The conversion list in a window: its columns and pictures, the converting row's texts,
// look and timer, ticking by mouse and keyboard, the header's rules, and what wx's generic
// list control lacks (searching upwards, deselecting a deleted row).

#include "controls/ListColumns.h"
#include "controls/exListCtrl.h"
#include "engine/Resources.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/support/WxTest.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

namespace
{
using qvtest::EventRecorder;
using qvtest::ProcessPending;
using qvtest::RedrawNow;
using qvtest::YieldUntil;

constexpr int kListWidth = 600;
constexpr int kListHeight = 300;

class ListCtrlTest : public qvtest::WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        GetResPrefix() = MakeResPrefix(QV_RESDAT);
        // A frame sizes its only child to its client area; the panel takes that part.
        m_panel = new wxPanel(FrameWindow(), wxID_ANY);
        m_list = MakeList(wxPoint(0, 0));
    }

    void TearDown() override
    {
        WxWindowTest::TearDown();
        GetResPrefix().clear();
    }

    exListCtrl* MakeList(const wxPoint& at)
    {
        auto* list = new exListCtrl(m_panel, "list");
        list->SetSize(wxRect(at, wxSize(kListWidth, kListHeight)));
        return list;
    }

    void AddRows(int count, bool ticked = true)
    {
        for (int row = 0; row < count; ++row)
        {
            const long index =
                m_list->InsertItem(m_list->GetItemCount(), wxString(),
                                   ticked ? exListCtrl::kChecked : exListCtrl::kUnchecked);
            m_list->SetItem(index, exListCtrl::kSourceColumn, "clip.avi");
            m_list->SetItem(index, exListCtrl::kSizeColumn, "12 MB");
        }
    }

    wxWindow* Header() const
    {
        for (wxWindow* child : m_list->GetChildren())
            if (child != m_list->GetTargetWindow())
                return child;
        return nullptr;
    }

    // Starts a row the way the list panel does and waits until its timer runs.
    void StartRow(int row)
    {
        m_list->RowStarted(row);
        ASSERT_TRUE(YieldUntil([&] { return m_list->m_curRow == row && m_list->IsTicking(); }));
    }

    void FinishRow(int result)
    {
        m_list->RowFinished(result);
        ASSERT_TRUE(YieldUntil([&] { return m_list->m_curRow == -1 && !m_list->IsTicking(); }));
    }

    // One tick of the row timer, as the timer would deliver it.
    void Tick()
    {
        wxTimer timer(nullptr, exListCtrl::ID_ROW_TIMER);
        wxTimerEvent event(timer);
        m_list->GetEventHandler()->ProcessEvent(event);
    }

    wxString Text(long row, int column) const { return m_list->GetItemText(row, column); }

    // The widths of every column but "Source File".
    int OtherColumnsWidth() const
    {
        int width = 0;
        for (int column = 0; column < m_list->GetColumnCount(); ++column)
            if (column != exListCtrl::kSourceColumn)
                width += m_list->GetColumnWidth(column);
        return width;
    }

    // The x of a column's right divider, from the list's left edge.
    int Edge(int column) const
    {
        int edge = 0;
        for (int i = 0; i <= column; ++i)
            edge += m_list->GetColumnWidth(i);
        return edge;
    }

    // A point of the row x pixels from the list's left edge.
    wxPoint RowPoint(long row, int x) const
    {
        wxRect rect;
        EXPECT_TRUE(m_list->GetItemRect(row, rect));
        return wxPoint(x, rect.y + rect.height / 2);
    }

    int Image(long row) const
    {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        return m_list->GetItem(item) ? item.GetImage() : -100;
    }

    wxImage CaptureCell(long row, int column)
    {
        wxRect rect;
        EXPECT_TRUE(m_list->GetSubItemRect(row, column, rect));
        return qvtest::CaptureClientArea(m_list).GetSubImage(rect);
    }

    wxPanel* m_panel = nullptr;
    exListCtrl* m_list = nullptr;
};

TEST_F(ListCtrlTest, BuildsItsColumnsAndPictures)
{
    const char* headings[] = {"",          "Source File", "File Size", "File Duration",
                              "Time Used", "Time Left",   "Status"};
    const int formats[] = {wxLIST_FORMAT_RIGHT, wxLIST_FORMAT_LEFT,  wxLIST_FORMAT_RIGHT,
                           wxLIST_FORMAT_RIGHT, wxLIST_FORMAT_RIGHT, wxLIST_FORMAT_RIGHT,
                           wxLIST_FORMAT_RIGHT};
    wxWindow* header = Header();
    ASSERT_NE(header, nullptr);
    // The headings are in the rows' font, and every column shows its heading whole: the header
    // leaves 5 pixels either side of it.
    EXPECT_EQ(header->GetFont().GetPointSize(), m_list->GetFont().GetPointSize());
    ASSERT_EQ(m_list->GetColumnCount(), 7);
    for (int column = 0; column < 7; ++column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
        ASSERT_TRUE(m_list->GetColumn(column, item));
        EXPECT_EQ(item.GetText(), headings[column]);
        if (column == 0)
        {
            EXPECT_EQ(item.GetWidth(), 20);
        }
        else
        {
            EXPECT_GE(item.GetWidth(), header->GetTextExtent(headings[column]).x + 10)
                << headings[column];
        }
        EXPECT_EQ(item.GetAlign(), formats[column]);
    }
    wxImageList* images = m_list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 5);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(images->GetSize(4, width, height));
    EXPECT_EQ(wxSize(width, height), wxSize(16, 16));
    // The two tick pictures differ.
    const wxImage unchecked = images->GetBitmap(0).ConvertToImage();
    const wxImage checked = images->GetBitmap(1).ConvertToImage();
    EXPECT_NE(std::string(reinterpret_cast<const char*>(unchecked.GetData()), 16 * 16 * 3),
              std::string(reinterpret_cast<const char*>(checked.GetData()), 16 * 16 * 3));
}

// The narrow columns show their usual texts whole from the start: a size or its absence, a
// length, the converting row's times, every state of a row. The generic list leaves 4 pixels
// either side of a cell's text. A range chosen in the decoder settings widens "File Duration"
// when a row shows one, and "Source File" gives way.
TEST_F(ListCtrlTest, TheNarrowColumnsShowTheirTextsWhole)
{
    struct Texts
    {
        int column;
        std::vector<const char*> texts;
    };
    for (const Texts& c : {Texts{exListCtrl::kSizeColumn, {"Not available", "1023.99 MB"}},
                           Texts{exListCtrl::kDurationColumn, {"01:00:00"}},
                           Texts{exListCtrl::kTimeUsedColumn, {"99:99:99"}},
                           Texts{exListCtrl::kTimeLeftColumn, {"99:99:99", "N/A"}},
                           Texts{exListCtrl::kStatusColumn,
                                 {"Cancelled", "Failed", "Ready", "Over", "100.00%", "N/A"}}})
    {
        const int width = m_list->GetColumnWidth(c.column);
        for (const char* text : c.texts)
            EXPECT_GE(width, m_list->GetTextExtent(text).x + 8) << text;
    }
    // Eight characters need no room for a range.
    EXPECT_LT(m_list->GetColumnWidth(exListCtrl::kDurationColumn),
              m_list->GetTextExtent("00:00:09<=>00:01:15").x + 8);

    AddRows(1);
    m_list->m_autoFit = true;
    m_list->FitSourceColumn();
    const int client = m_list->GetClientSize().x;
    m_list->ShowTextWhole(0, exListCtrl::kDurationColumn, "00:00:09<=>00:01:15");
    EXPECT_EQ(m_list->GetItemText(0, exListCtrl::kDurationColumn), "00:00:09<=>00:01:15");
    EXPECT_GE(m_list->GetColumnWidth(exListCtrl::kDurationColumn),
              m_list->GetTextExtent("00:00:09<=>00:01:15").x + 8);
    EXPECT_EQ(Edge(exListCtrl::kStatusColumn), client);
}

// A narrow list keeps "Source File" a file name's worth wide and "Status" in view: the size,
// duration and time columns give up width in proportion to theirs. Only a list too narrow for
// that narrows "Source File" further, and then offers to scroll sideways; scrolled as far as
// it goes, the status shows whole. The horizontal scroll bar is hidden while the columns fit.
TEST_F(ListCtrlTest, ANarrowListKeepsTheSourceAndStatusInViewAndScrollsOnlyBelowThat)
{
    AddRows(3);
    m_list->m_autoFit = true;
    const int minimum = m_list->MinSourceWidth();
    EXPECT_GE(minimum, m_list->GetTextExtent("Holiday 2024").x);
    const int others = OtherColumnsWidth();
    const int tickAndStatus = m_list->GetColumnWidth(exListCtrl::kTickColumn) +
                              m_list->GetColumnWidth(exListCtrl::kStatusColumn);
    std::vector<int> middle;
    for (int column = exListCtrl::kSizeColumn; column < exListCtrl::kStatusColumn; ++column)
        middle.push_back(m_list->GetColumnWidth(column));
    struct Case
    {
        const char* name;
        int client;
        int source;       // 0: at least the minimum and under a scroll step more
        bool middleWhole; // the size, duration and time columns keep their widths
        bool scrolls;
    };
    for (const Case& c :
         {Case{"wide", others + minimum + 200, minimum + 200, true, false},
          Case{"just wide enough", others + minimum, minimum, true, false},
          Case{"a little narrow", others + minimum - 40, minimum, false, false},
          Case{"only tick, source and status", tickAndStatus + minimum, minimum, false, false},
          Case{"narrower still", tickAndStatus + minimum - 30, minimum - 30, false, false},
          Case{"below a few characters", tickAndStatus + 2 * m_list->GetCharWidth(), 0, false,
               true},
          Case{"wide again", others + minimum + 50, minimum + 50, true, false}})
    {
        SCOPED_TRACE(c.name);
        const wxSize size(c.client, kListHeight);
        m_list->SetClientSize(size);
        ASSERT_TRUE(YieldUntil([&] { return m_list->GetClientSize() == size; }));
        const int source = m_list->GetColumnWidth(exListCtrl::kSourceColumn);
        if (c.source > 0)
        {
            EXPECT_EQ(source, c.source);
        }
        else
        {
            EXPECT_GE(source, 4 * m_list->GetCharWidth());
        }
        int middleNow = 0;
        for (int column = exListCtrl::kSizeColumn; column < exListCtrl::kStatusColumn; ++column)
        {
            EXPECT_GE(m_list->GetColumnWidth(column), 0);
            if (c.middleWhole)
            {
                EXPECT_EQ(m_list->GetColumnWidth(column), middle[column - exListCtrl::kSizeColumn]);
            }
            middleNow += m_list->GetColumnWidth(column);
        }
        if (!c.scrolls)
        {
            EXPECT_EQ(Edge(exListCtrl::kStatusColumn), c.client) << "middle " << middleNow;
        }
        EXPECT_EQ(m_list->IsScrollbarShown(wxHORIZONTAL), c.scrolls);
        // Scrolled as far right as it goes, the list shows the status of its rows whole.
        ASSERT_TRUE(RedrawNow(m_list));
        m_list->Scroll(size.x, -1);
        ProcessPending();
        wxRect status;
        ASSERT_TRUE(m_list->GetSubItemRect(0, exListCtrl::kStatusColumn, status));
        EXPECT_LE(status.GetRight(), m_list->GetClientSize().x);
        m_list->Scroll(0, -1);
    }
}

// Wheel steps sideways, right and then further left than the list goes: the header shows its
// headings over their columns, as it draws them when asked to afresh.
TEST_F(ListCtrlTest, TheHeaderFollowsSidewaysWheelSteps)
{
    AddRows(12);
    m_list->m_autoFit = true;
    // Narrower than its columns, so the list scrolls sideways.
    const wxSize size(m_list->GetColumnWidth(0) + m_list->GetColumnWidth(6) + 10, kListHeight);
    m_list->SetClientSize(size);
    ASSERT_TRUE(YieldUntil([&] { return m_list->GetClientSize() == size; }));
    ASSERT_TRUE(m_list->IsScrollbarShown(wxHORIZONTAL));
    wxWindow* header = Header();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(RedrawNow(m_list));
    ASSERT_TRUE(qvtest::MoveMouseTo(m_list->GetTargetWindow(), wxPoint(30, 40)));

    const auto wheel = [](const char* button, int steps)
    {
        const std::string command = std::string("xdotool click --repeat ") + std::to_string(steps) +
                                    " --delay 30 " + button;
        return std::system(command.c_str()) == 0;
    };
    for (const auto& [button, steps] : {std::pair{"7", 10}, std::pair{"6", 12}})
    {
        SCOPED_TRACE(button);
        int before = 0;
        m_list->GetViewStart(&before, nullptr);
        ASSERT_TRUE(wheel(button, steps));
        ASSERT_TRUE(YieldUntil(
            [&]
            {
                int now = 0;
                m_list->GetViewStart(&now, nullptr);
                return button == std::string("7") ? now > before : now == 0;
            }));
        ProcessPending();
        ASSERT_TRUE(RedrawNow(m_list->GetTargetWindow()));
        const wxImage shown = qvtest::CaptureClientArea(header);
        ASSERT_TRUE(RedrawNow(header));
        const wxImage drawn = qvtest::CaptureClientArea(header);
        ASSERT_EQ(shown.GetSize(), drawn.GetSize());
        EXPECT_TRUE(std::equal(shown.GetData(),
                               shown.GetData() + shown.GetWidth() * shown.GetHeight() * 3,
                               drawn.GetData()))
            << "the header shows what it drew before the rows moved";
    }
}

TEST_F(ListCtrlTest, PicturesMissingFromTheArchiveKeepTheirPlaces)
{
    GetResPrefix() = MakeResPrefix("/nonexistent/Res.dat");
    m_list->CreateImageList(24);
    wxImageList* images = m_list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 5);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(images->GetSize(0, width, height));
    EXPECT_EQ(wxSize(width, height), wxSize(24, 24));
}

TEST_F(ListCtrlTest, TicksAreTheFirstColumnsImage)
{
    AddRows(3, false);
    m_list->SetChecked(1, true);
    EXPECT_FALSE(m_list->IsChecked(0));
    EXPECT_TRUE(m_list->IsChecked(1));
    EXPECT_EQ(Image(1), exListCtrl::kChecked);
    EXPECT_FALSE(m_list->IsChecked(-1));
    EXPECT_FALSE(m_list->IsChecked(3));
    m_list->SetChecked(7, true); // no such row: nothing happens
    StartRow(2);
    m_list->SetChecked(2, true);
    EXPECT_FALSE(m_list->IsChecked(2));
}

TEST_F(ListCtrlTest, AStartedRowIsBoldAndShowsItsProgress)
{
    AddRows(3);
    StartRow(1);
    EXPECT_EQ(m_list->GetItemFont(1).GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(Text(1, exListCtrl::kTimeUsedColumn), "00:00:00");

    m_list->SetProgress(42.5, 1);
    EXPECT_EQ(Text(1, exListCtrl::kStatusColumn), "42.50%");
    m_list->SetProgress(60.0, 2); // not the current row
    EXPECT_EQ(Text(2, exListCtrl::kStatusColumn), "");
    EXPECT_EQ(Text(1, exListCtrl::kStatusColumn), "42.50%");

    ASSERT_TRUE(RedrawNow(m_list));
    qvtest::SaveScreenshot(m_list, "list-converting");
    // The same name in a normal and in the bold row: bold strokes carry more ink.
    const int normalInk = qvtest::CountDarkPixels(CaptureCell(0, exListCtrl::kSourceColumn));
    const int boldInk = qvtest::CountDarkPixels(CaptureCell(1, exListCtrl::kSourceColumn));
    EXPECT_GT(normalInk, 0);
    EXPECT_GT(boldInk, normalInk + normalInk / 10);
    EXPECT_GT(qvtest::CountDarkPixels(CaptureCell(1, exListCtrl::kStatusColumn)), 0);
    EXPECT_EQ(qvtest::CountDarkPixels(CaptureCell(0, exListCtrl::kStatusColumn)), 0);
}

TEST_F(ListCtrlTest, TheTimerAnimatesTheRowAndRenewsItsTimes)
{
    AddRows(2);
    StartRow(0);
    // The real timer's first frame.
    ASSERT_TRUE(YieldUntil([&] { return Image(0) == exListCtrl::kFirstBusyFrame; }, 3000));

    std::vector<int> frames;
    for (int i = 0; i < 4; ++i)
    {
        Tick();
        frames.push_back(Image(0));
    }
    EXPECT_EQ(frames, (std::vector<int>{3, 4, 2, 3}));
    EXPECT_EQ(Text(0, exListCtrl::kTimeUsedColumn).length(), 8u);

    m_list->SetProgress(-1, 0);
    EXPECT_EQ(Text(0, exListCtrl::kStatusColumn), "N/A");
    Tick();
    EXPECT_EQ(Text(0, exListCtrl::kTimeLeftColumn), "N/A");
    m_list->SetProgress(123.4, 0);
    EXPECT_EQ(Text(0, exListCtrl::kStatusColumn), "100.00%");
    Tick();
    EXPECT_EQ(Text(0, exListCtrl::kTimeLeftColumn), "00:00:00");
    m_list->SetProgress(-999, 0);
    m_list->SetProgress(-9999, 0);
    Tick();
    EXPECT_EQ(Text(0, exListCtrl::kStatusColumn), "100.00%");
    EXPECT_EQ(Text(0, exListCtrl::kTimeLeftColumn), "00:00:00");
}

struct FinishCase
{
    const char* name;
    int result;
    bool ticked;
    wxColour colour;
    const char* status;
    const char* timeLeft;
    bool keepsTimeUsed;
};

class ListFinishTest : public ListCtrlTest, public testing::WithParamInterface<FinishCase>
{
};

TEST_P(ListFinishTest, AFinishedRowShowsItsResult)
{
    const FinishCase& c = GetParam();
    AddRows(2);
    StartRow(1);
    m_list->SetProgress(50, 1);
    Tick();
    const wxString used = Text(1, exListCtrl::kTimeUsedColumn);
    FinishRow(c.result);

    EXPECT_EQ(m_list->IsChecked(1), c.ticked);
    EXPECT_EQ(m_list->GetItemTextColour(1), c.colour);
    EXPECT_EQ(Text(1, exListCtrl::kStatusColumn), c.status);
    EXPECT_EQ(Text(1, exListCtrl::kTimeLeftColumn), c.timeLeft);
    EXPECT_EQ(Text(1, exListCtrl::kTimeUsedColumn), c.keepsTimeUsed ? used : wxString());
    EXPECT_EQ(m_list->GetItemFont(1).GetWeight(), wxFONTWEIGHT_NORMAL);
    // The row is left alone by later progress and ticks.
    m_list->SetProgress(70, 1);
    EXPECT_EQ(Text(1, exListCtrl::kStatusColumn), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Results, ListFinishTest,
    // A done row takes the list's own text colour again (it has none of its own).
    testing::Values(FinishCase{"done", 0, false, wxNullColour, "Over", "00:00:00", true},
                    FinishCase{"cancelled", 1, true, wxColour(0, 0, 128), "Cancelled", "", false},
                    FinishCase{"failed", -1, false, wxColour(255, 0, 0), "Failed", "", false}),
    [](const testing::TestParamInfo<FinishCase>& instance) { return instance.param.name; });

TEST_F(ListCtrlTest, AFinishOutsideTheListOnlyEndsTheCurrentRow)
{
    AddRows(2);
    StartRow(1);
    m_list->DeleteItem(1);
    m_list->RowFinished(exListCtrl::kRowDone);
    ASSERT_TRUE(YieldUntil([&] { return m_list->m_curRow == -1; }));
    Tick(); // a tick after that changes nothing
    EXPECT_EQ(Image(0), exListCtrl::kChecked);
    EXPECT_EQ(Text(0, exListCtrl::kStatusColumn), "");
    // A start for a row the list no longer holds is ignored.
    m_list->RowStarted(5);
    qvtest::ProcessPending();
    EXPECT_EQ(m_list->m_curRow, -1);
}

TEST_F(ListCtrlTest, AClickOnTheTickTogglesItButNotOnTheConvertingRow)
{
    AddRows(4);
    m_list->SetChecked(1, false);
    StartRow(3);
    ASSERT_TRUE(RedrawNow(m_list));
    // The tick's middle in list coordinates (the rows lie below the header).
    auto tick = [&](long row)
    {
        wxRect rect;
        EXPECT_TRUE(m_list->GetItemRect(row, rect));
        return wxPoint(rect.x + 8, rect.y + rect.height / 2);
    };

    ASSERT_TRUE(qvtest::Click(m_list, tick(0)));
    EXPECT_FALSE(m_list->IsChecked(0));
    ASSERT_TRUE(qvtest::Click(m_list, tick(1)));
    EXPECT_TRUE(m_list->IsChecked(1));
    // A click on a tick selects nothing.
    EXPECT_EQ(m_list->GetSelectedItemCount(), 0);

    ASSERT_TRUE(qvtest::Click(m_list, tick(3)));
    EXPECT_GE(Image(3), exListCtrl::kFirstBusyFrame);
    EXPECT_FALSE(m_list->IsChecked(3));

    // Elsewhere on the row a click selects as usual and leaves the tick alone.
    ASSERT_TRUE(qvtest::Click(m_list, tick(2) + wxPoint(200, 0)));
    EXPECT_EQ(m_list->GetSelectedItemCount(), 1);
    EXPECT_TRUE(m_list->IsChecked(2));
}

TEST_F(ListCtrlTest, KeysTickSelectedRowsAndSelectAll)
{
    AddRows(4);
    StartRow(3);
    wxRect row1;
    ASSERT_TRUE(m_list->GetItemRect(1, row1));
    ASSERT_TRUE(qvtest::Click(m_list, wxPoint(200, row1.y + row1.height / 2)));
    ASSERT_TRUE(qvtest::FocusWindow(m_list));

    // A plain A changes nothing at all.
    ASSERT_TRUE(qvtest::PressKey('A'));
    EXPECT_EQ(m_list->GetSelectedItemCount(), 1);
    EXPECT_TRUE(m_list->IsChecked(0));

    ASSERT_TRUE(qvtest::PressKey('A', wxMOD_CONTROL));
    EXPECT_EQ(m_list->GetSelectedItemCount(), 4);

    const int frame = Image(3);
    ASSERT_TRUE(qvtest::PressKey(WXK_SPACE));
    EXPECT_FALSE(m_list->IsChecked(0));
    EXPECT_FALSE(m_list->IsChecked(1));
    EXPECT_FALSE(m_list->IsChecked(2));
    EXPECT_EQ(Image(3), frame);
    ASSERT_TRUE(qvtest::PressKey(WXK_SPACE));
    EXPECT_TRUE(m_list->IsChecked(2));
}

// wx's generic list moves only its focus outline on Ctrl with an arrow, Home, End or a page key;
// a plain click afterwards must still select the clicked row alone.
TEST_F(ListCtrlTest, APlainClickSelectsTheClickedRowAloneAfterTheOutlineMoved)
{
    AddRows(5);
    for (const int key : {WXK_DOWN, WXK_END, WXK_PAGEDOWN})
    {
        SCOPED_TRACE(key);
        ASSERT_TRUE(qvtest::Click(m_list, RowPoint(0, 200)));
        ASSERT_TRUE(qvtest::FocusWindow(m_list));
        ASSERT_TRUE(qvtest::PressKey(key, wxMOD_CONTROL));
        ASSERT_EQ(m_list->GetSelectedItemCount(), 1);
        ASSERT_TRUE(qvtest::Click(m_list, RowPoint(2, 260)));
        EXPECT_EQ(m_list->GetSelectedItemCount(), 1);
        EXPECT_TRUE(m_list->GetItemState(2, wxLIST_STATE_SELECTED));
    }
}

// A key that the window's menus take as an accelerator runs the menu's command when the list
// has the focus, and is not used to move the list's focus outline; while the entry is
// disabled the key does nothing at all.
TEST_F(ListCtrlTest, KeysOfTheWindowsMenusRunTheirCommands)
{
    enum
    {
        kMoveDown = 100,
        kRemove = 101
    };
    auto* menu = new wxMenu;
    menu->Append(kMoveDown, "Move Down\tCtrl+Down");
    menu->Append(kRemove, "Remove Files\t\tDel");
    menu->Append(102, "Check Files\tSpaceBar");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Edit");
    const wxPoint listAt = m_list->GetScreenPosition();
    FrameWindow()->SetMenuBar(bar);
    // The menu bar takes the top of the frame; the list moves down below it.
    ASSERT_TRUE(YieldUntil([&] { return m_list->GetScreenPosition() != listAt; }));
    ASSERT_TRUE(RedrawNow(FrameWindow()));
    bool moveEnabled = true;
    FrameWindow()->Bind(
        wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& event) { event.Enable(moveEnabled); }, kMoveDown);
    EventRecorder commands(FrameWindow(), wxEVT_MENU);

    AddRows(4);
    ASSERT_TRUE(qvtest::Click(m_list, RowPoint(1, 200)));
    ASSERT_TRUE(qvtest::FocusWindow(m_list));
    ASSERT_TRUE(qvtest::PressKey(WXK_DOWN, wxMOD_CONTROL));
    ASSERT_EQ(commands.Count(), 1u);
    EXPECT_EQ(commands.At(0).GetId(), kMoveDown);
    EXPECT_EQ(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 1);

    ASSERT_TRUE(qvtest::PressKey(WXK_DELETE));
    ASSERT_EQ(commands.Count(), 2u);
    EXPECT_EQ(commands.At(1).GetId(), kRemove);

    moveEnabled = false;
    ASSERT_TRUE(qvtest::PressKey(WXK_DOWN, wxMOD_CONTROL));
    EXPECT_EQ(commands.Count(), 2u);
    EXPECT_EQ(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 1);

    // A plain arrow is no accelerator: the list moves its selection as usual; the space bar
    // ticks through the list's own handler.
    ASSERT_TRUE(qvtest::PressKey(WXK_DOWN));
    EXPECT_TRUE(m_list->GetItemState(2, wxLIST_STATE_SELECTED));
    ASSERT_TRUE(qvtest::PressKey(WXK_SPACE));
    EXPECT_FALSE(m_list->IsChecked(2));
    EXPECT_EQ(commands.Count(), 2u);
}

TEST_F(ListCtrlTest, TheFirstColumnCannotBeResized)
{
    AddRows(2);
    wxWindow* header = Header();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(RedrawNow(m_list));

    ASSERT_TRUE(qvtest::Drag(header, wxPoint(20, 8), wxPoint(70, 8)));
    EXPECT_EQ(m_list->GetColumnWidth(0), 20);
    EXPECT_FALSE(m_list->m_colDragging);

    // Another divider can be dragged.
    const int size = m_list->GetColumnWidth(2);
    ASSERT_TRUE(qvtest::Drag(header, wxPoint(Edge(2), 8), wxPoint(Edge(2) + 30, 8)));
    EXPECT_EQ(m_list->GetColumnWidth(2), size + 30);
    EXPECT_FALSE(m_list->m_colDragging);
}

// A click on a divider, anywhere the header starts a resize, leaves the column as it was; a
// drag changes it by exactly the distance dragged.
TEST_F(ListCtrlTest, AClickOnADividerLeavesItsColumnAlone)
{
    AddRows(2);
    wxWindow* header = Header();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(RedrawNow(m_list));
    // Each click on another divider, so no two make a double-click.
    const struct
    {
        int column;
        int offset;
    } clicks[] = {{2, -2}, {3, -1}, {4, 0}, {5, 1}, {2, 2}};
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(testing::Message() << click.column << " " << click.offset);
        const int width = m_list->GetColumnWidth(click.column);
        ASSERT_TRUE(qvtest::Click(header, wxPoint(Edge(click.column) + click.offset, 8)));
        ProcessPending();
        EXPECT_EQ(m_list->GetColumnWidth(click.column), width);
    }
    // Away from the last click, so the press is no double-click.
    const int width = m_list->GetColumnWidth(4);
    ASSERT_TRUE(qvtest::Drag(header, wxPoint(Edge(4) - 2, 8), wxPoint(Edge(4) + 18, 8)));
    ProcessPending();
    EXPECT_EQ(m_list->GetColumnWidth(4), width + 20);
}

TEST_F(ListCtrlTest, OnlyResizableDividersShowTheResizeCursor)
{
    wxWindow* header = Header();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(RedrawNow(m_list));
    int total = 0;
    for (int column = 0; column < m_list->GetColumnCount(); ++column)
        total += m_list->GetColumnWidth(column);
    struct Spot
    {
        int x;
        bool resize;
    } spots[] = {{20, false},     {21, false},           {Edge(1) - 30, false}, {Edge(1), true},
                 {Edge(2), true}, {Edge(2) + 30, false}, {18, false},           {total, false}};
    for (const Spot& spot : spots)
    {
        ASSERT_TRUE(qvtest::MoveMouseTo(header, wxPoint(spot.x, 8)));
        const wxCursor cursor = header->GetCursor();
        EXPECT_EQ(cursor.IsOk() && !cursor.IsSameAs(*wxSTANDARD_CURSOR), spot.resize)
            << "x = " << spot.x;
    }
}

TEST_F(ListCtrlTest, DoubleClicksOnTheHeader)
{
    wxWindow* header = Header();
    ASSERT_NE(header, nullptr);
    m_list->m_autoFit = true;
    ASSERT_TRUE(RedrawNow(m_list));
    const int fitted = m_list->GetClientSize().x - OtherColumnsWidth();
    m_list->SetColumnWidth(1, 50);
    const int size = m_list->GetColumnWidth(2);

    // On an empty list nothing happens, on any divider.
    ASSERT_TRUE(qvtest::DoubleClick(header, wxPoint(50 + 20, 8)));
    ASSERT_TRUE(qvtest::DoubleClick(header, wxPoint(50 + 20 + size, 8)));
    qvtest::ProcessPending();
    EXPECT_EQ(m_list->GetColumnWidth(1), 50);
    EXPECT_EQ(m_list->GetColumnWidth(2), size);

    AddRows(2);
    m_list->SetItem(0, exListCtrl::kSizeColumn, "a size text far wider than its column");
    // The source column's divider fits it to the client width.
    ASSERT_TRUE(qvtest::DoubleClick(header, wxPoint(50 + 20, 8)));
    EXPECT_EQ(m_list->GetColumnWidth(1), fitted);

    // Another divider sizes its column to the contents.
    wxClientDC dc(m_list);
    const int textWidth = dc.GetTextExtent("a size text far wider than its column").x;
    const int edge = 20 + fitted + size;
    ASSERT_TRUE(qvtest::DoubleClick(header, wxPoint(edge, 8)));
    EXPECT_GE(m_list->GetColumnWidth(2), textWidth);
}

TEST_F(ListCtrlTest, TheSourceColumnFollowsTheClientWidthAndNeverGoesNegative)
{
    m_list->m_autoFit = true;
    m_list->SetSize(700, kListHeight);
    ASSERT_TRUE(YieldUntil([&] { return m_list->GetSize().x == 700; }));
    ASSERT_TRUE(YieldUntil(
        [&]
        { return m_list->GetColumnWidth(1) == m_list->GetClientSize().x - OtherColumnsWidth(); }));

    // Narrower than the tick, the status and a few characters of a name.
    m_list->SetSize(100, kListHeight);
    ASSERT_TRUE(YieldUntil([&] { return m_list->GetSize().x == 100; }));
    qvtest::ProcessPending();
    // At least the few characters, and what makes the total whole scroll steps.
    const int narrow = m_list->GetColumnWidth(1);
    EXPECT_GE(narrow, 4 * m_list->GetCharWidth());
    EXPECT_EQ((OtherColumnsWidth() + narrow) % ListColumns::kScrollStep, 0);
    // While the list panel deletes rows, nothing is fitted.
    m_list->m_colDragging = true;
    m_list->SetSize(750, kListHeight);
    ASSERT_TRUE(YieldUntil([&] { return m_list->GetSize().x == 750; }));
    EXPECT_EQ(m_list->GetColumnWidth(1), narrow);
}

TEST_F(ListCtrlTest, ARightClickPopsUpTheListMenuOnce)
{
    AddRows(2);
    wxMenu menu;
    menu.Append(wxID_ADD, "Add");
    m_list->m_popupMenu = &menu;
    ASSERT_TRUE(RedrawNow(m_list));
    // The menu runs its own loop until it closes: once it shows, Escape closes it.
    int opened = 0;
    menu.Bind(wxEVT_MENU_OPEN,
              [&](wxMenuEvent& event)
              {
                  ++opened;
                  wxUIActionSimulator().Char(WXK_ESCAPE);
                  event.Skip();
              });
    auto rightClick = [&](long row)
    {
        wxRect rect;
        ASSERT_TRUE(m_list->GetItemRect(row, rect));
        ASSERT_TRUE(qvtest::MoveMouseTo(m_list, wxPoint(200, rect.y + rect.height / 2)));
        // The menu takes the pointer as it opens, so the release never reaches the list.
        ASSERT_TRUE(wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT));
    };

    // Without a current row, wx's generic list asks for the menu itself and the toolkit asks
    // again for the same click.
    rightClick(1);
    ASSERT_TRUE(YieldUntil([&] { return opened >= 1; }));
    ASSERT_TRUE(qvtest::MoveMouseTo(m_panel, wxPoint(620, 460)));
    EXPECT_EQ(opened, 1);

    rightClick(0);
    ASSERT_TRUE(YieldUntil([&] { return opened >= 2; }));
    ASSERT_TRUE(qvtest::MoveMouseTo(m_panel, wxPoint(620, 460)));
    EXPECT_EQ(opened, 2);
}

TEST_F(ListCtrlTest, SearchesUpwardsForSelectedRows)
{
    AddRows(6);
    m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_list->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(m_list->GetNextItem(5, wxLIST_NEXT_ABOVE, wxLIST_STATE_SELECTED), 4);
    EXPECT_EQ(m_list->GetNextItem(4, wxLIST_NEXT_ABOVE, wxLIST_STATE_SELECTED), 1);
    EXPECT_EQ(m_list->GetNextItem(1, wxLIST_NEXT_ABOVE, wxLIST_STATE_SELECTED), -1);
    EXPECT_EQ(m_list->GetNextItem(3, wxLIST_NEXT_ABOVE), 2);
    EXPECT_EQ(m_list->GetNextItem(60, wxLIST_NEXT_ABOVE), 5);
    EXPECT_EQ(m_list->GetNextItem(-1, wxLIST_NEXT_ABOVE), -1);
    EXPECT_EQ(m_list->GetNextItem(1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 4);
    EXPECT_EQ(m_list->GetNextItem(-1, wxLIST_NEXT_BELOW, wxLIST_STATE_SELECTED), 1);
}

TEST_F(ListCtrlTest, DeletingASelectedRowReportsItsDeselection)
{
    AddRows(3);
    m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EventRecorder deselected(m_list, wxEVT_LIST_ITEM_DESELECTED);
    ASSERT_TRUE(m_list->DeleteItem(0));
    EXPECT_EQ(deselected.Count(), 0u);
    ASSERT_TRUE(m_list->DeleteItem(0));
    ASSERT_EQ(deselected.Count(), 1u);
    EXPECT_EQ(static_cast<const wxListEvent&>(deselected.Last()).GetIndex(), 0);
    EXPECT_EQ(m_list->GetItemCount(), 1);
    EXPECT_FALSE(m_list->DeleteItem(4));
}

TEST_F(ListCtrlTest, EachListHasItsOwnHeaderHook)
{
    exListCtrl* second = MakeList(wxPoint(0, 320));
    wxWindow* firstHeader = Header();
    ASSERT_NE(firstHeader, nullptr);
    // Each header has a handler pushed on it.
    EXPECT_NE(firstHeader->GetEventHandler(), firstHeader);
    wxWindow* secondHeader = nullptr;
    for (wxWindow* child : second->GetChildren())
        if (child != second->GetTargetWindow())
            secondHeader = child;
    ASSERT_NE(secondHeader, nullptr);
    EXPECT_NE(secondHeader->GetEventHandler(), secondHeader);

    // The list built first keeps its rules after the second one goes.
    second->Destroy();
    ASSERT_TRUE(RedrawNow(m_list));
    ASSERT_TRUE(qvtest::MoveMouseTo(firstHeader, wxPoint(Edge(2), 8)));
    EXPECT_FALSE(firstHeader->GetCursor().IsSameAs(*wxSTANDARD_CURSOR));
    ASSERT_TRUE(qvtest::MoveMouseTo(firstHeader, wxPoint(20, 8)));
    EXPECT_TRUE(firstHeader->GetCursor().IsSameAs(*wxSTANDARD_CURSOR));
    ASSERT_TRUE(qvtest::Drag(firstHeader, wxPoint(20, 8), wxPoint(60, 8)));
    EXPECT_EQ(m_list->GetColumnWidth(0), 20);
}
} // namespace
