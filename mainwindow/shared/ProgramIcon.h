#pragma once
// The programs' own icons, drawn at build time and compiled into the program, so a window
// shows its icon even when the resource archive is missing.

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

// The resource names of the two editions' icons.
inline constexpr const char* kFullIconName = "QUORVEXICON";
inline constexpr const char* kExpressIconName = "QUORVEXXICON";

// The named icon at 16, 32 or 48 pixels (another size gives the nearest larger one); the null
// bitmap for an unknown name.
wxBitmap LoadProgramIcon(const wxString& name, int size = 32);
// Every size of the named icon, for a frame's title bar and the task switcher.
wxIconBundle LoadProgramIcons(const wxString& name);
