#pragma once
// The Express window's decisions, without a window: its command identifiers, what a start
// takes from the window and how it fills the run's own parameter set from that, which option
// boxes a profile allows, the output-folder checks and the box a failed file brings.

#include "mainwindow/SharedCommands.h"

#include <optional>
#include <wx/string.h>

class CParameterManager;
class CProfileEntry;
struct MediaFileInfo;

// The Express window's command identifiers, shared by its menus, popup and buttons.
enum ExpressCommandId
{
    IDX_ADD_FILES = 0,
    IDX_REMOVE_FILES = 1,
    IDX_REMOVE_ALL = 2,
    IDX_REMOVE_UNCHECKED = 3,
    IDX_OPEN_LIST = 4,
    IDX_SAVE_LIST = 5,
    IDX_EXIT = 6,
    IDX_MOVE_UP = 7,
    IDX_MOVE_TOP = 8,
    IDX_MOVE_DOWN = 9,
    IDX_MOVE_BOTTOM = 10,
    IDX_CHECK = 11,
    IDX_UNCHECK = 12,
    IDX_CHECK_ALL = 13,
    IDX_UNCHECK_ALL = 14,
    IDX_DECODER_SETTINGS = 15,
    IDX_OPEN_OUTPUT_FOLDER = 16,
    IDX_START_STOP = 17,
    IDX_START = 18,
    IDX_STOP = 19,
    IDX_DOWNLOAD_FIRST = 20, // the Download entries take 20 to 29
    IDX_HELP = 30,
    IDX_ABOUT = 32,
};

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

// The text of the box a finished run shows: the record's error text when the last file
// failed (result -1, a record with its failed flag set), else nothing.
std::optional<wxString> FailedFileText(int result, const MediaFileInfo* record);

// What "Open Output Folder" does with the folder text.
enum class OutputFolderStep
{
    AskForFolder, // the text is empty: ask for a folder
    OfferCreate,  // the folder does not exist: offer to create it
    Open,         // open it in the desktop's file manager
};
OutputFolderStep OutputFolderStepFor(const wxString& folder, bool exists);
