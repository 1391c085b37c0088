// Both editions' windows at the sizes they meet: a client area too small to lay anything out
// in (wxGTK hands a frame one as it first maps) leaves the panes as they were, with no toolkit
// critical.

#include "mainwindow/FrameSizeGuard.h"
#include "tests/mainwindow/EditionFixture.h"

namespace
{
using namespace qvtest;

template <typename Edition> class WindowSizesTest : public EditionTest<Edition>
{
};
TYPED_TEST_SUITE(WindowSizesTest, Editions, EditionNames);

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
