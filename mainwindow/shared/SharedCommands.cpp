/*
 * Binds the list commands, their enable updates, Exit, the Download range, Help and About on one
 * frame, and reads the list panel to answer and run them. A menu event maps its identifier back to
 * a Command through the window's table; an update event asks the list rules with a state read
 * fresh from the panel each time. A removal first hands the records it will free to the
 * before-remove callback, then calls the panel. The destructor unbinds what the constructor bound,
 * so both must test the same conditions.
 */
#include "mainwindow/shared/SharedCommands.h"

#include "convertlist/ConvertListPanel.h"
#include "convertlist/ModalDialogPort.h"
#include "engine/AppUtils.h"
#include "engine/UserMessages.h"
#include "mainwindow/shared/DesktopShell.h"
#include "mainwindow/shared/DownloadMenu.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

CSharedCommands::CSharedCommands(wxFrame& frame, const SharedCommandIds& ids,
                                 const wxString& helpBookFile, const AboutEdition& about)
    : m_frame(frame), m_ids(ids), m_about(about), m_help(helpBookFile)
{
    for (const int id : RunIds())
        m_frame.Bind(wxEVT_MENU, &CSharedCommands::OnListCommand, this, id);
    // Every list command gets an update handler, start/stop and Add To List included, even though
    // RunIds leaves their menu events to the window.
    for (const int id : UpdateIds())
        m_frame.Bind(wxEVT_UPDATE_UI, &CSharedCommands::OnListUpdate, this, id);
    // IdOf gives -1 for a command this window lacks; nothing is bound for it then.
    if (IdOf(Command::Exit) >= 0)
        m_frame.Bind(wxEVT_MENU, &CSharedCommands::OnExit, this, IdOf(Command::Exit));
    // One handler covers the whole range: were kMaxDownloadEntries 10 and downloadFirst 500,
    // identifiers 500 to 509 reach OnDownload.
    if (m_ids.downloadFirst >= 0)
        m_frame.Bind(wxEVT_MENU, &CSharedCommands::OnDownload, this, m_ids.downloadFirst,
                     m_ids.downloadFirst + kMaxDownloadEntries - 1);
    if (IdOf(Command::Help) >= 0)
        m_frame.Bind(wxEVT_MENU, &CSharedCommands::OnHelp, this, IdOf(Command::Help));
    if (IdOf(Command::About) >= 0)
        m_frame.Bind(wxEVT_MENU, &CSharedCommands::OnAbout, this, IdOf(Command::About));
}

// m_ids is const, so RunIds, UpdateIds and IdOf give the same identifiers here as in the
// constructor and every binding is matched.
CSharedCommands::~CSharedCommands()
{
    for (const int id : RunIds())
        m_frame.Unbind(wxEVT_MENU, &CSharedCommands::OnListCommand, this, id);
    for (const int id : UpdateIds())
        m_frame.Unbind(wxEVT_UPDATE_UI, &CSharedCommands::OnListUpdate, this, id);
    if (IdOf(Command::Exit) >= 0)
        m_frame.Unbind(wxEVT_MENU, &CSharedCommands::OnExit, this, IdOf(Command::Exit));
    if (m_ids.downloadFirst >= 0)
        m_frame.Unbind(wxEVT_MENU, &CSharedCommands::OnDownload, this, m_ids.downloadFirst,
                       m_ids.downloadFirst + kMaxDownloadEntries - 1);
    if (IdOf(Command::Help) >= 0)
        m_frame.Unbind(wxEVT_MENU, &CSharedCommands::OnHelp, this, IdOf(Command::Help));
    if (IdOf(Command::About) >= 0)
        m_frame.Unbind(wxEVT_MENU, &CSharedCommands::OnAbout, this, IdOf(Command::About));
}

