#pragma once
// Decisions about a profile's rows that need no grid: which rows a view mode shows, and which
// rule of dependent rows a changed row sets off. The property sheet applies them to its rows.

#include <cstdint>
#include <wx/string.h>

// What follows when the row of a key changes: the video or audio switch enables or disables the
// rows of its section, the frame-size preset fills in and locks the size (FrameSizePresets.h),
// keeping the aspect ratio enables the pad colour.
enum class ProfileRowRule
{
    None,
    VideoSwitch,
    AudioSwitch,
    FrameSizePreset,
    KeepAspect,
};

ProfileRowRule RuleOfKey(const wxString& key);

// Whether a row of that level shows in the view mode (1 basic, 2 advanced); a row of level 0
// never shows.
bool IsShownInViewMode(int32_t level, int32_t viewMode);
