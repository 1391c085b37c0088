/*
 * Builds the conversion list as a wxPanel holding one exListCtrl, whose rows line up index for
 * index with the records in m_rows; AddFile probes each file and ShowRowResult shows the outcome.
 * A run goes through m_queue, which reads m_rows. The converter's notices and the queue's calls
 * come back through QueueEvents into the Queue... members, which update rows, start and stop the
 * progress timer and tell the listener. Ticks are kept both in the control and in m_rows:
 * SetChecked, SyncTicks and QueueRowFinished copy the control's tick over, skipping the converting
 * row. Before records are freed, any removal tells the listener to drop what it was given.
 */
#include "convertlist/ConvertListPanel.h"

#include "convertlist/DecoderSettings.h"
#include "convertlist/DnDSrcFile.h"
#include "convertlist/DnDTraverser.h"
#include "convertlist/FileDialogPort.h"
#include "convertlist/InFileProp.h"
#include "convertlist/ListColumnWidths.h"
#include "convertlist/LoadingLoop.h"
#include "convertlist/MediaListFile.h"
#include "convertlist/ModalDialogPort.h"
#include "convertlist/RowTexts.h"
#include "engine/MMConverter.h"
#include "engine/MediaProbe.h"
#include "engine/PluginManager.h"
#include "engine/UserMessages.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/translation.h>
#include <wx/wupdlock.h>

// Both identifiers come from wxNewId during static initialisation, so they differ from each other;
// the event table at the end matches on them.
const wxWindowID CConvertListPanel::ID_CONVERT_LIST = wxNewId();
const wxWindowID CConvertListPanel::ID_CONVERT_TIMER = wxNewId();

namespace
{
// Red text marks a row whose probe or decoder change failed; ShowRowResult compares against it so
// an already red row is not set again.
const wxColour kFailedColour(255, 0, 0);
const char* const kListWildcard = "Media list file (*.mlt)|*.mlt";

// Passed to m_queue when the panel is built and not changed afterwards.
CConvertQueue::Options QueueOptions()
{
    CConvertQueue::Options options;
    // A failed file must not leave a partial output that could pass for a finished one; a
    // cancelled file keeps what it wrote, and its row says it was cancelled.
    options.removeIncompleteOutput = true;
    options.keepCancelledOutput = true;
    return options;
}

// Holds the list control's refits back while rows go, then fits the "Source File" column once.
class RowRemoval
{
public:
    // The freeze and the raised m_colDragging flag last exactly as long as this object, so a batch
    // of deletions refits and repaints once rather than once per row.
    explicit RowRemoval(exListCtrl* list) : m_list(list), m_frozen(list)
    {
        m_list->m_colDragging = true;
    }
    // The destructor body runs before m_frozen is destroyed, so the single fit happens while the
    // list is still frozen and is painted when it thaws; m_fitting is raised only around that
    // call.
    ~RowRemoval()
    {
        m_list->m_colDragging = false;
        m_list->m_fitting = true;
        m_list->FitSourceColumn();
        m_list->m_fitting = false;
    }
    // A copy would lower the flags and refit a second time.
    RowRemoval(const RowRemoval&) = delete;
    RowRemoval& operator=(const RowRemoval&) = delete;

private:
    exListCtrl* m_list;
    wxWindowUpdateLocker m_frozen;
};
} // namespace

