#include "mainwindow/shared/WindowGeometry.h"

#include "engine/AppUtils.h"
#include "engine/Config.h"
#include "platform/gui/DisplayArea.h"

#include <algorithm>
#include <memory>
#include <wx/toplevel.h>

std::vector<std::pair<wxString, wxString>> GeometrySettings(const FrameGeometry& geometry)
{
    std::vector<std::pair<wxString, wxString>> settings;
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
    if (max == "1")
    {
        restore.maximize = true;
        return restore;
    }
    restore.x = StrToLong(left);
    restore.y = StrToLong(top);
    restore.width = StrToLong(width);
    restore.height = StrToLong(height);
    restore.resize = restore.width > 0 && restore.height > 0;
    return restore;
}

GeometryRestore FitToWorkArea(const GeometryRestore& restore, const WorkArea& area)
{
    GeometryRestore fitted = restore;
    if (!restore.resize || area.width <= 0 || area.height <= 0)
        return fitted;
    fitted.width = std::min(restore.width, area.width);
    fitted.height = std::min(restore.height, area.height);
    // 64 bits: a stored place near the ends of int must not wrap around.
    const long long right = static_cast<long long>(area.x) + area.width - fitted.width;
    const long long bottom = static_cast<long long>(area.y) + area.height - fitted.height;
    fitted.x = static_cast<int>(std::clamp<long long>(restore.x, area.x, right));
    fitted.y = static_cast<int>(std::clamp<long long>(restore.y, area.y, bottom));
    return fitted;
}

GeometryRestore FirstGeometry(int width, int height, const WorkArea& area)
{
    GeometryRestore first;
    first.resize = width > 0 && height > 0 && area.width > 0 && area.height > 0;
    if (!first.resize)
        return first;
    first.width = std::min(width, area.width);
    first.height = std::min(height, area.height);
    first.x = area.x + (area.width - first.width) / 2;
    first.y = area.y + (area.height - first.height) / 2;
    return first;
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
    // The display the stored place lies on, else the one the window is on, else the main one.
    const wxRect rect =
        restore.resize ? WorkAreaAt(wxPoint(restore.x, restore.y)) : WorkAreaOf(&window);
    const WorkArea area{rect.x, rect.y, rect.width, rect.height};
    const wxSize own = window.GetSize();
    const GeometryRestore fitted =
        restore.resize ? FitToWorkArea(restore, area) : FirstGeometry(own.x, own.y, area);
    if (fitted.resize)
        window.SetSize(fitted.x, fitted.y, fitted.width, fitted.height);
    // Centred on the display the window is on now: the size and display survive a restart,
    // the position within the display does not.
    window.Centre(wxBOTH);
    const wxSize size = fitted.resize ? wxSize(fitted.width, fitted.height) : own;
    const GeometryRestore centred = FirstGeometry(size.x, size.y, area);
    if (!centred.resize)
        return;
    // A window manager places a new window where it likes when it maps it, and wxGTK reports
    // a size of its own making at that moment: the window is moved to the centre of the size
    // it was given once it is first shown.
    auto pending = std::make_shared<bool>(true);
    const wxPoint place(centred.x, centred.y);
    window.Bind(wxEVT_SHOW,
                [&window, pending, place](wxShowEvent& event)
                {
                    event.Skip();
                    if (!event.IsShown() || !*pending)
                        return;
                    *pending = false;
                    window.CallAfter(
                        [&window, place]
                        {
                            if (!window.IsMaximized() && !window.IsIconized())
                                window.Move(place);
                        });
                });
}
