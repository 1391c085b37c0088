// The header's divider arithmetic and the width that fits the "Source File" column.

#include "controls/ListColumns.h"

#include <gtest/gtest.h>

namespace
{
// The conversion list's columns as built: edges at 20, 136, 206, 286, 356, 422, 482.
const std::vector<int> kWidths = {20, 116, 70, 80, 70, 66, 60};

struct DividerCase
{
    int x;
    int nearest;
    int under;
};

class ListDividerTest : public testing::TestWithParam<DividerCase>
{
};

TEST_P(ListDividerTest, NearestAndUnderTheMouse)
{
    EXPECT_EQ(ListColumns::DividerNearest(GetParam().x, kWidths), GetParam().nearest)
        << "x = " << GetParam().x;
    EXPECT_EQ(ListColumns::DividerUnder(GetParam().x, kWidths), GetParam().under)
        << "x = " << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ListDividerTest,
    testing::Values(DividerCase{-5, -1, -1}, DividerCase{0, -1, -1}, DividerCase{10, -1, -1},
                    DividerCase{11, 0, -1}, DividerCase{18, 0, 0}, DividerCase{20, 0, 0},
                    DividerCase{22, 0, 0}, DividerCase{23, 0, -1},
                    // the middle of "Source File" (78): a tie goes to the column before
                    DividerCase{78, 0, -1}, DividerCase{79, 1, -1}, DividerCase{135, 1, 1},
                    DividerCase{137, 1, 1}, DividerCase{205, 2, 2}, DividerCase{481, 6, 6},
                    DividerCase{482, -1, 6}, DividerCase{484, -1, 6}, DividerCase{485, -1, -1},
                    DividerCase{2000, -1, -1}));

TEST(ListColumnsTest, NoColumnsHaveNoDividers)
{
    EXPECT_EQ(ListColumns::DividerNearest(5, {}), -1);
    EXPECT_EQ(ListColumns::DividerUnder(0, {}), -1);
}

TEST(ListColumnsTest, TheFittedWidthTakesTheRestAndIsNeverNegative)
{
    // 20 + 70 + 80 + 70 + 66 + 60 = 366 for the other columns.
    EXPECT_EQ(ListColumns::FittedWidth(600, kWidths, 1), 234);
    EXPECT_EQ(ListColumns::FittedWidth(367, kWidths, 1), 1);
    EXPECT_EQ(ListColumns::FittedWidth(366, kWidths, 1), 0);
    // -1 and -2 would ask the list control to size the column to its contents.
    EXPECT_EQ(ListColumns::FittedWidth(365, kWidths, 1), 0);
    EXPECT_EQ(ListColumns::FittedWidth(364, kWidths, 1), 0);
    EXPECT_EQ(ListColumns::FittedWidth(0, kWidths, 1), 0);
    EXPECT_EQ(ListColumns::FittedWidth(-10, kWidths, 1), 0);
}
} // namespace
