// The wxWidgets dispatcher over a real event loop of wxBase on the test's thread, under the
// dispatcher contract, and a dispatcher destroyed while the loop still holds its event.
#include "engine/GuiDispatcher.h"
#include "tests/dispatch/DispatcherContract.h"
#include "tests/dispatch/WxLoopDriver.h"
#include "tests/support/TestSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>

namespace
{
using ConsoleLoopDriver = WxLoopDriver<wxConsoleEventLoop, 5, 300>;
INSTANTIATE_TYPED_TEST_SUITE_P(WxConsoleLoop, DispatcherContractTest, ConsoleLoopDriver);

// The application removes and destroys its dispatcher after its loop: the event wxWidgets
// still holds for it goes with it, so nothing runs on the destroyed object (ASan watches).
TEST(WxDispatcherTest, DestroyedDispatcherLeavesNothingForTheLoop)
{
    ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    ConsoleLoopDriver driver;
    IGuiDispatcher* previous = SetGuiDispatcher(&driver.Dispatcher());
    bool ran = false;
    PostToGui([&ran] { ran = true; });
    EXPECT_EQ(SetGuiDispatcher(nullptr), &driver.Dispatcher());
    driver.DestroyDispatcher();
    EXPECT_FALSE(PostToGui([&ran] { ran = true; }));

    wxAppConsole::GetInstance()->CallAfter([&driver] { driver.Exit(); });
    driver.RunLoop();
    EXPECT_FALSE(ran);
    SetGuiDispatcher(previous);
}
} // namespace
