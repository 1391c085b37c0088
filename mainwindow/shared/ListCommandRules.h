#pragma once
// When the conversion list's commands may be used, shared by both main windows: the menu
// entries, the popup entries and the tool bar buttons of one command follow one rule, worked
// out from the list's state without a window.

#include "engine/ConvertRunState.h"
#include "mainwindow/shared/Command.h"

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

// The run's part of what the rules look at, the same for the commands' update handlers and the
// run's own check before a start: a start the window accepted holds the list as a run does.
// The rest (rows, selection, the editing answers) is left for the caller.
ListCommandState RunCommandState(const ConvertRunState& run, bool held, bool windowStarting);

// Whether a command is one of the list's, with a rule here; the windows run the others
// themselves.
bool IsListCommand(Command command);
// A list command's rule; every other command is disabled here.
bool IsListCommandEnabled(Command command, const ListCommandState& state);

// Whether a start/stop command asks for a start (true) or a stop (false): the button starts an
// idle list and stops a busy one.
bool IsStartRequest(Command command, bool busy);

// Whether a start may be requested now: never while a run is in progress or a start is under
// way, so a refused start leaves the shared parameter set untouched.
bool CanRequestStart(const ListCommandState& state);
