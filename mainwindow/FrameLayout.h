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

// The layout to hand to the manager for a stored one. Empty unless the stored layout is the
// docking manager's perspective naming every one of the panes, with every value one the
// manager can lay out: the manager hides every pane before it reads a layout and gives up
// half-way on a malformed one; it walks every layer and row up to the highest one named, so a
// pane in layer or row 2147483647 keeps it busy for good, and it takes a pane's state bits as
// they stand (a pane it destroys when closed, a tool bar). So only such a layout is loaded; for
// any other the window keeps the layout of construction. Of a loadable layout, only the parts
// that decide what the manager lays out are handed over, in their order: the last part of
// each pane (the manager sets a pane from each of its parts in turn), the first size of each
// dock a pane lies in (a dock takes the first size that names it; the manager drops a dock
// without panes), and the first part of a maximized pane (any makes the manager leave out its
// sashes). The manager copies the rest of the text for every part it reads, so a stored layout
// that repeats its parts many times over would cost it the square of their number.
wxString LoadableLayout(const wxString& layout, const std::vector<wxString>& paneNames);

// The highest layer and row a loadable layout may name: far more than four side panes can be
// moved into, and few enough that the manager's walk over them stays short.
inline constexpr int kLayoutMaxLayerOrRow = 63;

// The status bar's text for the list's state.
wxString StatusTextFor(bool busy);
