#pragma once
// The commands of both main windows, and each edition's identifiers for them. An edition gives
// one table of {command, identifier}; its menus, the shared command handlers and the run all
// look identifiers up in that table, so a menu entry and the rule that enables it cannot
// disagree.

#include <optional>
#include <vector>

enum class Command
{
    AddFiles,
    AddToList,
    Properties,
    RemoveFiles,
    RemoveAll,
    RemoveUnchecked,
    OpenList,
    SaveList,
    Exit,
    MoveUp,
    MoveTop,
    MoveDown,
    MoveBottom,
    Check,
    Uncheck,
    CheckAll,
    UncheckAll,
    DecoderSettings,
    OpenOutputFolder,
    ViewToolBar,
    ViewStatusBar,
    ViewExplorer,
    ViewInfo,
    ViewPlayer,
    ViewSettings,
    StartStop, // the tool bar's (or the Express window's) Start/Stop button
    Start,
    Stop,
    Help,
    About,
};

struct CommandId
{
    Command command;
    int id;
};

// An edition's commands under its own identifiers; a command it does not have is left out.
using CommandTable = std::vector<CommandId>;

// The command an identifier stands for in that table.
std::optional<Command> CommandForId(const CommandTable& table, int id);
// The identifier of a command in that table, -1 when the edition has none.
int IdForCommand(const CommandTable& table, Command command);
