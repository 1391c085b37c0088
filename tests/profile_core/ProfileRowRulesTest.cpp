// The row decisions that need no grid: the view modes' levels and the rules of dependent rows.
#include "profiles/core/ProfileRowRules.h"

#include <gtest/gtest.h>

namespace
{
// View mode 1 shows levels 1 and -1; mode 2 also shows level 2. Level 0 and level 3 are shown in
// neither mode.
TEST(ProfileRowRules, AViewModeShowsTheLevelsUpToIt)
{
    struct Case
    {
        int32_t level;
        bool basic;
        bool advanced;
    } const cases[] = {
        {0, false, false}, {1, true, true}, {2, false, true}, {3, false, false}, {-1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(IsShownInViewMode(c.level, 1), c.basic);
        EXPECT_EQ(IsShownInViewMode(c.level, 2), c.advanced);
    }
}

// A rule comes only from the exact, case-sensitive key. A lower-case key, a grid name with its
// parent prefix and an empty key all give None.
TEST(ProfileRowRules, OnlyTheSwitchesThePresetAndTheAspectSetOffARule)
{
    struct Case
    {
        const char* key;
        ProfileRowRule rule;
    } const cases[] = {
        {"V_Enable", ProfileRowRule::VideoSwitch},
        {"A_Enable", ProfileRowRule::AudioSwitch},
        {"V_FrameSize_Preset", ProfileRowRule::FrameSizePreset},
        {"V_FrameSize_KeepAspect", ProfileRowRule::KeepAspect},
        {"V_FrameSize_Width", ProfileRowRule::None},
        {"v_enable", ProfileRowRule::None},
        {"FrameSize.V_FrameSize_Preset", ProfileRowRule::None},
        {"", ProfileRowRule::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(RuleOfKey(c.key), c.rule);
    }
}
} // namespace
