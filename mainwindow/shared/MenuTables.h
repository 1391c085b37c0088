#pragma once
// The entries of both main windows' menu bars and popup menus, in one table: each entry with
// its label (a tab before its accelerator), help text and the editions that have it, with the
// edition's own texts where the two differ. A window builds its menus from it (BuildMenus in
// MenuBuilder), giving each command the identifier of the edition's command table.

#include "mainwindow/shared/Command.h"

#include <optional>
#include <string>
#include <vector>

enum class MenuEdition
{
    Full,
    Express,
};

struct MenuItemText
{
    std::optional<Command> command; // none: a separator
    std::string label;
    std::string help;
    // A check entry (the View menu's).
    bool check = false;
    // The label and help pass through the translation lookup.
    bool translate = false;
};

struct MenuText
{
    std::string title;
    std::vector<MenuItemText> items;
};

// The menu bar's menus in order; the Download menu, built from the codecs text, goes before the
// last of them (Help).
std::vector<MenuText> MenuBarTexts(MenuEdition edition);
// The conversion list's popup menu.
std::vector<MenuItemText> ListPopupTexts(MenuEdition edition);
// The folder tree's popup menu; the Express window has none.
std::vector<MenuItemText> ExplorerPopupTexts(MenuEdition edition);
