// The frame sizes a profile's size preset stands for, without a grid: every preset the shipped
// profiles offer gives the size its caption names, since users' profiles store the numbers.
#include "profiles/core/FrameSizePresets.h"
#include "profiles/core/ProfileDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace
{
TEST(FrameSizePresets, EveryShippedPresetGivesTheSizeItsCaptionNames)
{
    int checked = 0;
    // Each item of every V_FrameSize_Preset row in the shipped profiles is checked: a caption with
    // a size such as "1280x720" must give 1280 by 720, not editable; "Custom" must be the custom
    // number and editable; anything else must be "Original size", 0 by 0.
    for (const std::string& path : qvtest::ProfileFilesUnder(QV_SHIPPED_PLUGINS))
    {
        ProfileDocument document;
        ASSERT_EQ(ReadProfileDocument(wxString::FromUTF8(path), document), 0) << path;
        for (const ProfileRow& row : document.rows)
        {
            if (row.id != "V_FrameSize_Preset")
                continue;
            for (const ProfileItem& item : row.items)
            {
                const std::string caption = item.caption.utf8_string();
                SCOPED_TRACE(path + ": " + caption);
                const FrameSizePreset found = FindFrameSizePreset(int32_t(item.number));
                // The preset echoing the number shows the number is in the table.
                EXPECT_EQ(found.preset, item.number);
                std::smatch size;
                // regex_search finds the first size anywhere in the caption, so "HD 1280x720
                // (16:9)" gives 1280 and 720.
                if (std::regex_search(caption, size, std::regex(R"((\d+)x(\d+))")))
                {
                    EXPECT_EQ(found.width, std::stoi(size[1]));
                    EXPECT_EQ(found.height, std::stoi(size[2]));
                    EXPECT_EQ(found.editable, 0);
                }
                else if (caption == "Custom")
                {
                    EXPECT_EQ(item.number, kCustomFrameSizePreset);
                    EXPECT_EQ(found.editable, 1);
                }
                else
                {
                    // The source's own size: nothing to fill in, nothing to type.
                    EXPECT_EQ(caption, "Original size");
                    EXPECT_EQ(found.width, 0);
                    EXPECT_EQ(found.height, 0);
                    EXPECT_EQ(found.editable, 0);
                }
                ++checked;
            }
        }
    }
    // Without this, a run that finds no profiles would pass having checked nothing.
    EXPECT_GT(checked, 0);
}

TEST(FrameSizePresets, ANumberOutsideTheTableGivesNoSize)
{
    // Outside the table the size is -1 by -1, unlike Original size's 0 by 0, so the two can be
    // told apart.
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
