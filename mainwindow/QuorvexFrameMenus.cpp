// The full edition's menu bar, popup menus and tool bar.
#include "controls/exTbButton.h"
#include "engine/ResourceBitmap.h"
#include "engine/Resources.h"
#include "mainwindow/QuorvexFrame.h"
#include "mainwindow/StartStopLook.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/toolbar.h>
#include <wx/translation.h>

namespace
{
struct MenuRow
{
    int id; // -1: a separator
    const char* label;
    const char* help;
};

constexpr int kSeparator = -1;

// Labels are passed as they are: GTK cannot take "SpaceBar" as an accelerator, so the entry
// shows none, and the list's own key handler ticks and unticks on the space bar.
void AppendRows(wxMenu* menu, std::initializer_list<MenuRow> rows, wxItemKind kind = wxITEM_NORMAL,
                bool translate = false)
{
    for (const MenuRow& row : rows)
    {
        if (row.id == kSeparator)
        {
            menu->AppendSeparator();
            continue;
        }
        const wxString label = translate ? wxGetTranslation(row.label) : wxString(row.label);
        const wxString help = translate ? wxGetTranslation(row.help) : wxString(row.help);
        menu->Append(row.id, label, help, kind);
    }
}

struct ToolRow
{
    int id;
    const char* normal;
    const char* disabled; // null: the normal picture serves for both
    const char* tip;
    bool separatorAfter;
};
} // namespace

