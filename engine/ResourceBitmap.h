#pragma once
// Pictures from the resource archive. Needs the GUI libraries and an initialised display,
// and the PNG image handler registered by the application.

#include <wx/bitmap.h>
#include <wx/string.h>

// The PNG member `name` under the resource prefix as a bitmap of the display's depth, or the
// null bitmap when the member cannot be opened or decoded.
wxBitmap LoadResBitmap(const wxString& prefix, const wxString& name);
