// The termination watcher: one per process, since the signal handler writes into one pipe; a
// second one is refused while the first lives, and a later one works once the first is gone.
#include "mainwindow/shared/TerminationSignals.h"
#include "tests/support/WxTest.h"

#include <csignal>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
TEST(TerminationSignalsTest, OneWatcherPerProcessAndALaterOneStillHearsItsSignal)
{
    std::vector<int> heard;
    auto first = std::make_unique<CTerminationSignals>(std::initializer_list<int>{SIGUSR2},
                                                       [&](int signal) { heard.push_back(signal); });
    ASSERT_TRUE(first->Watching());
    EXPECT_THROW(CTerminationSignals({SIGUSR2}, [&](int signal) { heard.push_back(-signal); }),
                 std::logic_error);

    // The refused watcher must not have taken the first one's pipe away.
    raise(SIGUSR2);
    EXPECT_TRUE(qvtest::YieldUntil([&] { return heard == std::vector<int>{SIGUSR2}; }));

    first.reset();
    CTerminationSignals later({SIGUSR2}, [&](int signal) { heard.push_back(10 * signal); });
    ASSERT_TRUE(later.Watching());
    raise(SIGUSR2);
    EXPECT_TRUE(qvtest::YieldUntil(
        [&] { return heard == std::vector<int>{SIGUSR2, 10 * SIGUSR2}; }));
}
} // namespace
