#pragma once
// The full edition's pane rules, without a window: the names the panes are found by, the
// player pane's share of the right-hand dock for a window height, which stored layouts may be
// loaded, and the status text.

#include <vector>
#include <wx/string.h>

inline constexpr const char* kPlayerPane = "Media Player";
inline constexpr const char* kSettingsPane = "Output Settings";
inline constexpr const char* kContentPane = "Content";
inline constexpr const char* kExplorerPane = "Quick File Explorer";
inline constexpr const char* kInfoPane = "Information";

// The dock proportion of the player pane for the window's outer height: the taller the window,
// the smaller the player's share beside the output settings (whose share is 100000).
int PlayerPaneProportion(int outerHeight);

// Whether a stored layout is the docking manager's perspective naming every one of the panes.
// The manager hides every pane before it reads a layout and gives up half-way on a malformed
// one, so only such a layout is loaded; any other keeps the layout of construction.
bool IsLayoutForPanes(const wxString& layout, const std::vector<wxString>& paneNames);

// The status bar's text for the list's state.
wxString StatusTextFor(bool busy);
