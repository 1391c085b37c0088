#pragma once
// The conversion list of both editions: one row per media file in an exListCtrl, probed by
// the decoders as it is added, converted by the queue one ticked row after the other with
// live progress, edited by the list commands, filled from file dialogs, list files and drops,
// and given its own decoder and range in the decoder settings. The panel only shows what the
// window-free parts decide: probing (engine/MediaProbe), the run (engine/ConvertQueue), the
// editing commands (ListEditing), list files (MediaListFile), the loading loop and the
// decoder settings (DecoderSettings). Dialogs and boxes go through their ports.
//
// Threads: everything here runs on the GUI thread except StartConvert and StopConvert (the
// main window's start/stop thread) and the converter's notices (any thread), which reach the
// rows and the listener only through the ordered GUI dispatcher. The listener is therefore
// always called on the GUI thread.

#include "controls/exListCtrl.h"
#include "convertlist/IConvertListListner.h"
#include "convertlist/ListEditing.h"
#include "convertlist/RowRecords.h"
#include "engine/ConvertQueue.h"
#include "engine/GuiCallGroup.h"
#include "engine/interfaces/MMContract.h"

#include <atomic>
#include <wx/panel.h>
#include <wx/timer.h>

class CMMConverter;
class wxListEvent;

class CConvertListPanel : public wxPanel, public IMMConverterListener, private IEditableRows
{
    // What the queue tells the panel, forwarded to its Queue... members (the converter's
    // notices and the queue's calls share names).
    class QueueEvents final : public IConvertQueueListener
    {
    public:
        explicit QueueEvents(CConvertListPanel& panel) : m_panel(panel) {}
        void OnConvertStarting() override { m_panel.QueueStarting(); }
        void OnRowStarted(int row) override { m_panel.QueueRowStarted(row); }
        void OnRowFinished(int row, int result, RowFinish) override
        {
            m_panel.QueueRowFinished(row, result);
        }
        void OnConvertStarted() override { m_panel.QueueStarted(); }
        void OnJobEnded() override { m_panel.QueueJobEnded(); }
        void ShowItemInfo(MediaFileInfo* record) override { m_panel.QueueShowItemInfo(record); }
        void OnConvertStopping() override { m_panel.QueueStopping(); }
        void OnConvertStopped(int result, MediaFileInfo* record,
                              const std::vector<wxString>&) override
        {
            m_panel.QueueStopped(result, record);
        }

    private:
        CConvertListPanel& m_panel;
    };

    // Declared first: the public run flags below refer into the queue.
    CRowRecords m_rows;
    QueueEvents m_queueEvents{*this};
    CConvertQueue m_queue;

public:
    // The list control's identifier and the progress timer's, taken once per process.
    static const wxWindowID ID_CONVERT_LIST;
    static const wxWindowID ID_CONVERT_TIMER;
    // How often the current row's percentage is renewed.
    static constexpr int kProgressMs = 200;

    // Both main windows pass stock black (the list keeps the system colour) and 500 by 300
    // pixels; the Express window gives the list its default border (listStyle wxLC_REPORT).
    CConvertListPanel(wxWindow* parent, const wxColour& colour, const wxSize& size,
                      long listStyle = wxLC_REPORT | wxBORDER_NONE);
    ~CConvertListPanel() override;
    CConvertListPanel(const CConvertListPanel&) = delete;
    CConvertListPanel& operator=(const CConvertListPanel&) = delete;

    // Appends a row for the file and probes it: -1 when a run is in progress (nothing added)
    // or a decoder threw (a "Failed" row was added), else 0, also for a file no decoder reads
    // or whose path is too long for the record (a "Failed" row with the reason).
    int AddFile(const wxString& path);
    // The record of a row, null for none.
    MediaFileInfo* GetRecord(int row) const { return m_rows.RecordAt(row); }
    // The path a row was added under.
    wxString GetPath(int row) const { return m_rows.GetPath(row); }

