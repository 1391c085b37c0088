// The full edition's menu bar, popup menus and tool bar.
#include "controls/exTbButton.h"
#include "engine/Resources.h"
#include "engine/gui/ResourceBitmap.h"
#include "mainwindow/QuorvexFrame.h"
#include "mainwindow/shared/MenuBuilder.h"
#include "mainwindow/shared/StartStopLook.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

namespace
{
// One row of the tool bar's table: the identifier the button sends, its two picture names under
// the resource prefix, its tool tip, and whether a separator follows it.
struct ToolRow
{
    int id;
    const char* normal;
    const char* disabled; // null: the normal picture serves for both
    const char* tip;
    bool separatorAfter;
};
} // namespace

// Built once on the first call, as a function-local static, so every caller gets the same table.
// Each Command maps to the frame identifier of the same name. ID_DOWNLOAD_FIRST is not in it.
const CommandTable& FullCommandTable()
{
    using C = Command;
    using F = CQuorvexFrame;
    static const CommandTable table = {
        {C::AddFiles, F::ID_ADD_FILES},
        {C::AddToList, F::ID_ADD_TO_LIST},
        {C::Properties, F::ID_PROPERTIES},
        {C::RemoveFiles, F::ID_REMOVE_FILES},
        {C::RemoveAll, F::ID_REMOVE_ALL},
        {C::RemoveUnchecked, F::ID_REMOVE_UNCHECKED},
        {C::OpenList, F::ID_OPEN_LIST},
        {C::SaveList, F::ID_SAVE_LIST},
        {C::Exit, F::ID_EXIT},
        {C::MoveUp, F::ID_MOVE_UP},
        {C::MoveTop, F::ID_MOVE_TOP},
        {C::MoveDown, F::ID_MOVE_DOWN},
        {C::MoveBottom, F::ID_MOVE_BOTTOM},
        {C::Check, F::ID_CHECK},
        {C::Uncheck, F::ID_UNCHECK},
        {C::CheckAll, F::ID_CHECK_ALL},
        {C::UncheckAll, F::ID_UNCHECK_ALL},
        {C::DecoderSettings, F::ID_DECODER_SETTINGS},
        {C::OpenOutputFolder, F::ID_OPEN_OUTPUT_FOLDER},
        {C::ViewToolBar, F::ID_VIEW_TOOLBAR},
        {C::ViewStatusBar, F::ID_VIEW_STATUSBAR},
        {C::ViewExplorer, F::ID_VIEW_EXPLORER},
        {C::ViewInfo, F::ID_VIEW_INFO},
        {C::ViewPlayer, F::ID_VIEW_PLAYER},
        {C::ViewSettings, F::ID_VIEW_SETTINGS},
        {C::StartStop, F::ID_START_STOP},
        {C::Start, F::ID_START},
        {C::Stop, F::ID_STOP},
        {C::Help, F::ID_HELP},
        {C::About, F::ID_ABOUT},
    };
    return table;
}

int CQuorvexFrame::BuildMenus()
{
    // The menu bar, both popups and the download submenu take their identifiers from the same
    // table, so a command picked from any of them reaches the same handler. m_commands must
    // already exist, since it is dereferenced here.
    SetMenuBar(BuildMenuBar(MenuEdition::Full, FullCommandTable(),
                            m_commands->CreateDownloadMenu(LoadCodecsText(GetResPrefix()))));
    AppendMenuItems(m_listPopup, ListPopupTexts(MenuEdition::Full), FullCommandTable());
    AppendMenuItems(m_explorerPopup, ExplorerPopupTexts(MenuEdition::Full), FullCommandTable());
    // Success is judged only by whether a menu bar ended up set: 0 if so, else -1. The popups'
    // filling is not checked.
    return GetMenuBar() ? 0 : -1;
}

int CQuorvexFrame::BuildToolBar()
{
    // A null bar makes the method return -1 before any tool is added.
    m_toolBar = CreateToolBar(wxTB_FLAT | wxCLIP_CHILDREN, wxID_ANY, "toolbar");
    if (!m_toolBar)
        return -1;
    // The bar and every button take the system's button-face colour, so the buttons' backgrounds
    // match the bar.
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_toolBar->SetBackgroundColour(face);
    m_toolBar->SetToolBitmapSize(wxSize(24, 20));

    using F = CQuorvexFrame;
    // Rows appear on the bar in this order. Separators after Save list, Decoder settings, Move to
    // bottom, Uncheck all and Start/Stop give six groups; the last row has none.
    const ToolRow tools[] = {
        {F::ID_ADD_FILES, "add1.png", "add2.png", "Add media files for converting", false},
        {F::ID_REMOVE_FILES, "remove1.png", "remove2.png", "Remove selected media files", false},
        {F::ID_OPEN_LIST, "openlist1.png", "openlist2.png", "Open a media list file", false},
        {F::ID_SAVE_LIST, "savelist1.png", "savelist2.png", "Save media files list to file", true},
        {F::ID_DECODER_SETTINGS, "prop1.png", "prop2.png",
         "Display the decoder settings of the selected media file", true},
        {F::ID_MOVE_UP, "up1.png", "up2.png", "Move selected media files up", false},
        {F::ID_MOVE_TOP, "top1.png", "top2.png", "Move selected media files to top", false},
        {F::ID_MOVE_DOWN, "down1.png", "down2.png", "Move selected media files down", false},
        {F::ID_MOVE_BOTTOM, "bottom1.png", "bottom2.png", "Move selected media files to bottom",
         true},
        {F::ID_CHECK, "check1.png", "check2.png", "Check selected media files", false},
        {F::ID_CHECK_ALL, "checkall1.png", "checkall2.png", "Check all media files", false},
        {F::ID_UNCHECK, "uncheck1.png", "uncheck2.png", "Uncheck selected media files", false},
        {F::ID_UNCHECK_ALL, "uncheckall1.png", "uncheckall2.png", "Uncheck all media files", true},
        {F::ID_START_STOP, "convert1.png", "convert2.png", "Start converting", true},
        {F::ID_OPEN_OUTPUT_FOLDER, "jump2out1.png", nullptr, "Open output folder", false},
    };
    const wxString& prefix = GetResPrefix();
    for (const ToolRow& tool : tools)
    {
        // Each tool is an exTbButton control added with AddControl rather than a plain tool, which
        // is why GetStartStopTool finds it with FindControl. A row with no disabled name passes
        // wxNullBitmap.
        auto* button =
            new exTbButton(m_toolBar, tool.id, LoadResBitmap(prefix, tool.normal),
                           tool.disabled ? LoadResBitmap(prefix, tool.disabled) : wxNullBitmap);
        button->SetToolTip(tool.tip);
        button->SetBackgroundColour(face);
        // The Start/Stop button starts with the idle look's colour and label. ShowStartStopLook
        // later swaps its colour, pictures, label and tip when a run starts or stops.
        if (tool.id == F::ID_START_STOP)
        {
            const StartStopLook& look = StartStopLookFor(false);
            button->SetForegroundColour(look.labelColour);
            button->SetLabel(look.label, true);
        }
        m_toolBar->AddControl(button);
        if (tool.separatorAfter)
            m_toolBar->AddSeparator();
    }
    // Lays out the added controls. ShowStartStopLook calls it again after changing the button.
    m_toolBar->Realize();
    return 0;
}