int CQuorvexFrame::BuildMenus()
{
    using F = CQuorvexFrame;
    auto* bar = new wxMenuBar;

    auto* file = new wxMenu;
    AppendRows(
        file, {
                  {F::ID_ADD_FILES, "Add Media Files...\tCtrl+F", "Add media files for converting"},
                  {kSeparator, nullptr, nullptr},
                  {F::ID_REMOVE_FILES, "Remove Files\t\tDel", "Remove selected media files"},
                  {F::ID_REMOVE_ALL, "Remove All Files\tShift+Del", "Remove all media files"},
                  {F::ID_REMOVE_UNCHECKED, "Remove UnChecked Files\tCtrl+Del",
                   "Remove unchecked media files"},
                  {kSeparator, nullptr, nullptr},
                  {F::ID_OPEN_LIST, "Open List File...\tCtrl+O", "Open a media list file"},
                  {F::ID_SAVE_LIST, "Save List File...\tCtrl+S", "Save media files list to file"},
                  {kSeparator, nullptr, nullptr},
                  {F::ID_EXIT, "Exit\tAlt+F4", "Exit system"},
              });
    bar->Append(file, "&File");

    auto* edit = new wxMenu;
    AppendRows(
        edit,
        {
            {F::ID_MOVE_UP, "Move Up\tCtrl+Up", "Move selected media files up"},
            {F::ID_MOVE_TOP, "Move Top\tCtrl+Home", "Move selected media files to top"},
            {F::ID_MOVE_DOWN, "Move Down\tCtrl+Down", "Move selected media files down"},
            {F::ID_MOVE_BOTTOM, "Move Bottom\tCtrl+End", "Move selected media files to bottom"},
            {kSeparator, nullptr, nullptr},
            {F::ID_CHECK, "Check Files\tSpaceBar", "Check selected media files"},
            {F::ID_CHECK_ALL, "Check All Files\t", "Check all media files"},
            {F::ID_UNCHECK, "UnCheck Files\tSpaceBar", "Uncheck selected media files"},
            {F::ID_UNCHECK_ALL, "UnCheck All Files\t", "Uncheck all media files"},
            {kSeparator, nullptr, nullptr},
            {F::ID_DECODER_SETTINGS, "Decoder Settings\tCtrl+E",
             "Display the decoder settings of the selected media file"},
        });
    bar->Append(edit, "&Edit");

    auto* view = new wxMenu;
    AppendRows(view,
               {{F::ID_VIEW_TOOLBAR, "Tool Bar", "Show/Hide tool bar"},
                {F::ID_VIEW_STATUSBAR, "Status Bar", "Show/Hide status bar"}},
               wxITEM_CHECK);
    view->AppendSeparator();
    AppendRows(view,
               {{F::ID_VIEW_EXPLORER, "Quick File Explorer", "Show/Hide quick file explorer"},
                {F::ID_VIEW_INFO, "Information", "Show/Hide information panel"},
                {F::ID_VIEW_PLAYER, "Media Player", "Show/Hide media player"},
                {F::ID_VIEW_SETTINGS, "Output Settings", "Show/Hide output settings panel"}},
               wxITEM_CHECK);
    bar->Append(view, "&View");

    // Coloured, bold entries are owner-drawn, which GTK menus do not offer: plain entries.
    auto* convert = new wxMenu;
    AppendRows(convert,
               {
                   {F::ID_START, "Start Converting", "Start converting"},
                   {F::ID_STOP, "Stop Converting", "Stop converting"},
                   {kSeparator, nullptr, nullptr},
                   {F::ID_OPEN_OUTPUT_FOLDER, "Open Output Folder...", "Open output folder"},
               });
    bar->Append(convert, "&Convert");

    if (wxMenu* download = m_commands->CreateDownloadMenu(LoadCodecsText(GetResPrefix())))
        bar->Append(download, "&Download");

    auto* help = new wxMenu;
    AppendRows(help, {
                         {F::ID_HELP, "Help...\tF1", "Show Quorvex help"},
                         {kSeparator, nullptr, nullptr},
                         {F::ID_ABOUT, "About...", "About..."},
                     });
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    AppendRows(
        &m_listPopup,
        {
            {F::ID_ADD_FILES, "Add Media Files...\tCtrl+F", "Add media files for converting"},
            {kSeparator, nullptr, nullptr},
            {F::ID_REMOVE_FILES, "Remove Files\t\tDel", "Remove selected media files"},
            {F::ID_REMOVE_ALL, "Remove All Files\tShift+Del", "Remove all media files"},
            {F::ID_REMOVE_UNCHECKED, "Remove UnChecked Files    \tCtrl+Del",
             "Remove unchecked media files"},
            {kSeparator, nullptr, nullptr},
            {F::ID_OPEN_OUTPUT_FOLDER, "Open Output Folder...", "Open output folder"},
            {kSeparator, nullptr, nullptr},
            {F::ID_MOVE_UP, "Move Up\tCtrl+Up", "Move selected files up"},
            {F::ID_MOVE_TOP, "Move Top\tCtrl+Home", "Move selected files to top"},
            {F::ID_MOVE_DOWN, "Move Down\tCtrl+Down", "Move selected files down"},
            {F::ID_MOVE_BOTTOM, "Move Bottom\tCtrl+End", "Move selected files to bottom"},
            {kSeparator, nullptr, nullptr},
            {F::ID_CHECK, "Check Files\tSpaceBar", "Check selected media files"},
            {F::ID_CHECK_ALL, "Check All Files", "Check all media files"},
            {F::ID_UNCHECK, "UnCheck Files\tSpaceBar", "Uncheck selected media files"},
            {F::ID_UNCHECK_ALL, "UnCheck All Files", "Uncheck all media files"},
            {kSeparator, nullptr, nullptr},
        },
        wxITEM_NORMAL, true);
    AppendRows(&m_listPopup, {{F::ID_DECODER_SETTINGS, "Decoder Settings\tCtrl+E",
                               "Display the decoder settings of the selected media file"}});

    AppendRows(&m_explorerPopup,
               {
                   {F::ID_ADD_TO_LIST, "Add To Converting List",
                    "Add selected files to the converting list"},
                   {kSeparator, nullptr, nullptr},
                   {F::ID_PROPERTIES, "Properties", "Show selected file's properties"},
               },
               wxITEM_NORMAL, true);
    return GetMenuBar() ? 0 : -1;
}

int CQuorvexFrame::BuildToolBar()
{
    m_toolBar = CreateToolBar(wxTB_FLAT | wxCLIP_CHILDREN, wxID_ANY, "toolbar");
    if (!m_toolBar)
        return -1;
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_toolBar->SetBackgroundColour(face);
    m_toolBar->SetToolBitmapSize(wxSize(24, 20));

    using F = CQuorvexFrame;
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
        auto* button =
            new exTbButton(m_toolBar, tool.id, LoadResBitmap(prefix, tool.normal),
                           tool.disabled ? LoadResBitmap(prefix, tool.disabled) : wxNullBitmap);
        button->SetToolTip(tool.tip);
        button->SetBackgroundColour(face);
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
    m_toolBar->Realize();
    return 0;
}
