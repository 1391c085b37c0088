/*
 * Turns MenuTables' texts into toolkit menus. AppendMenuItems fills one menu and maps each command
 * to its identifier in ids. BuildMenuBar makes one menu per MenuText and returns a bar that the
 * caller takes over.
 */
#include "mainwindow/shared/MenuBuilder.h"

#include <wx/menu.h>
#include <wx/translation.h>

void AppendMenuItems(wxMenu& menu, const std::vector<MenuItemText>& items, const CommandTable& ids)
{
    for (const MenuItemText& item : items)
    {
        if (!item.command)
        {
            menu.AppendSeparator();
            continue;
        }
        const wxString label = wxString::FromUTF8(item.label);
        const wxString help = wxString::FromUTF8(item.help);
        // The help text is looked up only when it is not empty; an entry that is not translated
        // keeps its texts as given.
        menu.Append(IdForCommand(ids, *item.command),
                    item.translate ? wxGetTranslation(label) : label,
                    item.translate && !help.empty() ? wxGetTranslation(help) : help,
                    item.check ? wxITEM_CHECK : wxITEM_NORMAL);
    }
}

wxMenuBar* BuildMenuBar(MenuEdition edition, const CommandTable& ids, wxMenu* download)
{
    auto* bar = new wxMenuBar;
    const std::vector<MenuText> menus = MenuBarTexts(edition);
    for (size_t at = 0; at < menus.size(); ++at)
    {
        // Appended just before the last menu, so with the full edition's five menus it lands
        // between Convert and Help.
        if (download && at + 1 == menus.size())
            bar->Append(download, "&Download");
        auto* menu = new wxMenu;
        AppendMenuItems(*menu, menus[at].items, ids);
        bar->Append(menu, wxString::FromUTF8(menus[at].title));
    }
    return bar;
}
