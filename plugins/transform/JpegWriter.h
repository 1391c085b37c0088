#pragma once
// Writes a packed I420 picture as a baseline JPEG file (full-range YUV 4:2:0).

#include <cstdint>

// 0, or -1 when the picture could not be encoded or the file not written (no partial file
// is left behind).
int WriteJpegFile(const wchar_t* path, const uint8_t* picture, int width, int height);
