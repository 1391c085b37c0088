#pragma once
// The Express window's decisions, without a window: its command identifiers, what a start
// takes from the window and how it fills the run's own parameter set from that, which option
// boxes a profile allows and the output-folder checks.

#include "mainwindow/shared/SharedCommands.h"

#include <wx/string.h>

class CParameterManager;
class CProfileEntry;

// The Express window's command identifiers, shared by its menus, popup and buttons.
enum ExpressCommandId
{
    ID_ADD_FILES = 0,
    ID_REMOVE_FILES = 1,
    ID_REMOVE_ALL = 2,
    ID_REMOVE_UNCHECKED = 3,
    ID_OPEN_LIST = 4,
    ID_SAVE_LIST = 5,
    ID_EXIT = 6,
    ID_MOVE_UP = 7,
    ID_MOVE_TOP = 8,
    ID_MOVE_DOWN = 9,
    ID_MOVE_BOTTOM = 10,
    ID_CHECK = 11,
    ID_UNCHECK = 12,
    ID_CHECK_ALL = 13,
    ID_UNCHECK_ALL = 14,
    ID_DECODER_SETTINGS = 15,
    ID_OPEN_OUTPUT_FOLDER = 16,
    ID_START_STOP = 17,
    ID_START = 18,
    ID_STOP = 19,
    ID_DOWNLOAD_FIRST = 20, // the Download entries take 20 to 29
    ID_HELP = 30,
    ID_ABOUT = 32,
};

// The Express window's commands under its identifiers: its menus, its popup and the list's
// rules all take them from here.
const CommandTable& ExpressCommandTable();
// The identifiers the shared command handlers work with in the Express window.
SharedCommandIds ExpressCommandIds();

// The window's texts.
inline constexpr const char* kExpressTitle = "Quorvex Express";
inline constexpr const char* kExpressHelpBook = "helpx.htb";
// Boxes are captioned "Quorvex", except the failed-file box and the "already running" box.
inline constexpr const char* kMessageCaption = "Quorvex";
inline constexpr const char* kExpressCaption = "Quorvex Express";

// Whether an output-folder text names a folder at all: blanks at its end do not count.
bool HasOutputFolderText(const wxString& text);

// The output folder of a first start: "Output" in the working folder.
wxString DefaultOutputFolder(const wxString& workingFolder);

// What a start takes from the window, read on the GUI thread when the user asks.
struct StartSnapshot
{
    const CProfileEntry* profile = nullptr; // the chosen profile, null for none
    wxString outFolder;                     // the folder text as it stands (not trimmed)
    bool overwrite = false;                 // the boxes' ticks, enabled or not
    bool merge = false;
};

// Fills the run's own set: the profile's file afresh, then the folder and the two ticks, and
// marks the set as converting. 0, or -1 when there is no profile or its file cannot be read.
int FillStartParameters(const StartSnapshot& snapshot, CParameterManager& params);

// Which option boxes the profile loaded into the set lets the user change.
struct OptionBoxes
{
    bool overwriteEnabled = true;
    bool mergeEnabled = true;
};
OptionBoxes OptionBoxesFor(const CParameterManager& params);

// What "Open Output Folder" does with the folder text.
enum class OutputFolderStep
{
    AskForFolder, // the text is empty: ask for a folder
    OfferCreate,  // the folder does not exist: offer to create it
    Open,         // open it in the desktop's file manager
};
OutputFolderStep OutputFolderStepFor(const wxString& folder, bool exists);
