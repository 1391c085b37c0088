/*
 * Builds the expected text of the menu bar and of the list's popup menu for either edition, one
 * line per entry, in the form DescribeMenuBar and DescribeMenu produce. ExpectedMenuBar starts
 * with the File and Edit menus that both editions share. It inserts the View menu only for the
 * full edition, then appends Convert, Download and Help. ExpectedListPopup returns the popup in a
 * single literal and picks the edition's wording entry by entry. Neither function keeps any state,
 * so they can be called in any order.
 */
#pragma once
// The menus of both editions as a user reads them (see MenuDescription.h), in one table: the
// full edition has the View menu, and the Express edition's list popup keeps its own wording.
// The Download menu's entries come from the archive and are checked elsewhere.

#include <string>
#include <vector>

namespace qvtest
{
// Only Full adds whole menus to the bar; Express changes only some help texts in the popup.
enum class MenuEdition
{
    Full,
    Express
};

// The lines follow the bar's own order, because a test that compares the vector element by element
// fails on any reordering.
inline std::vector<std::string> ExpectedMenuBar(MenuEdition edition)
{
    // An entry without an accelerator keeps both separators, so two spaces stand between the bars,
    // as in "Check Files |  | Check selected media files".
    std::vector<std::string> bar = {
        "== &File",
        "Add Media Files... | Ctrl+F | Add media files for converting",
        "-",
        "Remove Files | Delete | Remove selected media files",
        "Remove All Files | Shift+Delete | Remove all media files",
        "Remove UnChecked Files | Ctrl+Delete | Remove unchecked media files",
        "-",
        "Open List File... | Ctrl+O | Open a media list file",
        "Save List File... | Ctrl+S | Save media files list to file",
        "-",
        "Exit | Alt+F4 | Exit system",
        "== &Edit",
        "Move Up | Ctrl+Up | Move selected media files up",
        "Move Top | Ctrl+Home | Move selected media files to top",
        "Move Down | Ctrl+Down | Move selected media files down",
        "Move Bottom | Ctrl+End | Move selected media files to bottom",
        "-",
        "Check Files |  | Check selected media files",
        "Check All Files |  | Check all media files",
        "UnCheck Files |  | Uncheck selected media files",
        "UnCheck All Files |  | Uncheck all media files",
        "-",
        "Decoder Settings | Ctrl+E | Display the decoder settings of the selected media file",
    };
    // View belongs between Edit and Convert, so it has to be inserted before the Convert block
    // below is appended.
    if (edition == MenuEdition::Full)
    {
        bar.insert(bar.end(), {
                                  "== &View",
                                  "[x] Tool Bar |  | Show/Hide tool bar",
                                  "[x] Status Bar |  | Show/Hide status bar",
                                  "-",
                                  "[x] Quick File Explorer |  | Show/Hide quick file explorer",
                                  "[x] Information |  | Show/Hide information panel",
                                  "[x] Media Player |  | Show/Hide media player",
                                  "[x] Output Settings |  | Show/Hide output settings panel",
                              });
    }
    // The "== &Download" title is followed directly by "== &Help", so the table expects that
    // menu's title line with no entry lines under it.
    bar.insert(bar.end(), {
                              "== &Convert",
                              "Start Converting |  | Start converting",
                              "Stop Converting |  | Stop converting",
                              "-",
                              "Open Output Folder... |  | Open output folder",
                              "== &Download",
                              "== &Help",
                              "Help... | F1 | Show Quorvex help",
                              "-",
                              "About... |  | About...",
                          });
    return bar;
}

inline std::vector<std::string> ExpectedListPopup(MenuEdition edition)
{
    // Express differs in three help texts: "UnCheck" with a capital C in two entries, and an empty
    // help for Decoder Settings.
    const bool full = edition == MenuEdition::Full;
    // In both editions the popup's Move entries say "selected files" where the bar says "selected
    // media files", and the popup also holds Open Output Folder.
    return {
        "Add Media Files... | Ctrl+F | Add media files for converting",
        "-",
        "Remove Files | Delete | Remove selected media files",
        "Remove All Files | Shift+Delete | Remove all media files",
        "Remove UnChecked Files     | Ctrl+Delete | Remove unchecked media files",
        "-",
        "Open Output Folder... |  | Open output folder",
        "-",
        "Move Up | Ctrl+Up | Move selected files up",
        "Move Top | Ctrl+Home | Move selected files to top",
        "Move Down | Ctrl+Down | Move selected files down",
        "Move Bottom | Ctrl+End | Move selected files to bottom",
        "-",
        "Check Files |  | Check selected media files",
        "Check All Files |  | Check all media files",
        full ? "UnCheck Files |  | Uncheck selected media files"
             : "UnCheck Files |  | UnCheck selected media files",
        full ? "UnCheck All Files |  | Uncheck all media files"
             : "UnCheck All Files |  | UnCheck all media files",
        "-",
        full ? "Decoder Settings | Ctrl+E | Display the decoder settings of the selected media file"
             : "Decoder Settings | Ctrl+E | ",
    };
}
} // namespace qvtest
