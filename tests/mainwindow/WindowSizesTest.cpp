// Both editions' windows at the sizes they meet: at 800 by 600 and at their own size the list
// shows its file names and states whole without scrolling sideways (at its own size every
// column at its full width), and a client area
// too small to lay anything out in (wxGTK hands a frame one as it first maps) leaves the panes
// as they were, with no toolkit critical.

#include "controls/ListColumns.h"
#include "controls/exListCtrl.h"
#include "mainwindow/shared/FrameSizeGuard.h"
#include "tests/mainwindow/EditionFixture.h"

#include <string>

namespace
{
using namespace qvtest;

template <typename Edition> class WindowSizesTest : public EditionTest<Edition>
{
};
TYPED_TEST_SUITE(WindowSizesTest, Editions, EditionNames);

TYPED_TEST(WindowSizesTest, TheListShowsNamesAndStatesWholeAtEverySize)
{
    struct Size
    {
        const char* name;
        int width; // 0: the window's own size
        int height;
    };
    for (const Size& size : {Size{"800x600", 800, 600}, Size{"own", 0, 0}})
    {
        SCOPED_TRACE(size.name);
        CConfig::Instance()->SetValue("width", wxString::Format("%d", size.width));
        CConfig::Instance()->SetValue("height", wxString::Format("%d", size.height));
        this->OpenWindow();
        if (size.width > 0)
        {
            ASSERT_EQ(this->m_window->GetSize(), wxSize(size.width, size.height));
        }
        for (const char* clip : {"a.mp4", "b.mkv", "c.avi"})
            ASSERT_EQ(this->m_list->AddFile(Wx(FrameEnvironment::Clip(clip))), 0);
        exListCtrl* list = this->m_list->m_list;
        list->SetItem(1, exListCtrl::kStatusColumn, "Cancelled");
        // The rows are drawn once the list has laid them out, after its own idle time.
        ASSERT_TRUE(YieldUntil(
            [&]
            {
                wxRect row;
                return list->GetItemRect(2, row) && row.height > 0;
            }));
        ASSERT_TRUE(RedrawNow(list->GetTargetWindow()));
        ASSERT_TRUE(RedrawNow(this->m_window));

        const auto widths = [list]
        {
            std::vector<int> all;
            for (int column = 0; column < list->GetColumnCount(); ++column)
                all.push_back(list->GetColumnWidth(column));
            return all;
        };
        // Every column is in view, up to the status, with no sideways scrolling, "Source
        // File" a file name's worth wide; at the window's own size no column gives up width.
        const auto expectInView = [&]
        {
            EXPECT_GE(list->GetColumnWidth(exListCtrl::kSourceColumn), list->MinSourceWidth());
            EXPECT_GE(list->GetColumnWidth(exListCtrl::kStatusColumn),
                      list->GetTextExtent("Cancelled").x + 8);
            EXPECT_TRUE(ListColumns::ColumnsFit(list->GetClientSize().x, widths()))
                << testing::PrintToString(widths()) << " in " << list->GetClientSize().x;
            EXPECT_FALSE(list->IsScrollbarShown(wxHORIZONTAL));
        };
        expectInView();
        if (size.width == 0)
        {
            for (int column = exListCtrl::kSizeColumn; column < list->GetColumnCount(); ++column)
                EXPECT_GE(widths()[column], list->DefaultWidth(column))
                    << column << " of " << testing::PrintToString(widths()) << " in "
                    << list->GetClientSize().x;
        }
        // A range chosen in the decoder settings widens "File Duration" as far as the list has
        // room, and the list still keeps the name and the status in view.
        list->ShowTextWhole(0, exListCtrl::kDurationColumn, "00:00:09<=>00:01:15");
        expectInView();
        KeepScreenshot(this->m_window, std::string(TypeParam::kName) + "-" + size.name);

        this->m_window->Close(true);
        wxWeakRef<wxWindow> window = this->m_window;
        ASSERT_TRUE(YieldUntil([&] { return !window; }));
        this->m_window = nullptr;
    }
}

TYPED_TEST(WindowSizesTest, ASizeTooSmallToLayOutLeavesThePanesAlone)
{
    this->OpenWindow();
    wxFrame* window = this->m_window;
    const wxSize normal = window->GetSize();
    const wxSize list = this->m_list->GetSize();

    // GTK keeps the menu bar, tool bar and status bar: the client area is what goes.
    window->SetSize(wxSize(1, 1));
    ASSERT_TRUE(
        YieldUntil([&] { return CFrameSizeGuard::IsTooSmallToLayOut(window->GetClientSize()); }))
        << "the client area stayed " << testing::PrintToString(window->GetClientSize());
    ProcessPending();
    EXPECT_EQ(this->m_list->GetSize(), list);

    window->SetSize(normal);
    EXPECT_TRUE(YieldUntil([&] { return this->m_list->GetSize() == list; }));
}
} // namespace
