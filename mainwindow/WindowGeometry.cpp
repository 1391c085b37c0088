/*
 * Turns a window's geometry into config settings and back. GeometrySettings and
 * GeometryFromSettings convert between geometry and the five keys, and FitToWorkArea shrinks and
 * moves a stored rectangle into a display's client area. StoreWindowGeometry and
 * RestoreWindowGeometry apply these to a top-level window through CConfig. The three converting
 * functions need no window or display.
 */
#include "mainwindow/WindowGeometry.h"

#include "engine/AppUtils.h"
#include "engine/Config.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/toplevel.h>

std::vector<std::pair<wxString, wxString>> GeometrySettings(const FrameGeometry& geometry)
{
    std::vector<std::pair<wxString, wxString>> settings;
    // "max" is always written, but the four place keys only for a normal window that still reaches
    // into positive coordinates. A maximised, minimised or off-screen window therefore leaves the
    // stored place as it was. For example, x = -500 with width 400 gives right = -100, so no place
    // is stored.
    settings.emplace_back("max", geometry.maximized ? "1" : "0");
    // 64 bits: a window far off the screen must not wrap around into view.
    const long long right = static_cast<long long>(geometry.x) + geometry.width;
    const long long bottom = static_cast<long long>(geometry.y) + geometry.height;
    if (!geometry.maximized && !geometry.iconized && right > 0 && bottom > 0)
    {
        settings.emplace_back("left", wxString::Format("%d", geometry.x));
        settings.emplace_back("top", wxString::Format("%d", geometry.y));
        settings.emplace_back("width", wxString::Format("%d", geometry.width));
        settings.emplace_back("height", wxString::Format("%d", geometry.height));
    }
    return settings;
}

GeometryRestore GeometryFromSettings(const wxString& max, const wxString& left, const wxString& top,
                                     const wxString& width, const wxString& height)
{
    GeometryRestore restore;
    // A maximised setting skips the place entirely.
    if (max == "1")
    {
        restore.maximize = true;
        return restore;
    }
    restore.x = StrToLong(left);
    restore.y = StrToLong(top);
    restore.width = StrToLong(width);
    restore.height = StrToLong(height);
    // A width or height that is not positive leaves the window's size as it is.
    restore.resize = restore.width > 0 && restore.height > 0;
    return restore;
}

GeometryRestore FitToWorkArea(const GeometryRestore& restore, const WorkArea& area)
{
    GeometryRestore fitted = restore;
    // Returned unchanged when there is nothing to resize or the area is empty.
    if (!restore.resize || area.width <= 0 || area.height <= 0)
        return fitted;
    // For example, an area of 0,0 1920x1040 and a stored 2000x900 at x = 100 give width 1920, a
    // right bound of 0, and so x = 0. y is clamped to 0..140.
    fitted.width = std::min(restore.width, area.width);
    fitted.height = std::min(restore.height, area.height);
    // 64 bits: a stored place near the ends of int must not wrap around.
    const long long right = static_cast<long long>(area.x) + area.width - fitted.width;
    const long long bottom = static_cast<long long>(area.y) + area.height - fitted.height;
    fitted.x = static_cast<int>(std::clamp<long long>(restore.x, area.x, right));
    fitted.y = static_cast<int>(std::clamp<long long>(restore.y, area.y, bottom));
    return fitted;
}

void StoreWindowGeometry(const wxTopLevelWindow& window, CConfig& config)
{
    FrameGeometry geometry;
    geometry.maximized = window.IsMaximized();
    geometry.iconized = window.IsIconized();
    const wxRect rect = window.GetRect();
    geometry.x = rect.x;
    geometry.y = rect.y;
    geometry.width = rect.width;
    geometry.height = rect.height;
    for (const auto& [key, value] : GeometrySettings(geometry))
        config.SetValue(key, value);
}

void RestoreWindowGeometry(wxTopLevelWindow& window, const CConfig& config)
{
    const GeometryRestore restore = GeometryFromSettings(
        config.GetValue("max"), config.GetValue("left"), config.GetValue("top"),
        config.GetValue("width"), config.GetValue("height"));
    if (restore.maximize)
    {
        window.Maximize();
        return;
    }
    if (restore.resize)
    {
        // The display the stored place lies on, else the main one.
        int display = wxDisplay::GetFromPoint(wxPoint(restore.x, restore.y));
        // A place on no display falls back to display 0.
        if (display == wxNOT_FOUND)
            display = 0;
        const wxRect area = wxDisplay(display).GetClientArea();
        const GeometryRestore fitted =
            FitToWorkArea(restore, WorkArea{area.x, area.y, area.width, area.height});
        window.SetSize(fitted.x, fitted.y, fitted.width, fitted.height);
    }
    // Centred on the display the window is on now: the size and display survive a restart,
    // the position within the display does not.
    window.Centre(wxBOTH);
}
