// The list panel posts row starts and finishes from the converter's notifying thread; the
// list handles them on the GUI thread, in the order they were posted.

#include "controls/exListCtrl.h"
#include "tests/support/WxTest.h"

#include <thread>

#include <wx/panel.h>

namespace
{
class ListThreadTest : public qvtest::WxWindowTest
{
};

TEST_F(ListThreadTest, RowsStartedAndFinishedFromAnotherThreadAreShownInOrder)
{
    auto* panel = new wxPanel(FrameWindow(), wxID_ANY);
    auto* list = new exListCtrl(panel, "list");
    list->SetSize(0, 0, 600, 300);
    constexpr int kRows = 20;
    for (int row = 0; row < kRows; ++row)
        list->InsertItem(row, wxString(), exListCtrl::kChecked);

    // Every row but the last is done; the last fails and so ends the run.
    std::thread notifier(
        [list]
        {
            for (int row = 0; row < kRows; ++row)
            {
                exListCtrl::QueueRowStarted(list, row);
                exListCtrl::QueueRowFinished(list, row + 1 < kRows ? exListCtrl::kRowDone
                                                                   : exListCtrl::kRowFailed);
            }
        });
    notifier.join();

    ASSERT_TRUE(qvtest::YieldUntil(
        [&] { return list->GetItemText(kRows - 1, exListCtrl::kStatusColumn) == "Failed"; }));
    qvtest::ProcessPending();
    for (int row = 0; row + 1 < kRows; ++row)
    {
        EXPECT_EQ(list->GetItemText(row, exListCtrl::kStatusColumn), "Over") << row;
        EXPECT_FALSE(list->IsChecked(row)) << row;
    }
    EXPECT_EQ(list->m_curRow, -1);
    EXPECT_FALSE(list->IsTicking());
}
} // namespace
