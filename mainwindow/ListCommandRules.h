#pragma once
// When the conversion list's commands may be used, shared by both main windows: the menu
// entries, the popup entries and the tool bar buttons of one command follow one rule, worked
// out from the list's state without a window.

#include <optional>

enum class ListCommand
{
    AddFiles,
    AddToList,
    RemoveFiles,
    RemoveAll,
    RemoveUnchecked,
    OpenList,
    SaveList,
    MoveUp,
    MoveTop,
    MoveDown,
    MoveBottom,
    Check,
    Uncheck,
    CheckAll,
    UncheckAll,
    DecoderSettings,
    StartStop, // the tool bar's (or the Express window's) Start/Stop button
    Start,
    Stop,
};

// What the rules look at. The editing answers come from the list's own queries, which know
// which row is being converted.
struct ListCommandState
{
    bool busy = false;           // a run is in progress
    bool listStarting = false;   // the list handed its first file over, no chain runs yet
    bool stopping = false;       // the run ends once the current notice is handled
    bool windowStarting = false; // the window accepted a start request that is under way
    int rows = 0;
    int firstSelected = -1; // -1 when no row is selected
    bool firstSelectedHasRecord = false;
    bool canRemoveSelected = false;
    bool canRemoveUnchecked = false;
    bool canMoveDown = false;
    bool canCheckSelected = false;
    bool canUncheckSelected = false;
    bool canCheckAll = false;
    bool canUncheckAll = false;
};

bool IsListCommandEnabled(ListCommand command, const ListCommandState& state);

// Whether a start/stop command asks for a start (true) or a stop (false): the button starts an
// idle list and stops a busy one.
bool IsStartRequest(ListCommand command, bool busy);

// Whether a start may be requested now: never while a run is in progress or a start is under
// way, so a refused start leaves the shared parameter set untouched.
bool CanRequestStart(const ListCommandState& state);

// The command a window's identifier stands for, given the identifiers of that window.
struct ListCommandIds
{
    int addFiles = -1;
    int addToList = -1;
    int removeFiles = -1;
    int removeAll = -1;
    int removeUnchecked = -1;
    int openList = -1;
    int saveList = -1;
    int moveUp = -1;
    int moveTop = -1;
    int moveDown = -1;
    int moveBottom = -1;
    int check = -1;
    int uncheck = -1;
    int checkAll = -1;
    int uncheckAll = -1;
    int decoderSettings = -1;
    int startStop = -1;
    int start = -1;
    int stop = -1;
};
std::optional<ListCommand> CommandForId(const ListCommandIds& ids, int id);
// The identifier of a command in that window, -1 when the window has none.
int IdForCommand(const ListCommandIds& ids, ListCommand command);
