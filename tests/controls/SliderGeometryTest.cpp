// The bitmap slider's arithmetic: thumb positions, values from mouse positions and values set
// by the program, including client areas no wider than the thumb.

#include "controls/SliderGeometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{
using SliderGeometry::ProgramValue;
using SliderGeometry::ThumbX;
using SliderGeometry::ValueFromPos;

struct PosCase
{
    int x;
    int clientWidth;
    int thumbWidth;
    bool hasThumb;
    std::optional<double> value;
};

class SliderValueFromPosTest : public testing::TestWithParam<PosCase>
{
};

TEST_P(SliderValueFromPosTest, MapsTheMouseToTheRange)
{
    const PosCase& c = GetParam();
    const auto value = ValueFromPos(c.x, c.clientWidth, c.thumbWidth, c.hasThumb);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << "x = " << c.x;
    if (value)
    {
        EXPECT_DOUBLE_EQ(*value, *c.value) << "x = " << c.x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderValueFromPosTest,
    testing::Values(
        // 210 pixels, a 10-pixel thumb: 200 pixels of travel, the centre follows the mouse
        PosCase{4, 210, 10, true, 0.0}, PosCase{5, 210, 10, true, 0.0},
        PosCase{6, 210, 10, true, 0.5}, PosCase{105, 210, 10, true, 50.0},
        PosCase{106, 210, 10, true, 50.5}, PosCase{205, 210, 10, true, 100.0},
        PosCase{206, 210, 10, true, 100.0}, PosCase{-50, 210, 10, true, 0.0},
        PosCase{5000, 210, 10, true, 100.0},
        // an odd thumb: the last pixel before the right half would give more than 100
        PosCase{95, 100, 11, true, 100.0},
        // no room to travel: only the two halves mean something
        PosCase{4, 10, 10, true, 0.0}, PosCase{5, 10, 10, true, std::nullopt},
        PosCase{6, 10, 10, true, 100.0}, PosCase{3, 6, 10, true, 0.0}, PosCase{0, 6, 10, true, 0.0},
        PosCase{7, 6, 10, true, 100.0},
        // an empty client area means nothing
        PosCase{0, 0, 10, true, std::nullopt}, PosCase{0, 0, 0, false, std::nullopt},
        PosCase{3, -4, 0, false, std::nullopt},
        // without a thumb: the plain proportion, whole numbers, within the range
        PosCase{50, 200, 0, false, 25.0}, PosCase{51, 200, 0, false, 25.0},
        PosCase{200, 200, 0, false, 100.0}, PosCase{-30, 200, 0, false, 0.0},
        PosCase{900, 200, 0, false, 100.0}));

TEST(SliderGeometryTest, TheThumbStaysInsideTheClientArea)
{
    EXPECT_EQ(ThumbX(0, 210, 10, true), 0);
    EXPECT_EQ(ThumbX(50, 210, 10, true), 100);
    EXPECT_EQ(ThumbX(50.9, 210, 10, true), 101);
    EXPECT_EQ(ThumbX(100, 210, 10, true), 200);
    EXPECT_EQ(ThumbX(150, 210, 10, true), 200);
    EXPECT_EQ(ThumbX(-20, 210, 10, true), 0);
    EXPECT_EQ(ThumbX(50, 10, 10, true), 0);
    EXPECT_EQ(ThumbX(50, 4, 10, true), 0);
    EXPECT_EQ(ThumbX(50, 0, 10, true), 0);
    EXPECT_EQ(ThumbX(std::numeric_limits<double>::quiet_NaN(), 210, 10, true), 0);
    EXPECT_EQ(ThumbX(std::numeric_limits<double>::infinity(), 210, 10, true), 200);
    EXPECT_EQ(ThumbX(25, 200, 0, false), 50);
}

TEST(SliderGeometryTest, TruncationSaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(SliderGeometry::TruncateToInt(57.9), 57);
    EXPECT_EQ(SliderGeometry::TruncateToInt(-57.9), -57);
    EXPECT_EQ(SliderGeometry::TruncateToInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(SliderGeometry::TruncateToInt(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(SliderGeometry::TruncateToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SliderGeometryTest, TheProgramSetsWholeValuesWithinTheRange)
{
    EXPECT_EQ(ProgramValue(57.9), 57.0);
    EXPECT_EQ(ProgramValue(0.0), 0.0);
    EXPECT_EQ(ProgramValue(150.0), 100.0);
    EXPECT_EQ(ProgramValue(std::numeric_limits<double>::infinity()), 100.0);
    EXPECT_FALSE(ProgramValue(-1.0));
    EXPECT_FALSE(ProgramValue(-0.5));
    EXPECT_FALSE(ProgramValue(std::numeric_limits<double>::quiet_NaN()));
}
} // namespace
