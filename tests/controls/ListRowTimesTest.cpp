// The status, time-used and time-left texts of the row being converted, through the edge
// cases of the converter's progress values and of long or undefined estimates.

#include "controls/ListRowTimes.h"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace
{
// Elapsed times are in millionths of a second, so 999'999 still shows as 00:00:00.
constexpr int64_t kSecond = 1'000'000;

// An empty result from SetProgress or TimeLeftText means the shown text stays as it is; mapping it
// to a marker lets every expectation be a plain string compare.
std::string Text(const std::optional<wxString>& text)
{
    return text ? text->utf8_string() : std::string("(unchanged)");
}

// One case is one SetProgress call after a Start, followed by one TimeLeftText call at the given
// elapsed time.
struct ProgressCase
{
    const char* name;
    double progress;
    int64_t elapsed; // at the tick after the progress
    const char* status;
    const char* timeLeft;
};

class ListRowTimesProgressTest : public testing::TestWithParam<ProgressCase>
{
};

// Each case uses a fresh object, and Start puts the progress at 0. A case whose progress is also 0
// therefore changes nothing.
TEST_P(ListRowTimesProgressTest, StatusAndNextTimeLeft)
{
    const ProgressCase& c = GetParam();
    ListRowTimes times;
    times.Start();
    EXPECT_EQ(Text(times.SetProgress(c.progress)), c.status);
    EXPECT_EQ(Text(times.TimeLeftText(c.elapsed)), c.timeLeft);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The estimate scales the elapsed time up to 100 per cent and drops any fraction of a second. For
// example, 25% at 10 s gives 40 s in all, so 30 s are left. 50.004% at 60 s gives 119.99 s in all,
// so 59.99 s are left, shown as 59. At 1%, 3600 s gives 356400 s left, exactly 99 hours. At 1%,
// 4000 s gives 396000 s left, which is past the cap. Values above 100, including infinity, show as
// 100.00% with nothing left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListRowTimesProgressTest,
    testing::Values(ProgressCase{"quarter", 25.0, 10 * kSecond, "25.00%", "00:00:30"},
                    ProgressCase{"half_with_fraction", 50.004, 60 * kSecond, "50.00%", "00:00:59"},
                    ProgressCase{"above_whole", 123.4, 10 * kSecond, "100.00%", "00:00:00"},
                    ProgressCase{"whole", 100.0, 10 * kSecond, "100.00%", "00:00:00"},
                    ProgressCase{"infinite", kInf, 10 * kSecond, "100.00%", "00:00:00"},
                    ProgressCase{"unknown", -1.0, 10 * kSecond, "N/A", "N/A"},
                    ProgressCase{"ignored", -999.0, 10 * kSecond, "(unchanged)", "(unchanged)"},
                    ProgressCase{"engine_idle", -9999.0, 10 * kSecond, "(unchanged)",
                                 "(unchanged)"},
                    ProgressCase{"not_a_number", kNaN, 10 * kSecond, "(unchanged)", "(unchanged)"},
                    // 0 is what a start sets, so nothing changes and nothing is estimated.
                    ProgressCase{"zero_at_start", 0.0, 10 * kSecond, "(unchanged)", "(unchanged)"},
                    // A hundred hours for one per cent: far beyond what the column shows.
                    ProgressCase{"estimate_beyond_cap", 1.0, 4000 * kSecond, "1.00%", "99:99:99"},
                    ProgressCase{"estimate_below_cap", 1.0, 3600 * kSecond, "1.00%", "99:00:00"},
                    ProgressCase{"tiny_progress", 1e-300, 10 * kSecond, "0.00%", "99:99:99"}),
    [](const testing::TestParamInfo<ProgressCase>& instance) { return instance.param.name; });

// The first estimate is 10% at 5 s, which gives 50 s in all and 45 s left. Going back to 0 counts
// as a change, so a status is returned.
TEST(ListRowTimesTest, AProgressBackToZeroGivesTheCapInsteadOfAnUndefinedNumber)
{
    ListRowTimes times;
    times.Start();
    times.SetProgress(10.0);
    EXPECT_EQ(Text(times.TimeLeftText(5 * kSecond)), "00:00:45");
    EXPECT_EQ(Text(times.SetProgress(0.0)), "0.00%");
    // elapsed / 0 is infinite; at no elapsed time at all it is 0 / 0.
    EXPECT_EQ(Text(times.TimeLeftText(6 * kSecond)), "99:99:99");
    // This resets the stored progress to a non-zero value, so that the next 0 is again a change
    // and the 0 / 0 case can be reached.
    times.SetProgress(5.0);
    times.TimeLeftText(6 * kSecond);
    times.SetProgress(0.0);
    EXPECT_EQ(Text(times.TimeLeftText(0)), "99:99:99");
}

// At 40% after 40 s the total is 100 s, so 60 s are left. Once the same value repeats, no new
// estimate is made, whatever elapsed time is passed in.
TEST(ListRowTimesTest, AnUnchangedProgressKeepsTheEstimateHoweverLongItTakes)
{
    ListRowTimes times;
    times.Start();
    times.SetProgress(40.0);
    EXPECT_EQ(Text(times.TimeLeftText(40 * kSecond)), "00:01:00");
    EXPECT_EQ(Text(times.SetProgress(40.0)), "(unchanged)");
    EXPECT_EQ(Text(times.TimeLeftText(4000 * kSecond)), "(unchanged)");
    EXPECT_EQ(Text(times.TimeLeftText(40000 * kSecond)), "(unchanged)");
}

// -1 shows N/A. -9999 replaces the stored progress yet returns no text and blocks the time-left
// text.
TEST(ListRowTimesTest, TheEngineIdleValueIsStoredAndHidesNothing)
{
    ListRowTimes times;
    times.Start();
    times.SetProgress(-1.0);
    EXPECT_EQ(Text(times.TimeLeftText(kSecond)), "N/A");
    EXPECT_EQ(Text(times.SetProgress(-9999.0)), "(unchanged)");
    EXPECT_EQ(times.Progress(), -9999.0);
    EXPECT_EQ(Text(times.TimeLeftText(kSecond)), "(unchanged)");
    // -999 is not even stored.
    EXPECT_EQ(Text(times.SetProgress(-999.0)), "(unchanged)");
    EXPECT_EQ(times.Progress(), -9999.0);
}

// Before Start, and again after Finish, both values read -1. Start sets both to 0. A progress of
// 30 with an estimate already taken does not survive Finish.
TEST(ListRowTimesTest, StartAndFinishResetTheProgress)
{
    ListRowTimes times;
    EXPECT_EQ(times.Progress(), -1.0);
    EXPECT_EQ(times.EstimateProgress(), -1.0);
    times.Start();
    EXPECT_EQ(times.Progress(), 0.0);
    EXPECT_EQ(times.EstimateProgress(), 0.0);
    times.SetProgress(30.0);
    times.TimeLeftText(kSecond);
    times.Finish();
    EXPECT_EQ(times.Progress(), -1.0);
    EXPECT_EQ(times.EstimateProgress(), -1.0);
}

// One elapsed time with the exact text TimeUsedText must give for it.
struct UsedCase
{
    int64_t elapsed;
    const char* text;
};

class ListRowTimeUsedTest : public testing::TestWithParam<UsedCase>
{
};

// TimeUsedText is called on the class, with no object. Negative times show as zero. Times from
// 362439 s upwards, up to the int64 maximum, show the cap, while one tick less still shows
// 100:40:38.
TEST_P(ListRowTimeUsedTest, ShowsHoursMinutesSecondsUpToTheCap)
{
    EXPECT_EQ(ListRowTimes::TimeUsedText(GetParam().elapsed).utf8_string(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, ListRowTimeUsedTest,
                         testing::Values(UsedCase{0, "00:00:00"}, UsedCase{999'999, "00:00:00"},
                                         UsedCase{61 * kSecond, "00:01:01"},
                                         UsedCase{3723 * kSecond, "01:02:03"},
                                         UsedCase{362'438 * kSecond + 999'999, "100:40:38"},
                                         // 100 hours, 40 minutes and 39 seconds
                                         UsedCase{362'439 * kSecond, "99:99:99"},
                                         UsedCase{std::numeric_limits<int64_t>::max(), "99:99:99"},
                                         UsedCase{-5 * kSecond, "00:00:00"}));
} // namespace
