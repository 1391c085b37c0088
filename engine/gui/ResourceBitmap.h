#pragma once
// Pictures from the resource archive. Needs the GUI libraries and the PNG image handler
// registered by the application; bitmaps also need an initialised display, images do not.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

// The PNG member `name` under the resource prefix as an image, or an invalid image when the
// member cannot be opened or decoded, holds more than kMaxPictureBytes, states a size beyond
// kMaxPictureSide or kMaxPicturePixels, or has a chunk that runs past its end.
wxImage LoadResImage(const wxString& prefix, const wxString& name);

// The same picture as a bitmap of the display's depth, or the null bitmap.
wxBitmap LoadResBitmap(const wxString& prefix, const wxString& name);

// A PNG file beside the program (the splash) within the same bounds: an invalid image when it
// is missing, no regular file, larger than kMaxPictureBytes, states too large a size, has a
// chunk that runs past its end or does not decode.
wxImage LoadPictureFile(const wxString& path);