// m_queue is built from m_rows and m_queueEvents, which the header declares before it, so both
// exist by the time the queue takes references to them.
CConvertListPanel::CConvertListPanel(wxWindow* parent, const wxColour& colour, const wxSize& size,
                                     long listStyle)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL, "panel"),
      m_queue(m_rows, m_queueEvents, QueueOptions()), m_timer(this, ID_CONVERT_TIMER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_list = new exListCtrl(this, "listCtrl", ID_CONVERT_LIST, listStyle);
    // Stock black means the list keeps the system colour; any other colour is applied.
    if (colour != *wxBLACK)
        m_list->SetBackgroundColour(colour);
    sizer->Add(m_list, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();

    // The window takes ownership of the drop target. A double-click opens the decoder settings,
    // and clicks and keys go to OnListInput so changed ticks are copied.
    SetDropTarget(new CDnDSrcFile(this));
    m_list->Bind(wxEVT_LEFT_DCLICK, &CConvertListPanel::OnItemDoubleClick, this);
    m_list->Bind(wxEVT_LEFT_DOWN, &CConvertListPanel::OnListInput, this);
    m_list->Bind(wxEVT_KEY_DOWN, &CConvertListPanel::OnListInput, this);
}

// The timer stops first so no progress update runs during teardown; a converter that is still
// running is stopped after it has lost its listener.
CConvertListPanel::~CConvertListPanel()
{
    if (m_timer.IsRunning())
        m_timer.Stop();
    if (m_converter)
    {
        // No notice may reach a panel that is gone.
        m_converter->SetListener(nullptr);
        if (RunState().busy)
            m_converter->Stop();
    }
    // Unbound while the list still exists, matching the constructor's Bind calls one for one.
    m_list->Unbind(wxEVT_LEFT_DCLICK, &CConvertListPanel::OnItemDoubleClick, this);
    m_list->Unbind(wxEVT_LEFT_DOWN, &CConvertListPanel::OnListInput, this);
    m_list->Unbind(wxEVT_KEY_DOWN, &CConvertListPanel::OnListInput, this);
    // The list goes while this panel is whole, so nothing it sends on its way out reaches a
    // half-destroyed handler; the records go with m_rows afterwards.
    DestroyChildren();
    m_list = nullptr;
}

// ---- adding and showing rows

int CConvertListPanel::AddFile(const wxString& path)
{
    // During a run or a held start nothing is added and the listener is not told.
    if (IsHeld())
        return -1;
    if (m_listener)
        m_listener->OnFileAdding(path.wc_str());

    // The row comes ticked, with its record as item data, in one step.
    auto record = std::make_unique<MediaFileInfo>();
    // Inserting at the current count appends; the mask sets the tick image and the record pointer
    // in one insertion. The pointer stays valid when the unique_ptr moves into m_rows below,
    // because moving a unique_ptr does not move the record.
    wxListItem item;
    item.SetId(m_list->GetItemCount());
    item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_DATA);
    item.SetImage(exListCtrl::kChecked);
    item.SetData(record.get());
    const long row = m_list->InsertItem(item);
    // Only the name is shown; the full path is kept in m_rows.
    m_list->SetItem(row, exListCtrl::kSourceColumn, wxFileName(path).GetFullName());
    m_list->SetItem(row, exListCtrl::kSizeColumn, FileSizeText(path));

    // Without a plug-in manager, result stays UnknownFormat and the record is filled by hand with
    // the same failure, so RowAfterProbe treats it like an unreadable file.
    const CPluginManager* plugins = CPluginManager::Instance();
    MediaProbeResult result = MediaProbeResult::UnknownFormat;
    if (plugins)
    {
        result = ProbeMediaFile(*plugins, path, *record);
    }
    else
    {
        record->srcPath[0] = L'\0';
        record->Reset();
        record->SetSourcePath(path.wc_str());
        record->SetErrorText(kUnknownFormatText);
        record->failed = 1;
    }

    // Read before the next line moves record away, since record is empty after the move.
    const ProbedRow look = RowAfterProbe(result, *record);
    // The record starts ticked to match the kChecked image; the SetChecked call below unticks both
    // when the probe says so.
    m_rows.Insert(row, {std::move(record), path, true});
    ShowRowResult(row, look.duration, look.status, look.failed);
    if (!look.ticked)
        SetChecked(row, false);
    // Only a throwing decoder gives -1; an unreadable file still gives 0 with a failed row.
    return result == MediaProbeResult::Threw ? -1 : 0;
}