std::vector<int> CSharedCommands::RunIds() const
{
    std::vector<int> ids;
    for (const CommandId& row : m_ids.commands)
    {
        // Start/stop is the run's, Add To List the explorer's.
        const bool windowRuns = row.command == Command::AddToList ||
                                row.command == Command::StartStop ||
                                row.command == Command::Start || row.command == Command::Stop;
        if (IsListCommand(row.command) && !windowRuns)
            ids.push_back(row.id);
    }
    return ids;
}

std::vector<int> CSharedCommands::UpdateIds() const
{
    std::vector<int> ids;
    for (const CommandId& row : m_ids.commands)
    {
        if (IsListCommand(row.command))
            ids.push_back(row.id);
    }
    return ids;
}

wxMenu* CSharedCommands::CreateDownloadMenu(const wxString& codecsText)
{
    const std::vector<CodecMenuItem> items = DownloadMenuItems(codecsText);
    // Stored before the empty check, so a text that gives no items also clears the addresses of an
    // earlier menu.
    m_downloadUrls = DownloadAddresses(items);
    if (items.empty())
        return nullptr;
    auto* menu = new wxMenu;
    // Separators take no identifier, so the n-th named item (from 0) gets downloadFirst + n, which
    // OnDownload turns back into n.
    int id = m_ids.downloadFirst;
    for (const CodecMenuItem& item : items)
    {
        if (item.separator)
            menu->AppendSeparator();
        else
            menu->Append(id++, item.name, "Download " + item.name);
    }
    return menu;
}

ListCommandState CSharedCommands::ReadListState() const
{
    // Without a flag the window counts as not starting.
    const bool windowStarting = m_windowStarting && m_windowStarting->load();
    if (!m_list)
        return RunCommandState({}, false, windowStarting);
    ListCommandState state = RunCommandState(m_list->RunState(), m_list->IsHeld(), windowStarting);
    const exListCtrl* list = m_list->m_list;
    state.rows = list->GetItemCount();
    // Searching from -1 finds the first selected row, or -1 when none is selected, and then
    // firstSelectedHasRecord stays false.
    state.firstSelected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    state.firstSelectedHasRecord =
        state.firstSelected >= 0 && m_list->GetRecord(state.firstSelected) != nullptr;
    state.canRemoveSelected = m_list->CanRemoveSelected();
    state.canRemoveUnchecked = m_list->CanRemoveUnchecked();
    state.canMoveDown = m_list->CanMoveDown();
    state.canCheckSelected = m_list->CanCheckSelected();
    state.canUncheckSelected = m_list->CanUncheckSelected();
    state.canCheckAll = m_list->CanCheckAll();
    state.canUncheckAll = m_list->CanUncheckAll();
    return state;
}

bool CSharedCommands::IsEnabled(Command command) const
{
    // Without a list there is nothing its commands could act on.
    return m_list && IsListCommandEnabled(command, ReadListState());
}

std::vector<MediaFileInfo*> CSharedCommands::RecordsRemovedBy(Command command) const
{
    std::vector<MediaFileInfo*> records;
    // A held list yields no records, so the before-remove callback hears nothing while a start or
    // run holds the rows.
    if (!m_list || m_list->IsHeld())
        return records;
    const exListCtrl* list = m_list->m_list;
    for (int row = 0; row < list->GetItemCount(); ++row)
    {
        // The row at m_curRow is never reported, whatever the command.
        if (row == list->m_curRow)
            continue;
        bool goes = false;
        switch (command)
        {
        case Command::RemoveFiles:
            // Example: four rows, rows 1 and 3 selected, m_curRow 3: RemoveFiles reports only row
            // 1's record.
            goes = list->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED;
            break;
        case Command::RemoveUnchecked:
            goes = !list->IsChecked(row);
            break;
        case Command::RemoveAll:
            goes = true;
            break;
        default:
            break;
        }
        // Rows without a record are left out.
        if (MediaFileInfo* record = goes ? m_list->GetRecord(row) : nullptr)
            records.push_back(record);
    }
    return records;
}

