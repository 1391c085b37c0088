/*
 * Maps an edition's icon name to three compiled-in PNG images of 16, 32 and 48 pixels, decoding
 * them again on each call. LoadProgramIcon picks one size, and LoadProgramIcons decodes all three
 * into a bundle.
 */
#include "mainwindow/shared/ProgramIcon.h"

#include <cstddef>
#include <wx/icon.h>

namespace
{
#include "mainwindow/shared/ProgramIconData.inc"

struct IconData
{
    int size;
    const unsigned char* bytes;
    size_t length;
};

constexpr IconData kFullIcons[] = {
    {16, kFullIcon16, sizeof kFullIcon16},
    {32, kFullIcon32, sizeof kFullIcon32},
    {48, kFullIcon48, sizeof kFullIcon48},
};
constexpr IconData kExpressIcons[] = {
    {16, kExpressIcon16, sizeof kExpressIcon16},
    {32, kExpressIcon32, sizeof kExpressIcon32},
    {48, kExpressIcon48, sizeof kExpressIcon48},
};

const IconData* IconsOf(const wxString& name)
{
    if (name == kFullIconName)
        return kFullIcons;
    if (name == kExpressIconName)
        return kExpressIcons;
    return nullptr;
}
} // namespace

wxBitmap LoadProgramIcon(const wxString& name, int size)
{
    const IconData* icons = IconsOf(name);
    if (!icons)
        return wxNullBitmap;
    // Starts from 48 and walks down, keeping the last size that is not below the request, so it
    // ends on the smallest that fits: 20 gives 32, 64 stays at 48, and 0 gives 16.
    const IconData* chosen = &icons[2];
    for (int i = 2; i >= 0; --i)
    {
        if (icons[i].size >= size)
            chosen = &icons[i];
    }
    return wxBitmap::NewFromPNGData(chosen->bytes, chosen->length);
}

wxIconBundle LoadProgramIcons(const wxString& name)
{
    wxIconBundle bundle;
    if (const IconData* icons = IconsOf(name))
    {
        for (int i = 0; i < 3; ++i)
        {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap::NewFromPNGData(icons[i].bytes, icons[i].length));
            // An image that fails to decode is left out rather than added as an invalid icon.
            if (icon.IsOk())
                bundle.AddIcon(icon);
        }
    }
    return bundle;
}
