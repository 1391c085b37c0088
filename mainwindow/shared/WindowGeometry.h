#pragma once
// Where a main window reopens: the keys "max", "left", "top", "width" and "height" of the
// settings store, written when the window closes and read when it is built again. Both
// editions keep them alike. The rules are plain functions; the last two apply them to a
// window, the stored size fitted to the display the stored position lies on (else the main
// display), a window without one fitted to the display it is on; either is centred there.

#include <utility>
#include <vector>
#include <wx/string.h>

class CConfig;
class wxTopLevelWindow;

struct FrameGeometry
{
    bool maximized = false;
    bool iconized = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The keys and values to store, in order: "max" always; the position and size only for a
// window that is neither maximized nor iconized and whose right and bottom edges lie right of
// and below the screen's origin, so a maximized or lost window keeps its last good geometry.
std::vector<std::pair<wxString, wxString>> GeometrySettings(const FrameGeometry& geometry);

struct GeometryRestore
{
    bool maximize = false;
    // Whether the stored size (and position) is applied; the window is centred afterwards
    // either way, on the display it is on.
    bool resize = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

GeometryRestore GeometryFromSettings(const wxString& max, const wxString& left, const wxString& top,
                                     const wxString& width, const wxString& height);

// A display's work area (the screen without panels and docks), in screen pixels.
struct WorkArea
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The stored geometry fitted to the work area of its display: a size larger than the area
// shrinks to it and a position outside it moves into it, so the whole window, title bar and
// all, opens on the screen however large or far off the stored values are.
GeometryRestore FitToWorkArea(const GeometryRestore& restore, const WorkArea& area);

// Where a window without stored geometry first opens: its own size fitted to the work area,
// centred in it, so a window built larger than a small screen opens whole on it.
GeometryRestore FirstGeometry(int width, int height, const WorkArea& area);

void StoreWindowGeometry(const wxTopLevelWindow& window, CConfig& config);
void RestoreWindowGeometry(wxTopLevelWindow& window, const CConfig& config);
