#pragma once
// Builds a main window's menus from the shared table (MenuTables), each command under the
// window's own identifier.

#include "mainwindow/MenuTables.h"

#include <functional>

class wxMenu;
class wxMenuBar;

// The window's identifier of a command.
using MenuIdOf = std::function<int(MenuCommand)>;

void AppendMenuItems(wxMenu& menu, const std::vector<MenuItemText>& items, const MenuIdOf& idOf);
// The menu bar of the edition; the Download menu, when there is one, goes before Help.
wxMenuBar* BuildMenuBar(MenuEdition edition, const MenuIdOf& idOf, wxMenu* download);
