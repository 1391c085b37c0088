#pragma once
// Builds a main window's menus from the shared table (MenuTables), each command under the
// identifier the edition's command table gives it.

#include "mainwindow/shared/MenuTables.h"

class wxMenu;
class wxMenuBar;

void AppendMenuItems(wxMenu& menu, const std::vector<MenuItemText>& items, const CommandTable& ids);
// The menu bar of the edition; the Download menu, when there is one, goes before Help.
wxMenuBar* BuildMenuBar(MenuEdition edition, const CommandTable& ids, wxMenu* download);
