#pragma once
// Small helpers of the control tests: solid test bitmaps, pixel counts, and screenshots kept
// for a look when QV_SCREENSHOT_DIR names a folder.

#include <cstdlib>
#include <string>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "tests/support/WxTest.h"

namespace qvtest
{
inline wxBitmap SolidBitmap(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

inline int CountPixels(const wxImage& image, const wxColour& colour)
{
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                image.GetBlue(x, y) == colour.Blue())
                ++count;
    return count;
}

// Pixels darker than half grey: the ink of text drawn in black.
inline int CountDarkPixels(const wxImage& image)
{
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 128)
                ++count;
    return count;
}

inline void SaveScreenshot(wxWindow* window, const std::string& name)
{
    if (const char* folder = std::getenv("QV_SCREENSHOT_DIR"))
        SaveWindowPng(window, std::string(folder) + "/" + name + ".png");
}
} // namespace qvtest
