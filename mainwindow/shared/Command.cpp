/*
 * Searches an edition's command table in both directions, one row at a time, and returns the first
 * matching row. A negative identifier never matches, just as -1 stands for no identifier.
 */
#include "mainwindow/shared/Command.h"

std::optional<Command> CommandForId(const CommandTable& table, int id)
{
    if (id < 0)
        return std::nullopt;
    for (const CommandId& row : table)
    {
        if (row.id == id)
            return row.command;
    }
    return std::nullopt;
}

int IdForCommand(const CommandTable& table, Command command)
{
    for (const CommandId& row : table)
    {
        if (row.command == command)
            return row.id;
    }
    return -1;
}
