// The frame sizes a profile's size preset stands for, without a grid.
#include "profiles/core/FrameSizePresets.h"

#include <gtest/gtest.h>
#include <iterator>

namespace
{
// Every preset: its number, whether the user types the size, and the size it stands for.
TEST(FrameSizePresets, EveryPresetGivesItsSize)
{
    const FrameSizePreset table[] = {
        {0, 0, 0, 0},        {1, 1, 0, 0},        {2, 0, 720, 480},    {3, 0, 720, 576},
        {4, 0, 352, 240},    {5, 0, 352, 288},    {6, 0, 640, 480},    {7, 0, 768, 576},
        {8, 0, 352, 240},    {9, 0, 352, 240},    {10, 0, 128, 96},    {11, 0, 176, 144},
        {12, 0, 352, 288},   {13, 0, 704, 576},   {14, 0, 160, 120},   {15, 0, 320, 240},
        {16, 0, 640, 480},   {17, 0, 800, 600},   {18, 0, 1024, 768},  {19, 0, 1600, 1200},
        {20, 0, 2048, 1536}, {21, 0, 1280, 1024}, {22, 0, 2560, 2048}, {23, 0, 5120, 4096},
        {24, 0, 852, 480},   {25, 0, 1366, 768},  {26, 0, 1600, 1024}, {27, 0, 1920, 1200},
        {28, 0, 2560, 1600}, {29, 0, 3200, 2048}, {30, 0, 3840, 2400}, {31, 0, 6400, 4096},
        {32, 0, 7680, 4800}, {33, 0, 320, 200},   {34, 0, 640, 350},   {35, 0, 852, 480},
        {36, 0, 1280, 720},  {37, 0, 1920, 1080},
    };
    static_assert(std::size(table) == 38);
    for (const FrameSizePreset& expected : table)
    {
        SCOPED_TRACE(expected.preset);
        const FrameSizePreset found = FindFrameSizePreset(expected.preset);
        EXPECT_EQ(found.preset, expected.preset);
        EXPECT_EQ(found.editable, expected.editable);
        EXPECT_EQ(found.width, expected.width);
        EXPECT_EQ(found.height, expected.height);
    }
    for (const int32_t outside : {-1, 38, 40})
    {
        SCOPED_TRACE(outside);
        const FrameSizePreset unknown = FindFrameSizePreset(outside);
        EXPECT_EQ(unknown.width, -1);
        EXPECT_EQ(unknown.height, -1);
        EXPECT_EQ(unknown.editable, 0);
    }
}
} // namespace