    // The converter of the main window: the panel becomes its listener. Ignored during a run.
    void SetConverter(CMMConverter* converter);
    // The next file to convert (the first ticked row whose file a decoder read), or null.
    MediaFileInfo* NextCheckedItem() { return m_queue.NextCheckedItem(); }
    // Starts a run on the caller's thread once the converter holds its parameter set, which
    // params names (with it, a failed file's own output is removed): 0 when a run is in
    // progress, -1 when no row qualifies, else the converter's answer for the first file.
    int StartConvert(IMMAVParameter* params = nullptr);
    // The user's stop, on any thread: the current file ends as cancelled, its row stays ticked.
    int StopConvert() { return m_queue.StopConvert(); }
    // A start the main window accepted holds the rows as a run does, from its acceptance until
    // the run ends or the start is given up: no edits, drops, added files or decoder settings.
    void HoldForStart(bool hold) { m_held = hold; }
    // The run's state; any thread.
    ConvertRunState RunState() const { return m_queue.State(); }
    // A run is in progress, or an accepted start holds the rows; any thread.
    bool IsHeld() const { return RunState().busy || m_held; }
    // The rows a start looks at: how many, how many ticked, and how many of those a decoder
    // read.
    struct RunRows
    {
        int rows = 0;
        int ticked = 0;
        int ready = 0;
    };
    RunRows CountRunRows() const;

    // IMMConverterListener, from any thread.
    void OnConvertStarted() override;
    void OnConvertFinished(int result) override;

    // Editing commands and the queries that enable them (ListEditing.h).
    void MoveUp();
    void MoveDown();
    void MoveTop();
    void MoveBottom();
    void CheckSelected();
    void UncheckSelected();
    void CheckAll();
    void UncheckAll();
    void RemoveSelected();
    void RemoveAll();
    void RemoveUnchecked();
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanRemoveSelected() const;
    bool CanRemoveUnchecked() const;
    bool CanRemoveAll() const;
    bool CanCheckSelected() const;
    bool CanUncheckSelected() const;
    bool CanCheckAll() const;
    bool CanUncheckAll() const;

    // Files in by dialog, list files, column widths ("listcols").
    void AddFilesDialog();
    void OpenListFileDialog();
    // How many lines of the list named an existing file (each was handed to AddFile), -2
    // when the list cannot be read.
    int AddListFile(const wxString& path);
    void SaveListFile();
    wxString GetColumnWidths() const;
    void SetColumnWidths(const wxString& value);

    // The decoder settings of the first selected row (also a double-click on the list).
    void OnDecoderSettings();

    exListCtrl* m_list = nullptr;
    IConvertListListner* m_listener = nullptr;
    wxTimer m_timer;
    CMMConverter* m_converter = nullptr;

private:
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnItemDoubleClick(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    // After a click or key on the list, which may have ticked or unticked rows.
    void OnListInput(wxEvent& event);
    void SyncTicks();
    // The lines of the list file that name an existing file; false when it cannot be read.
    bool ListedFiles(const wxString& path, wxArrayString& files) const;

    // The listener, and the records it was last given (never kept once freed).
    void TellSelected(MediaFileInfo* record);
    void TellShown(MediaFileInfo* record);
    void ForgetHeld(const std::vector<CRowRecords::Row>& removing);
    void ShowRowResult(int row, const wxString& duration, const wxString& status, bool failed);
    void DeleteRow(long row);

    // The queue's calls (QueueEvents): starting and stopping on any thread, the others on the
    // GUI thread.
    void QueueStarting();
    void QueueRowStarted(int row);
    void QueueRowFinished(int row, int result);
    void QueueStarted();
    void QueueJobEnded();
    void QueueShowItemInfo(MediaFileInfo* record);
    void QueueStopping();
    void QueueStopped(int result, MediaFileInfo* record);

    // IEditableRows
    int GetRowCount() const override;
    bool IsSelected(int row) const override;
    bool IsChecked(int row) const override;
    void SetChecked(int row, bool checked) override;
    int GetCurrentRow() const override;
    bool IsBusy() const override;
    bool MoveRow(int from, int to) override;
    void RemoveRows(const std::vector<int>& rows) override;
    int GetFocusedRow() const override;
    void SelectRow(int row) override;

    std::atomic<bool> m_held{false};
    MediaFileInfo* m_heldSelected = nullptr;
    MediaFileInfo* m_heldShown = nullptr;
    // Declared last: calls posted for this panel are dropped once it goes.
    CGuiCallGroup m_calls;

    wxDECLARE_EVENT_TABLE();
};
