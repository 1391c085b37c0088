#pragma once
// The frame sizes a profile's size preset stands for. The preset choice of a profile lists
// captions with these numbers; choosing one fills in the width and height and locks them,
// except for the preset typed by the user.

#include <cstdint>

struct FrameSizePreset
{
    int32_t preset;
    int32_t editable; // 1 when the user types the size
    int32_t width;
    int32_t height;
};

// The preset of that number; for a number the table does not have, a size of -1 by -1 that
// cannot be edited.
FrameSizePreset FindFrameSizePreset(int32_t preset);

// The number of the preset whose size the user types.
inline constexpr int32_t kCustomFrameSizePreset = 1;
