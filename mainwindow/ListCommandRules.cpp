/*
 * Decides from a ListCommandState alone whether each list command is enabled, and maps commands to
 * and from a window's identifiers. IsListCommandEnabled switches over every command. Both
 * identifier lookups walk one table that pairs each command with its ListCommandIds member, so the
 * two directions stay in step.
 */
#include "mainwindow/ListCommandRules.h"

#include <array>
#include <utility>

namespace
{
// Start, Stop and Start/Stop are held off while a run is ending or a start is under way, whether
// the list or the window began it.
bool StartStopBlocked(const ListCommandState& state)
{
    return state.stopping || state.listStarting || state.windowStarting;
}

// Row 0 cannot move up and -1 means no selection, so only a first selected row of 1 or more
// passes.
bool CanMoveUpFirst(const ListCommandState& state)
{
    return !state.busy && state.firstSelected > 0;
}

// Holds one entry for each of the 19 ListCommand values. A command without an entry here gets -1
// from IdForCommand and is never found by CommandForId.
std::array<std::pair<ListCommand, int ListCommandIds::*>, 19> IdTable()
{
    return {{
        {ListCommand::AddFiles, &ListCommandIds::addFiles},
        {ListCommand::AddToList, &ListCommandIds::addToList},
        {ListCommand::RemoveFiles, &ListCommandIds::removeFiles},
        {ListCommand::RemoveAll, &ListCommandIds::removeAll},
        {ListCommand::RemoveUnchecked, &ListCommandIds::removeUnchecked},
        {ListCommand::OpenList, &ListCommandIds::openList},
        {ListCommand::SaveList, &ListCommandIds::saveList},
        {ListCommand::MoveUp, &ListCommandIds::moveUp},
        {ListCommand::MoveTop, &ListCommandIds::moveTop},
        {ListCommand::MoveDown, &ListCommandIds::moveDown},
        {ListCommand::MoveBottom, &ListCommandIds::moveBottom},
        {ListCommand::Check, &ListCommandIds::check},
        {ListCommand::Uncheck, &ListCommandIds::uncheck},
        {ListCommand::CheckAll, &ListCommandIds::checkAll},
        {ListCommand::UncheckAll, &ListCommandIds::uncheckAll},
        {ListCommand::DecoderSettings, &ListCommandIds::decoderSettings},
        {ListCommand::StartStop, &ListCommandIds::startStop},
        {ListCommand::Start, &ListCommandIds::start},
        {ListCommand::Stop, &ListCommandIds::stop},
    }};
}
} // namespace

bool IsListCommandEnabled(ListCommand command, const ListCommandState& state)
{
    const bool hasRows = state.rows > 0;
    switch (command)
    {
    case ListCommand::AddFiles:
    case ListCommand::AddToList:
    case ListCommand::OpenList:
        return !state.busy;
    case ListCommand::RemoveFiles:
        return state.canRemoveSelected;
    case ListCommand::RemoveAll:
        return !state.busy && hasRows;
    case ListCommand::RemoveUnchecked:
        return state.canRemoveUnchecked;
    case ListCommand::SaveList:
        return hasRows;
    case ListCommand::MoveUp:
    case ListCommand::MoveTop:
        return CanMoveUpFirst(state);
    case ListCommand::MoveDown:
    case ListCommand::MoveBottom:
        return state.canMoveDown;
    case ListCommand::Check:
        return state.canCheckSelected;
    case ListCommand::Uncheck:
        return state.canUncheckSelected;
    case ListCommand::CheckAll:
        return state.canCheckAll;
    case ListCommand::UncheckAll:
        return state.canUncheckAll;
    case ListCommand::DecoderSettings:
        return !state.busy && state.firstSelected >= 0 && state.firstSelectedHasRecord;
    case ListCommand::StartStop:
        return !StartStopBlocked(state) && hasRows;
    case ListCommand::Start:
        return !StartStopBlocked(state) && hasRows && !state.busy;
    case ListCommand::Stop:
        return !StartStopBlocked(state) && hasRows && state.busy;
    }
    // Reached only for a value outside the enumerators handled above.
    return false;
}

bool IsStartRequest(ListCommand command, bool busy)
{
    // Start/Stop on an idle list is a start and on a busy one a stop: busy false gives true, busy
    // true gives false.
    if (command == ListCommand::StartStop)
        return !busy;
    return command == ListCommand::Start;
}

bool CanRequestStart(const ListCommandState& state)
{
    return !state.busy && !state.listStarting && !state.windowStarting && !state.stopping;
}

std::optional<ListCommand> CommandForId(const ListCommandIds& ids, int id)
{
    // Unset identifiers are -1, so negative ids are refused first. Otherwise -1 would match the
    // first command the window leaves unset.
    if (id < 0)
        return std::nullopt;
    for (const auto& [command, member] : IdTable())
    {
        if (ids.*member == id)
            return command;
    }
    return std::nullopt;
}

int IdForCommand(const ListCommandIds& ids, ListCommand command)
{
    for (const auto& [entry, member] : IdTable())
    {
        if (entry == command)
            return ids.*member;
    }
    return -1;
}
