/*
 * One flat table, kRows, holds every entry of the menu bar and of both popups in display order.
 * The public functions filter that table by place and edition and turn each kept row into a
 * MenuItemText. The menu bar's menus are formed from runs of consecutive rows with the same title,
 * so a menu's rows must stay together. Rows marked fullOnly drop out of the Express edition, which
 * removes the whole View menu and the explorer popup's entries there.
 */
#include "mainwindow/shared/MenuTables.h"

namespace
{
using C = Command;
// An entry with no command; AppendMenuItems turns it into a separator line.
constexpr std::optional<Command> kSeparator = std::nullopt;

// Which of the three menus a row belongs to; ItemsIn and MenuBarTexts filter on it.
enum class Where
{
    MenuBar,
    ListPopup,
    ExplorerPopup,
};

// One entry of one menu. Editions: both unless only one has the entry; the Express texts are
// given only where they differ from the full edition's.
struct Row
{
    Where where;
    const char* menu; // the menu bar's menu, null in a popup
    std::optional<Command> command;
    const char* label;
    const char* help;
    // The fields after help are given by position in kRows: fullOnly, expressHelp, check,
    // translate. A View row's true, nullptr, true makes it a check entry of the full edition only,
    // and a popup row's false, nullptr, false, true makes it a translated entry in both editions.
    bool fullOnly = false;
    // Set only on the list popup's Uncheck, UncheckAll and Decoder Settings rows.
    const char* expressHelp = nullptr;
    bool check = false;
    bool translate = false;
};

// GTK cannot take "SpaceBar" as an accelerator: those entries show none, and the list's own key
// handler ticks and unticks on the space bar. The popups' texts pass through the translation
// lookup, except the Decoder Settings entry.
// clang-format off
const Row kRows[] = {
    {Where::MenuBar, "&File", C::AddFiles, "Add Media Files...\tCtrl+F", "Add media files for converting"},
    {Where::MenuBar, "&File", kSeparator, "", ""},
    {Where::MenuBar, "&File", C::RemoveFiles, "Remove Files\t\tDel", "Remove selected media files"},
    {Where::MenuBar, "&File", C::RemoveAll, "Remove All Files\tShift+Del", "Remove all media files"},
    {Where::MenuBar, "&File", C::RemoveUnchecked, "Remove UnChecked Files\tCtrl+Del", "Remove unchecked media files"},
    {Where::MenuBar, "&File", kSeparator, "", ""},
    {Where::MenuBar, "&File", C::OpenList, "Open List File...\tCtrl+O", "Open a media list file"},
    {Where::MenuBar, "&File", C::SaveList, "Save List File...\tCtrl+S", "Save media files list to file"},
    {Where::MenuBar, "&File", kSeparator, "", ""},
    {Where::MenuBar, "&File", C::Exit, "Exit\tAlt+F4", "Exit system"},

    {Where::MenuBar, "&Edit", C::MoveUp, "Move Up\tCtrl+Up", "Move selected media files up"},
    {Where::MenuBar, "&Edit", C::MoveTop, "Move Top\tCtrl+Home", "Move selected media files to top"},
    {Where::MenuBar, "&Edit", C::MoveDown, "Move Down\tCtrl+Down", "Move selected media files down"},
    {Where::MenuBar, "&Edit", C::MoveBottom, "Move Bottom\tCtrl+End", "Move selected media files to bottom"},
    {Where::MenuBar, "&Edit", kSeparator, "", ""},
    {Where::MenuBar, "&Edit", C::Check, "Check Files\tSpaceBar", "Check selected media files"},
    {Where::MenuBar, "&Edit", C::CheckAll, "Check All Files\t", "Check all media files"},
    {Where::MenuBar, "&Edit", C::Uncheck, "UnCheck Files\tSpaceBar", "Uncheck selected media files"},
    {Where::MenuBar, "&Edit", C::UncheckAll, "UnCheck All Files\t", "Uncheck all media files"},
    {Where::MenuBar, "&Edit", kSeparator, "", ""},
    {Where::MenuBar, "&Edit", C::DecoderSettings, "Decoder Settings\tCtrl+E", "Display the decoder settings of the selected media file"},

    {Where::MenuBar, "&View", C::ViewToolBar, "Tool Bar", "Show/Hide tool bar", true, nullptr, true},
    {Where::MenuBar, "&View", C::ViewStatusBar, "Status Bar", "Show/Hide status bar", true, nullptr, true},
    {Where::MenuBar, "&View", kSeparator, "", "", true},
    {Where::MenuBar, "&View", C::ViewExplorer, "Quick File Explorer", "Show/Hide quick file explorer", true, nullptr, true},
    {Where::MenuBar, "&View", C::ViewInfo, "Information", "Show/Hide information panel", true, nullptr, true},
    {Where::MenuBar, "&View", C::ViewPlayer, "Media Player", "Show/Hide media player", true, nullptr, true},
    {Where::MenuBar, "&View", C::ViewSettings, "Output Settings", "Show/Hide output settings panel", true, nullptr, true},

    // Coloured, bold entries are owner-drawn, which GTK menus do not offer: plain entries.
    {Where::MenuBar, "&Convert", C::Start, "Start Converting", "Start converting"},
    {Where::MenuBar, "&Convert", C::Stop, "Stop Converting", "Stop converting"},
    {Where::MenuBar, "&Convert", kSeparator, "", ""},
    {Where::MenuBar, "&Convert", C::OpenOutputFolder, "Open Output Folder...", "Open output folder"},

    {Where::MenuBar, "&Help", C::Help, "Help...\tF1", "Show Quorvex help"},
    {Where::MenuBar, "&Help", kSeparator, "", ""},
    {Where::MenuBar, "&Help", C::About, "About...", "About..."},

    {Where::ListPopup, nullptr, C::AddFiles, "Add Media Files...\tCtrl+F", "Add media files for converting", false, nullptr, false, true},
    {Where::ListPopup, nullptr, kSeparator, "", ""},
    {Where::ListPopup, nullptr, C::RemoveFiles, "Remove Files\t\tDel", "Remove selected media files", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::RemoveAll, "Remove All Files\tShift+Del", "Remove all media files", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::RemoveUnchecked, "Remove UnChecked Files    \tCtrl+Del", "Remove unchecked media files", false, nullptr, false, true},
    {Where::ListPopup, nullptr, kSeparator, "", ""},
    {Where::ListPopup, nullptr, C::OpenOutputFolder, "Open Output Folder...", "Open output folder", false, nullptr, false, true},
    {Where::ListPopup, nullptr, kSeparator, "", ""},
    {Where::ListPopup, nullptr, C::MoveUp, "Move Up\tCtrl+Up", "Move selected files up", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::MoveTop, "Move Top\tCtrl+Home", "Move selected files to top", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::MoveDown, "Move Down\tCtrl+Down", "Move selected files down", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::MoveBottom, "Move Bottom\tCtrl+End", "Move selected files to bottom", false, nullptr, false, true},
    {Where::ListPopup, nullptr, kSeparator, "", ""},
    {Where::ListPopup, nullptr, C::Check, "Check Files\tSpaceBar", "Check selected media files", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::CheckAll, "Check All Files", "Check all media files", false, nullptr, false, true},
    {Where::ListPopup, nullptr, C::Uncheck, "UnCheck Files\tSpaceBar", "Uncheck selected media files", false, "UnCheck selected media files", false, true},
    {Where::ListPopup, nullptr, C::UncheckAll, "UnCheck All Files", "Uncheck all media files", false, "UnCheck all media files", false, true},
    {Where::ListPopup, nullptr, kSeparator, "", ""},
    {Where::ListPopup, nullptr, C::DecoderSettings, "Decoder Settings\tCtrl+E", "Display the decoder settings of the selected media file", false, ""},

    {Where::ExplorerPopup, nullptr, C::AddToList, "Add To Converting List", "Add selected files to the converting list", true, nullptr, false, true},
    {Where::ExplorerPopup, nullptr, kSeparator, "", "", true},
    {Where::ExplorerPopup, nullptr, C::Properties, "Properties", "Show selected file's properties", true, nullptr, false, true},
};
// clang-format on

bool InEdition(const Row& row, MenuEdition edition)
{
    // Express loses all seven View rows (the separator included) and all three explorer-popup
    // rows, since each of them has fullOnly set.
    return edition == MenuEdition::Full || !row.fullOnly;
}

MenuItemText TextOf(const Row& row, MenuEdition edition)
{
    MenuItemText item;
    item.command = row.command;
    item.label = row.label;
    // The Express help wins only in Express and only when it is set: the list popup's Uncheck row
    // gives Express "UnCheck selected media files" and Full "Uncheck selected media files".
    item.help = edition == MenuEdition::Express && row.expressHelp ? row.expressHelp : row.help;
    item.check = row.check;
    item.translate = row.translate;
    return item;
}

// Keeps table order, which is the display order; an edition with no matching rows gets an empty
// vector, as Express does for the explorer popup.
std::vector<MenuItemText> ItemsIn(Where where, MenuEdition edition)
{
    std::vector<MenuItemText> items;
    for (const Row& row : kRows)
    {
        if (row.where == where && InEdition(row, edition))
            items.push_back(TextOf(row, edition));
    }
    return items;
}
} // namespace

// The full edition yields File, Edit, View, Convert and Help in that order; Express yields the
// same menus without View.
std::vector<MenuText> MenuBarTexts(MenuEdition edition)
{
    std::vector<MenuText> menus;
    for (const Row& row : kRows)
    {
        // Rows outside the menu bar are skipped before the title compare, so the null menu of a
        // popup row is never read.
        if (row.where != Where::MenuBar || !InEdition(row, edition))
            continue;
        // A new menu starts whenever the title differs from the previous kept row's; the compare
        // is by content. In Express the View rows are skipped, so Edit's last row is followed by
        // Convert's, giving four menus.
        if (menus.empty() || menus.back().title != row.menu)
            menus.push_back({row.menu, {}});
        menus.back().items.push_back(TextOf(row, edition));
    }
    return menus;
}

std::vector<MenuItemText> ListPopupTexts(MenuEdition edition)
{
    // Both editions get the same rows here; only the help of the Uncheck, UncheckAll and Decoder
    // Settings rows differs in Express.
    return ItemsIn(Where::ListPopup, edition);
}

std::vector<MenuItemText> ExplorerPopupTexts(MenuEdition edition)
{
    return ItemsIn(Where::ExplorerPopup, edition);
}
