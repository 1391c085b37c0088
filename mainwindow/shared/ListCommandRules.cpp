/*
 * Works out each conversion-list command's enabled state from a ListCommandState alone. ListRule
 * holds one switch that both gives a command's rule and, by answering none, marks the commands the
 * windows handle themselves; IsListCommand and IsListCommandEnabled both read it. RunCommandState
 * fills in the run's part of the state, and IsStartRequest and CanRequestStart decide what a
 * start/stop press asks for and whether a start may go ahead.
 */
#include "mainwindow/shared/ListCommandRules.h"

#include <optional>

namespace
{
// True while the run is changing state (ending, or a start under way at the list or at the
// window); start and stop both wait this out, even when rows are present.
bool StartStopBlocked(const ListCommandState& state)
{
    return state.stopping || state.listStarting || state.windowStarting;
}

// Needs a selection whose first row is below the top: with rows 0 and 3 selected, firstSelected is
// 0 and moving up is refused.
bool CanMoveUpFirst(const ListCommandState& state)
{
    return !state.busy && state.firstSelected > 0;
}

// The rule of a list command; none for the commands the windows run themselves, so whether a
// command is the list's is read off the same switch as its rule.
std::optional<bool> ListRule(Command command, const ListCommandState& state)
{
    const bool hasRows = state.rows > 0;
    switch (command)
    {
    case Command::AddFiles:
    case Command::AddToList:
    case Command::OpenList:
        return !state.busy;
    case Command::RemoveFiles:
        return state.canRemoveSelected;
    case Command::RemoveAll:
        return !state.busy && hasRows;
    case Command::RemoveUnchecked:
        return state.canRemoveUnchecked;
    case Command::SaveList:
        return hasRows;
    case Command::MoveUp:
    case Command::MoveTop:
        return CanMoveUpFirst(state);
    case Command::MoveDown:
    case Command::MoveBottom:
        return state.canMoveDown;
    case Command::Check:
        return state.canCheckSelected;
    case Command::Uncheck:
        return state.canUncheckSelected;
    case Command::CheckAll:
        return state.canCheckAll;
    case Command::UncheckAll:
        return state.canUncheckAll;
    case Command::DecoderSettings:
        return !state.busy && state.firstSelected >= 0 && state.firstSelectedHasRecord;
    case Command::StartStop:
        return !StartStopBlocked(state) && hasRows;
    // Unlike the StartStop toggle, Start and Stop each show only the action that fits now: an idle
    // list enables Start, a busy one Stop, and while stopping is set neither.
    case Command::Start:
        return !StartStopBlocked(state) && hasRows && !state.busy;
    case Command::Stop:
        return !StartStopBlocked(state) && hasRows && state.busy;
    case Command::Properties:
    case Command::Exit:
    case Command::OpenOutputFolder:
    case Command::ViewToolBar:
    case Command::ViewStatusBar:
    case Command::ViewExplorer:
    case Command::ViewInfo:
    case Command::ViewPlayer:
    case Command::ViewSettings:
    case Command::Help:
    case Command::About:
        break;
    }
    return std::nullopt;
}
} // namespace

bool IsListCommand(Command command)
{
    // The default state is enough, since whether a rule exists never depends on the state.
    return ListRule(command, ListCommandState{}).has_value();
}

ListCommandState RunCommandState(const ConvertRunState& run, bool held, bool windowStarting)
{
    ListCommandState state;
    // A held list counts as busy, so every rule that refuses a busy list refuses a held one too.
    state.busy = run.busy || held;
    state.listStarting = run.starting;
    state.stopping = run.stopping;
    state.windowStarting = windowStarting;
    return state;
}

bool IsListCommandEnabled(Command command, const ListCommandState& state)
{
    return ListRule(command, state).value_or(false);
}

bool IsStartRequest(Command command, bool busy)
{
    // The toggle starts an idle list; any command other than StartStop and Start, Stop included,
    // is no start.
    if (command == Command::StartStop)
        return !busy;
    return command == Command::Start;
}

bool CanRequestStart(const ListCommandState& state)
{
    // Unlike the Start rule, this does not look at the rows; it only keeps starts from overlapping
    // a run or another start.
    return !state.busy && !state.listStarting && !state.windowStarting && !state.stopping;
}