// Row result: ShowTextWhole shows the whole duration text; UseListTextColour returns a previously
// red row to the list's colour once it succeeds.
void CConvertListPanel::ShowRowResult(int row, const wxString& duration, const wxString& status,
                                      bool failed)
{
    m_list->ShowTextWhole(row, exListCtrl::kDurationColumn, duration);
    m_list->SetItem(row, exListCtrl::kStatusColumn, status);
    if (!failed)
        m_list->UseListTextColour(row);
    else if (m_list->GetItemTextColour(row) != kFailedColour)
        m_list->SetItemTextColour(row, kFailedColour);
}

// m_heldSelected and m_heldShown remember what the listener was last given, so ForgetHeld can tell
// whether a record about to be freed is still in its hands.
void CConvertListPanel::TellSelected(MediaFileInfo* record)
{
    m_heldSelected = record;
    if (m_listener)
        m_listener->SelectItem(record);
}

void CConvertListPanel::TellShown(MediaFileInfo* record)
{
    m_heldShown = record;
    if (m_listener)
        m_listener->ShowItemInfo(record);
}

// If any removed record is the selected or shown one, both are cleared, even when only one
// matches. Rows without a record never match.
void CConvertListPanel::ForgetHeld(const std::vector<CRowRecords::Row>& removing)
{
    const bool held =
        std::any_of(removing.begin(), removing.end(),
                    [this](const CRowRecords::Row& row)
                    {
                        const MediaFileInfo* record = row.record.get();
                        return record && (record == m_heldSelected || record == m_heldShown);
                    });
    if (held)
    {
        TellSelected(nullptr);
        TellShown(nullptr);
    }
}

// The shown record is set before the selected one; a negative index or a row without a record is
// ignored.
void CConvertListPanel::OnItemSelected(wxListEvent& event)
{
    const long row = event.GetIndex();
    if (row < 0)
        return;
    if (MediaFileInfo* record = m_rows.RecordAt(row))
    {
        TellShown(record);
        TellSelected(record);
    }
}

void CConvertListPanel::OnItemDeselected(wxListEvent&)
{
    TellSelected(nullptr);
    TellShown(nullptr);
}

void CConvertListPanel::OnItemDoubleClick(wxMouseEvent&)
{
    OnDecoderSettings();
}

// Skip lets the control handle the click or key first; CallAfter runs SyncTicks once the event has
// been handled and the control's ticks are current.
void CConvertListPanel::OnListInput(wxEvent& event)
{
    event.Skip();
    // The list control ticks and unticks rows itself on these; the run reads the ticks
    // from other threads, so they are copied once the control has handled the input.
    CallAfter(&CConvertListPanel::SyncTicks);
}

void CConvertListPanel::SyncTicks()
{
    const int current = m_list->m_curRow;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
    {
        // The converting row shows its animation in place of its tick.
        if (row != current)
            m_rows.SetTicked(row, m_list->IsChecked(row));
    }
}

// Fires every kProgressMs while the timer runs; a tick that arrives after the run ended or with no
// converter does nothing.
void CConvertListPanel::OnTimer(wxTimerEvent&)
{
    const ConvertRunState run = RunState();
    if (run.busy && m_converter)
        m_list->SetProgress(m_converter->GetProgress(), run.jobRow);
}

// ---- the run

void CConvertListPanel::SetConverter(CMMConverter* converter)
{
    if (RunState().busy)
        return;
    if (m_converter && m_converter != converter)
        m_converter->SetListener(nullptr);
    m_converter = converter;
    m_queue.SetConverter(converter);
    if (converter)
        converter->SetListener(this);
}

// The queue is brought in line with m_converter only while idle, so a running queue never has its
// converter swapped.
int CConvertListPanel::StartConvert(IMMAVParameter* params)
{
    // The main window may have stored its converter in the field directly.
    if (!RunState().busy)
        m_queue.SetConverter(m_converter);
    return m_queue.StartConvert(params);
}

// Notices from the converter may come on any thread and go straight to the queue, which orders
// them.
void CConvertListPanel::OnConvertStarted()
{
    m_queue.OnConvertStarted();
}

void CConvertListPanel::OnConvertFinished(int result)
{
    m_queue.OnConvertFinished(result);
}

