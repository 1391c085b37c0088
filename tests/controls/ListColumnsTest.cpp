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

// The column keeps a useful width in a narrow list; the others then reach beyond it and the
// list scrolls sideways.
TEST(ListColumnsTest, TheFittedWidthKeepsItsMinimum)
{
    struct Case
    {
        int client;
        int minimum;
        int width;
        bool fit;
    };
    // Beyond the client area the total is made whole scroll steps of 15 pixels: 366 + 144 is
    // 510 already, 366 + 150 becomes 525.
    for (const Case& c :
         {Case{600, 144, 234, true}, Case{510, 144, 144, true}, Case{509, 144, 144, false},
          Case{366, 144, 144, false}, Case{0, 144, 144, false}, Case{-10, 0, 0, false},
          Case{516, 150, 150, true}, Case{515, 150, 159, false}, Case{300, 151, 159, false}})
    {
        SCOPED_TRACE(c.client);
        const int width = ListColumns::FittedWidth(c.client, kWidths, 1, c.minimum);
        EXPECT_EQ(width, c.width);
        std::vector<int> fitted = kWidths;
        fitted[1] = width;
        EXPECT_EQ(ListColumns::ColumnsFit(c.client, fitted), c.fit);
    }
}

// Columns 0 and 5 keep their widths, 2 to 4 yield in proportion (60:80:60 of 200), column 1
// takes the rest but keeps 100 while the yielding columns can give, and never less than 30.
TEST(ListColumnsTest, YieldingColumnsGiveWaySoTheSourceKeepsItsMinimum)
{
    const std::vector<int> wanted = {20, 0, 60, 80, 60, 40};
    const std::vector<int> yielding = {2, 3, 4};
    struct Case
    {
        const char* name;
        int client;
        std::vector<int> widths;
    };
    for (const Case& c : {
             Case{"room to spare", 500, {20, 240, 60, 80, 60, 40}},
             Case{"just enough", 360, {20, 100, 60, 80, 60, 40}},
             // 100 of the 200 kept: 30, 40, 30.
             Case{"half the room", 260, {20, 100, 30, 40, 30, 40}},
             // 1 of 200 kept: the shares round on running totals and add up to it.
             Case{"one pixel", 161, {20, 100, 0, 0, 1, 40}},
             Case{"source at its minimum alone", 160, {20, 100, 0, 0, 0, 40}},
             Case{"source below its minimum", 120, {20, 60, 0, 0, 0, 40}},
             Case{"source at its floor", 40, {20, 30, 0, 0, 0, 40}},
             Case{"nothing", 0, {20, 30, 0, 0, 0, 40}},
         })
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListColumns::FitColumns(c.client, wanted, 1, 100, 30, yielding), c.widths);
    }
    // Without yielding columns the source alone narrows.
    EXPECT_EQ(ListColumns::FitColumns(300, wanted, 1, 100, 30, {}),
              (std::vector<int>{20, 40, 60, 80, 60, 40}));
    // A source column the list does not have leaves the wanted widths.
    EXPECT_EQ(ListColumns::FitColumns(300, wanted, 9, 100, 30, yielding), wanted);
}
} // namespace
