/*
 * Maps a changed row's key to the rule for its dependent rows, and decides from a row's level
 * whether a view mode shows it.
 */
#include "profiles/core/ProfileRowRules.h"

ProfileRowRule RuleOfKey(const wxString& key)
{
    if (key == "V_Enable")
        return ProfileRowRule::VideoSwitch;
    if (key == "A_Enable")
        return ProfileRowRule::AudioSwitch;
    if (key == "V_FrameSize_Preset")
        return ProfileRowRule::FrameSizePreset;
    if (key == "V_FrameSize_KeepAspect")
        return ProfileRowRule::KeepAspect;
    return ProfileRowRule::None;
}

bool IsShownInViewMode(int32_t level, int32_t viewMode)
{
    // A level-2 row is hidden in mode 1 and shown in mode 2.
    return level != 0 && level <= viewMode;
}
