// The wxWidgets dispatcher under the programs' own event loop (GTK), under the dispatcher
// contract: the GUI loop, its nested loops and its exceptions.
#include "tests/dispatch/DispatcherContract.h"
#include "tests/dispatch/WxLoopDriver.h"
#include "tests/support/WxTest.h"

#include <wx/evtloop.h>

namespace
{
using GuiLoopDriver = WxLoopDriver<wxEventLoop, 4, 250>;
INSTANTIATE_TYPED_TEST_SUITE_P(GtkLoop, DispatcherContractTest, GuiLoopDriver);
} // namespace