// Starting can come on any thread, so the listener call goes through m_calls to the GUI thread and
// is dropped if the panel is gone by then.
void CConvertListPanel::QueueStarting()
{
    m_calls.Post(
        [this]
        {
            if (m_listener)
                m_listener->OnConvertStarting();
        });
}

void CConvertListPanel::QueueRowStarted(int row)
{
    // Handled at once: the queue's calls already arrive in order on the GUI thread.
    m_list->RowStarted(row);
}

// The tick is read back from the control after RowFinished has updated the row, so m_rows matches
// what the user sees; an index outside the list, such as -1, is skipped.
void CConvertListPanel::QueueRowFinished(int row, int result)
{
    m_list->RowFinished(result);
    if (row >= 0 && row < m_list->GetItemCount())
        m_rows.SetTicked(row, m_list->IsChecked(row));
}

void CConvertListPanel::QueueJobEnded()
{
    if (m_timer.IsRunning())
        m_timer.Stop();
}

void CConvertListPanel::QueueShowItemInfo(MediaFileInfo* record)
{
    TellShown(record);
}

void CConvertListPanel::QueueStopping()
{
    m_calls.Post(
        [this]
        {
            if (m_listener)
                m_listener->OnConvertStopping();
        });
}

// Unlike starting and stopping, this arrives on the GUI thread and calls the listener directly.
void CConvertListPanel::QueueStopped(int result, MediaFileInfo* record)
{
    if (m_listener)
        m_listener->OnConvertStopped(result, record);
}

// Started only when not already running, so a repeated notice does not reset the interval.
void CConvertListPanel::QueueStarted()
{
    if (m_listener)
        m_listener->OnConvertStarted();
    if (!m_timer.IsRunning())
        m_timer.Start(kProgressMs, wxTIMER_CONTINUOUS);
}

// ---- editing

int CConvertListPanel::GetRowCount() const
{
    return m_list->GetItemCount();
}