void CSharedCommands::RunListCommand(Command command)
{
    if (!m_list)
        return;
    // This pass runs before the removal below, so the callback sees the records while they still
    // exist.
    switch (command)
    {
    case Command::RemoveFiles:
    case Command::RemoveAll:
    case Command::RemoveUnchecked:
        if (m_beforeRemove)
        {
            const std::vector<MediaFileInfo*> records = RecordsRemovedBy(command);
            // An empty set is not passed on.
            if (!records.empty())
                m_beforeRemove(records);
        }
        break;
    default:
        break;
    }
    switch (command)
    {
    case Command::AddFiles:
        m_list->AddFilesDialog();
        break;
    case Command::RemoveFiles:
        m_list->RemoveSelected();
        break;
    case Command::RemoveAll:
        m_list->RemoveAll();
        break;
    case Command::RemoveUnchecked:
        m_list->RemoveUnchecked();
        break;
    case Command::OpenList:
        m_list->OpenListFileDialog();
        break;
    case Command::SaveList:
        m_list->SaveListFile();
        break;
    case Command::MoveUp:
        m_list->MoveUp();
        break;
    case Command::MoveTop:
        m_list->MoveTop();
        break;
    case Command::MoveDown:
        m_list->MoveDown();
        break;
    case Command::MoveBottom:
        m_list->MoveBottom();
        break;
    case Command::Check:
        m_list->CheckSelected();
        break;
    case Command::Uncheck:
        m_list->UncheckSelected();
        break;
    case Command::CheckAll:
        m_list->CheckAll();
        break;
    case Command::UncheckAll:
        m_list->UncheckAll();
        break;
    case Command::DecoderSettings:
        m_list->OnDecoderSettings();
        break;
    default:
        // The windows' own commands, start/stop and the explorer's included.
        break;
    }
}

void CSharedCommands::OpenDownload(int index)
{
    const wxString address = DownloadAddressAt(m_downloadUrls, index);
    // An index that yields no address opens nothing and shows no box.
    if (address.empty())
        return;
    bool opened = false;
    {
        // The busy cursor is scoped so it ends before any error box appears.
        wxBusyCursor busy;
        opened = DesktopShell().OpenAddress(address);
    }
    if (!opened)
        ShowUserMessage(wxString::Format(_("'%s' cannot be opened: no web browser could be "
                                           "started on this desktop."),
                                         address),
                        "Quorvex", wxOK | wxICON_ERROR, &m_frame);
}

void CSharedCommands::ShowHelp()
{
    m_help.Display(GetAppDir());
}

void CSharedCommands::ShowAbout()
{
    CAboutDlg dialog(&m_frame, m_about.title, wxSize(kAboutWidth, kAboutHeight), m_about);
    ModalDialogs().ShowModal(dialog);
}

void CSharedCommands::OnListCommand(wxCommandEvent& event)
{
    // Identifiers missing from the table are ignored.
    if (const auto command = CommandForId(m_ids.commands, event.GetId()))
        RunListCommand(*command);
}

void CSharedCommands::OnListUpdate(wxUpdateUIEvent& event)
{
    // Without a command for the identifier the entry keeps its current state.
    if (const auto command = CommandForId(m_ids.commands, event.GetId()))
        event.Enable(IsEnabled(*command));
}

void CSharedCommands::OnExit(wxCommandEvent&)
{
    // Close(false) sends a close event that can be vetoed, so the window's close handler may still
    // keep the window open.
    m_frame.Close(false);
}

void CSharedCommands::OnDownload(wxCommandEvent& event)
{
    // The offset from downloadFirst is the item's index among the named download entries.
    OpenDownload(event.GetId() - m_ids.downloadFirst);
}

void CSharedCommands::OnHelp(wxCommandEvent&)
{
    ShowHelp();
}

void CSharedCommands::OnAbout(wxCommandEvent&)
{
    ShowAbout();
}
