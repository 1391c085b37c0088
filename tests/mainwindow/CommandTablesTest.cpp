// Each edition's command table against its menus: every entry of the menu bar and the popups
// has an identifier in the edition's table, that identifier stands for the entry's own command,
// and every command is either one of the list's, with a rule, or one the windows run themselves.

#include "express/ExpressRules.h"
#include "mainwindow/QuorvexFrame.h"
#include "mainwindow/shared/ListCommandRules.h"
#include "mainwindow/shared/MenuTables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

// Failures name a command by its number rather than its bytes.
void PrintTo(Command command, std::ostream* os)
{
    *os << "command " << static_cast<int>(command);
}

namespace
{
using C = Command;

struct EditionCase
{
    const char* name;
    MenuEdition edition;
    const CommandTable& (*table)();
};

void PrintTo(const EditionCase& edition, std::ostream* os)
{
    *os << edition.name;
}

const EditionCase kEditions[] = {
    {"Full", MenuEdition::Full, FullCommandTable},
    {"Express", MenuEdition::Express, ExpressCommandTable},
};

// The commands the windows run themselves; every other command in a menu needs a list rule.
const std::set<Command> kWindowCommands = {
    C::Properties,   C::Exit,     C::OpenOutputFolder, C::ViewToolBar,  C::ViewStatusBar,
    C::ViewExplorer, C::ViewInfo, C::ViewPlayer,       C::ViewSettings, C::Help,
    C::About,
};

// Every entry of the edition's menu bar and popups, under where it sits.
std::vector<std::pair<std::string, MenuItemText>> MenuEntries(MenuEdition edition)
{
    std::vector<std::pair<std::string, MenuItemText>> entries;
    for (const MenuText& menu : MenuBarTexts(edition))
    {
        for (const MenuItemText& item : menu.items)
            entries.emplace_back(menu.title, item);
    }
    for (const MenuItemText& item : ListPopupTexts(edition))
        entries.emplace_back("list popup", item);
    for (const MenuItemText& item : ExplorerPopupTexts(edition))
        entries.emplace_back("explorer popup", item);
    return entries;
}

class CommandTableTest : public testing::TestWithParam<EditionCase>
{
};

TEST_P(CommandTableTest, EveryMenuEntryHasAnIdentifierThatMapsBack)
{
    const CommandTable& table = GetParam().table();
    int commands = 0;
    for (const auto& [where, item] : MenuEntries(GetParam().edition))
    {
        if (!item.command)
            continue;
        ++commands;
        const std::string entry = where + ": " + item.label;
        const int id = IdForCommand(table, *item.command);
        EXPECT_GE(id, 0) << entry << " has no identifier";
        EXPECT_EQ(CommandForId(table, id), item.command) << entry << " under identifier " << id;
        EXPECT_NE(IsListCommand(*item.command), kWindowCommands.count(*item.command) > 0)
            << entry << ": a list command needs a rule, a window's own command none";
    }
    EXPECT_GT(commands, 0);
}

// One row per command and per identifier, so neither lookup depends on the rows' order.
TEST_P(CommandTableTest, IdentifiersAndCommandsAreEachGivenOnce)
{
    std::set<int> ids;
    std::set<Command> commands;
    for (const CommandId& row : GetParam().table())
    {
        EXPECT_TRUE(ids.insert(row.id).second) << "identifier " << row.id << " given twice";
        EXPECT_TRUE(commands.insert(row.command).second)
            << "command " << static_cast<int>(row.command) << " given twice";
        EXPECT_GE(row.id, 0) << "command " << static_cast<int>(row.command);
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, CommandTableTest, testing::ValuesIn(kEditions),
                         [](const testing::TestParamInfo<EditionCase>& instance)
                         { return std::string(instance.param.name); });
} // namespace