bool CConvertListPanel::IsSelected(int row) const
{
    return (m_list->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
}

bool CConvertListPanel::IsChecked(int row) const
{
    return m_list->IsChecked(row);
}

// The converting row's tick is not copied, the same rule SyncTicks keeps.
void CConvertListPanel::SetChecked(int row, bool checked)
{
    m_list->SetChecked(row, checked);
    if (row != m_list->m_curRow)
        m_rows.SetTicked(row, m_list->IsChecked(row));
}

int CConvertListPanel::GetCurrentRow() const
{
    return m_list->m_curRow;
}

bool CConvertListPanel::IsBusy() const
{
    return IsHeld();
}

// Counts the ticks in m_rows, the copy the run reads. For example, three rows with two ticked, one
// of which no decoder read, give {3, 2, 1}.
CConvertListPanel::RunRows CConvertListPanel::CountRunRows() const
{
    RunRows counted;
    counted.rows = m_rows.Count();
    for (int row = 0; row < counted.rows; ++row)
    {
        if (!m_rows.IsTicked(row))
            continue;
        ++counted.ticked;
        const MediaFileInfo* record = m_rows.RecordAt(row);
        if (record && record->infoValid)
            ++counted.ready;
    }
    return counted;
}

// Out-of-range indices give false and the same index gives true without change. A new row goes in
// after the target when moving down, so it lands on the target once the source is deleted. For
// example, from 1 to 3: insert at 4, source stays 1, and after deleting 1 the new row sits at 3.
// From 3 to 1: insert at 1, the source shifts to 4 and is deleted.
bool CConvertListPanel::MoveRow(int from, int to)
{
    const int count = m_list->GetItemCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    if (from == to)
        return true;
    // A new row at the target, the old one copied into it and deleted.
    const long inserted =
        m_list->InsertItem(to > from ? to + 1 : to, wxString(), exListCtrl::kUnchecked);
    if (inserted < 0)
        return false;
    const long source = from < inserted ? from : from + 1;
    m_list->SetChecked(inserted, m_list->IsChecked(source));
    // The record pointer, colour and every text column are copied, so the moved row looks the same
    // as before.
    m_list->SetItemPtrData(inserted, m_list->GetItemData(source));
    m_list->SetItemTextColour(inserted, m_list->GetItemTextColour(source));
    for (int column = exListCtrl::kSourceColumn; column < m_list->GetColumnCount(); ++column)
        m_list->SetItem(inserted, column, m_list->GetItemText(source, column));
    DeleteRow(source);
    // m_rows follows the control so the records stay aligned with the rows.
    m_rows.Move(from, to);
    // The moved row is selected and focused so the next move command finds it.
    m_list->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    return true;
}

void CConvertListPanel::DeleteRow(long row)
{
    // wx's generic list miscounts its selection when a selected row is deleted; a row
    // deselected first is counted right (and reports its deselection as before).
    m_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    m_list->DeleteItem(row);
}

// With rows in ascending order, deleting from the last one backwards keeps each remaining index
// valid; m_rows takes the same list after the control. The removal scope ends first, so the list
// has refitted before the listener is told. The records stay alive in removing until this function
// returns.
void CConvertListPanel::RemoveRows(const std::vector<int>& rows)
{
    std::vector<CRowRecords::Row> removing;
    {
        RowRemoval removal(m_list);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            DeleteRow(*row);
        removing = m_rows.Take(rows);
    }
    // Told before the records are freed, whether or not the rows were selected.
    ForgetHeld(removing);
}

// -1 when no row has the focus.
int CConvertListPanel::GetFocusedRow() const
{
    return m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

void CConvertListPanel::SelectRow(int row)
{
    m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Each editing command and query forwards to the ListEditing function of the same name, which
// works on the panel through IEditableRows.
void CConvertListPanel::MoveUp()
{
    ::MoveUp(*this);
}

void CConvertListPanel::MoveDown()
{
    ::MoveDown(*this);
}

void CConvertListPanel::MoveTop()
{
    ::MoveTop(*this);
}

void CConvertListPanel::MoveBottom()
{
    ::MoveBottom(*this);
}

void CConvertListPanel::CheckSelected()
{
    ::CheckSelected(*this);
}

void CConvertListPanel::UncheckSelected()
{
    ::UncheckSelected(*this);
}

void CConvertListPanel::CheckAll()
{
    ::CheckAll(*this);
}

void CConvertListPanel::UncheckAll()
{
    ::UncheckAll(*this);
}

void CConvertListPanel::RemoveSelected()
{
    ::RemoveSelected(*this);
}

void CConvertListPanel::RemoveUnchecked()
{
    ::RemoveUnchecked(*this);
}

// The records live in removing until the function returns, which is after the listener has let go
// and the control has been emptied.
void CConvertListPanel::RemoveAll()
{
    if (IsHeld())
        return;
    // The window and the player let go of their record before it is freed.
    TellSelected(nullptr);
    TellShown(nullptr);
    std::vector<CRowRecords::Row> removing;
    {
        RowRemoval removal(m_list);
        m_list->DeleteAllItems();
        removing = m_rows.TakeAll();
    }
}

bool CConvertListPanel::CanMoveUp() const
{
    return ::CanMoveUp(*this);
}

bool CConvertListPanel::CanMoveDown() const
{
    return ::CanMoveDown(*this);
}

bool CConvertListPanel::CanRemoveSelected() const
{
    return ::CanRemoveSelected(*this);
}

bool CConvertListPanel::CanRemoveUnchecked() const
{
    return ::CanRemoveUnchecked(*this);
}

bool CConvertListPanel::CanRemoveAll() const
{
    return ::CanRemoveAll(*this);
}

bool CConvertListPanel::CanCheckSelected() const
{
    return ::CanCheckSelected(*this);
}

bool CConvertListPanel::CanUncheckSelected() const
{
    return ::CanUncheckSelected(*this);
}

bool CConvertListPanel::CanCheckAll() const
{
    return ::CanCheckAll(*this);
}

bool CConvertListPanel::CanUncheckAll() const
{
    return ::CanUncheckAll(*this);
}

// ---- dialogs, list files, column widths

void CConvertListPanel::AddFilesDialog()
{
    // ChooseFiles returns false when the user cancels. RunLoadingLoop calls AddFile for each path,
    // and AddFile's result is not checked.
    FileDialogRequest request;
    request.parent = this;
    request.message = _("Select media files for converting");
    request.wildcard = "*.*";
    request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE;
    request.name = "filedlg";
    wxArrayString paths;
    if (!FileDialogs().ChooseFiles(request, paths))
        return;
    // The chooser hands its selection over in an order of its own.
    SortInNameOrder(paths);
    LoadingLoopOptions options;
    options.parent = this;
    options.focusFirst = false;
    RunLoadingLoop(
        paths, [this](const wxString& path) { AddFile(path); }, options);
    // The keys go to the new rows (Ctrl+A, Space), not to wherever the dialogs left them.
    m_list->SetFocus();
}

void CConvertListPanel::OpenListFileDialog()
{
    FileDialogRequest request;
    request.parent = this;
    request.message = _("Open list file");
    request.wildcard = kListWildcard;
    request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    request.name = "filedlg";
    wxArrayString paths;
    if (!FileDialogs().ChooseFiles(request, paths) || paths.empty())
        return;
    // Only the first chosen path is used.
    const wxString& path = paths[0];
    wxArrayString files;
    if (!ListedFiles(path, files))
    {
        ShowUserMessage(wxString::Format(_("Failed to open list file '%s'."), path), _("Quorvex"),
                        wxOK | wxICON_ERROR);
        return;
    }
    if (files.empty())
    {
        ShowUserMessage(
            wxString::Format(_("Cannot find valid media files in list file '%s'."), path),
            _("Quorvex"), wxOK | wxICON_ERROR);
        return;
    }
    // A long list takes a while to probe: it goes in behind the loading loop's progress, which
    // the user may cancel, keeping what was added so far.
    Update();
    LoadingLoopOptions options;
    options.parent = this;
    const size_t added = RunLoadingLoop(
        files, [this](const wxString& file) { AddFile(file); }, options);
    ShowUserMessage(
        wxString::Format(
            _("Adding media files from list file '%s' successfully, %d files were added."), path,
            static_cast<int>(added)),
        _("Quorvex"), wxOK | wxCENTRE);
}

// Lines that do not name an existing regular file are skipped silently. A readable list with no
// such line still returns true. Names are appended to files without clearing it first.
bool CConvertListPanel::ListedFiles(const wxString& path, wxArrayString& files) const
{
    MediaListContent content;
    if (!ReadMediaList(path, content))
        return false;
    for (const wxString& line : content.lines)
    {
        if (IsRegularFile(line))
            files.push_back(line);
    }
    return true;
}

// The result counts the listed files, whether or not AddFile accepted each; probeAhead lives until
// the loop ends.
int CConvertListPanel::AddListFile(const wxString& path)
{
    wxArrayString files;
    if (!ListedFiles(path, files))
        return -2;
    // The files are probed ahead while their rows go in.
    const CProbeAhead probeAhead(std::vector<wxString>(files.begin(), files.end()));
    for (const wxString& file : files)
        AddFile(file);
    return static_cast<int>(files.size());
}

void CConvertListPanel::SaveListFile()
{
    FileDialogRequest request;
    request.parent = this;
    request.message = _("Save list file");
    request.wildcard = kListWildcard;
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    request.name = "filedlg";
    wxArrayString paths;
    if (!FileDialogs().ChooseFiles(request, paths) || paths.empty())
        return;
    // The path the list is saved under may differ from the typed one; only then is the user asked
    // about replacing it here.
    const wxString path = ListFilePathFor(paths[0]);
    // The dialog asked about the name as typed, not about the one the list is saved under.
    if (path != paths[0] && wxFileName::Exists(path) &&
        ShowUserMessage(
            wxString::Format(_("The file '%s' already exists. Do you want to replace it?"), path),
            _("Quorvex"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return;
    // Paths are taken from m_rows in row order; UnlistablePaths counts those WriteMediaList could
    // not write.
    const std::vector<wxString> rows = m_rows.Paths();
    if (!WriteMediaList(path, rows))
    {
        ShowUserMessage(wxString::Format(_("Failed to create list file '%s'."), path), _("Quorvex"),
                        wxOK | wxICON_ERROR);
        return;
    }
    if (const size_t leftOut = UnlistablePaths(rows); leftOut > 0)
        ShowUserMessage(wxString::Format(_("Media files list was saved to '%s' without %d of its "
                                           "files: a list file cannot hold a file name with a "
                                           "line break."),
                                         path, static_cast<int>(leftOut)),
                        _("Quorvex"), wxOK | wxICON_WARNING);
    else
        ShowUserMessage(
            wxString::Format(_("Media files list was successfully saved to '%s'."), path),
            _("Quorvex"), wxOK | wxCENTRE);
}

wxString CConvertListPanel::GetColumnWidths() const
{
    std::vector<int> widths;
    // The widths the columns have when the list is wide enough, not those a narrow window
    // squeezed them to.
    for (int column = 0; column < m_list->GetColumnCount(); ++column)
        widths.push_back(m_list->WantedWidth(column));
    return FormatColumnWidths(widths);
}

// Stored widths are applied only when they are not the former defaults; either way, automatic
// fitting is switched on and the Source column is fitted.
void CConvertListPanel::SetColumnWidths(const wxString& value)
{
    const std::vector<ColumnWidth> stored = ParseColumnWidths(value, m_list->GetColumnCount());
    // Widths an earlier version chose by itself give way to those the list's font gives now.
    if (!IsFormerDefaultWidths(stored))
        for (const ColumnWidth& width : stored)
            m_list->SetWantedWidth(width.column, width.width);
    m_list->m_autoFit = true;
    m_list->FitSourceColumn();
}

// ---- decoder settings

void CConvertListPanel::OnDecoderSettings()
{
    if (IsHeld())
        return;
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    MediaFileInfo* record = m_rows.RecordAt(row);
    if (!record)
        return;
    CPluginEntry* const oldDecoder = record->decoder;
    const bool oldValid = record->infoValid != 0;

    {
        CInFileProp dialog(this, wxEmptyString, wxSize(335, 282));
        dialog.SetMediaFile(record);
        if (ModalDialogs().ShowModal(dialog) != 0)
            return;
    }
    // The chosen range is saved before ReprobeRecord, which may reset the record.
    const MediaRange chosen{record->rangeStart, record->rangeEnd};

    // With the decoder unchanged only the range can differ, so only the duration text is
    // refreshed.
    if (record->decoder == oldDecoder)
    {
        if (record->infoValid)
            m_list->ShowTextWhole(
                row, exListCtrl::kDurationColumn,
                DurationColumnText(record->rangeStart, record->rangeEnd, record->duration));
        return;
    }
    // The listener is told before ReprobeRecord changes the record.
    if (m_listener)
        m_listener->OnItemEditing(record);
    // A row that was already readable keeps its tick, so a user's untick stands; a newly readable
    // row is ticked, and a failed one is unticked.
    if (ReprobeRecord(*record, oldValid, chosen) == ReprobeResult::Ready)
    {
        ShowRowResult(row,
                      DurationColumnText(record->rangeStart, record->rangeEnd, record->duration),
                      kReadyText, false);
        if (!oldValid)
            SetChecked(row, true);
    }
    else
    {
        ShowRowResult(row, wxString(), kFailedText, true);
        SetChecked(row, false);
    }
    TellShown(record);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CConvertListPanel, wxPanel)
    EVT_LIST_ITEM_SELECTED(CConvertListPanel::ID_CONVERT_LIST, CConvertListPanel::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(CConvertListPanel::ID_CONVERT_LIST, CConvertListPanel::OnItemDeselected)
    EVT_TIMER(CConvertListPanel::ID_CONVERT_TIMER, CConvertListPanel::OnTimer)
wxEND_EVENT_TABLE()
    // clang-format on
