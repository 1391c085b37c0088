#pragma once
// The conversion list: one row per media file in report view, a tick image in the first
// column marking the rows to convert, and live columns (time used, time left, percentage, a
// busy animation, bold text) for the row being converted. It knows nothing of media files:
// the list panel fills the rows, tells it on the GUI thread when a row starts and finishes
// (RowStarted, RowFinished) and feeds the percentage with SetProgress.

#include <chrono>
#include <memory>
#include <vector>

#include <wx/cursor.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include "controls/ListRowTimes.h"

class ListHeaderHook;

// Queued by the control to itself: integer 0 when a row has started, 1 when it has finished.
wxDECLARE_EVENT(EVT_ROW_STATE, wxCommandEvent);
// Sent by RowStarted: the integer is the index of the row that starts.
wxDECLARE_EVENT(EVT_ROW_STARTED, wxCommandEvent);
// Sent by RowFinished: the integer is the result (exListCtrl::RowResult).
wxDECLARE_EVENT(EVT_ROW_FINISHED, wxCommandEvent);

class exListCtrl : public wxListCtrl
{
public:
    enum Column
    {
        kTickColumn = 0,
        kSourceColumn = 1,
        kSizeColumn = 2,
        kDurationColumn = 3,
        kTimeUsedColumn = 4,
        kTimeLeftColumn = 5,
        kStatusColumn = 6,
        kColumnCount = 7
    };
    // Image indexes: a row is ticked exactly when its image is kChecked.
    enum Image
    {
        kUnchecked = 0,
        kChecked = 1,
        kFirstBusyFrame = 2,
        kLastBusyFrame = 4
    };
    enum RowResult
    {
        kRowFailed = -1,
        kRowDone = 0,
        kRowCancelled = 1
    };
    // How often the current row's times and animation are renewed.
    static constexpr int kTickMs = 300;

    // The identifiers of the row timer and of EVT_ROW_STATE, taken once per process.
    static const wxWindowID ID_ROW_TIMER;
    static const wxWindowID ID_ROW_STATE;

    // The Express window keeps the default border: style wxLC_REPORT alone.
    exListCtrl(wxWindow* parent, const wxString& name, wxWindowID id = wxID_ANY,
               long style = wxLC_REPORT | wxBORDER_NONE);
    ~exListCtrl() override;

    // The converting row's start and finish (a RowResult), on the GUI thread: the list panel
    // calls them as the conversion queue's calls arrive there. Each is handled before it
    // returns, since the queue picks the next file right after a finish and must see the
    // row's new tick.
    void RowStarted(int row);
    void RowFinished(int result);

    // The row's text takes the list's own colour again (a row that never had another keeps
    // none of its own): black on the usual light background, readable under any theme.
    void UseListTextColour(long row);

    bool IsChecked(long row) const;
    void SetChecked(long row, bool checked);
    // The percentage done of the current row; other rows are ignored.
    void SetProgress(double value, int row);
    // Gives "Source File" the rest of the client width; where that is less than
    // MinSourceWidth, the size, duration and time columns give up width so that "Source File"
    // and "Status" stay in view.
    void FitSourceColumn();
    void CreateImageList(int size);
    // The narrowest "Source File" column FitSourceColumn gives while other columns can yield:
    // a file name's worth of characters.
    int MinSourceWidth() const;
    // The width a column takes at first: its heading and usual texts whole, in the header's
    // and the list's fonts.
    int DefaultWidth(int column) const;
    // The width a column has when the list is wide enough: set by the user or the settings,
    // the fitted width for "Source File".
    int WantedWidth(int column) const;
    void SetWantedWidth(int column, int width);
    // Sets a cell's text and widens its column (not "Source File") to show it whole while the
    // program runs; the width stored in the settings stays the wanted one.
    void ShowTextWhole(long row, int column, const wxString& text);
    // The column whose right divider is nearest to the mouse pointer, -1 for none.
    int HitTestDivider();

    // wx's generic list control searches downwards only; wxLIST_NEXT_ABOVE searches upwards
    // here as the native control does.
    long GetNextItem(long item, int geometry = wxLIST_NEXT_ALL,
                     int state = wxLIST_STATE_DONTCARE) const;
    // Deleting a selected row reports its deselection first, as the native control does.
    bool DeleteItem(long item);

    // Whether the current row's timer runs.
    bool IsTicking() const { return m_timer.IsRunning(); }

    wxMenu* m_popupMenu = nullptr;
    int m_curRow = -1;
    bool m_fitting = false;
    bool m_colDragging = false;
    bool m_autoFit = false;

private:
    void OnSize(wxSizeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnRowState(wxCommandEvent& event);
    void OnRowStarted(wxCommandEvent& event);
    void OnRowFinished(wxCommandEvent& event);
    void OnColBeginDrag(wxListEvent& event);
    void OnColDragging(wxListEvent& event);
    void OnColEndDrag(wxListEvent& event);
    void OnRowsPaint(wxPaintEvent& event);

    // Runs the command of the window's menu entry whose accelerator the key is; false when no
    // entry has it.
    bool RunMenuAccelerator(const wxKeyEvent& event);
    // Leaves only the row selected, as a plain click must.
    void SelectOnly(long row);

    void StartRow(int row);
    void FinishRow(int row, int result);
    void QueueRowState(int state);
    bool IsRow(long row) const { return row >= 0 && row < GetItemCount(); }
    int64_t ElapsedMicros() const;
    // The column width that shows the text whole in the list's font.
    int TextWidth(const wxString& text) const;
    // Hidden while the columns fit the list, so none appears for a fitted "Source File"
    // column; shown when they reach beyond it.
    void ShowHorizontalScrollBarWhenNeeded();
    std::vector<int> ColumnWidths() const;
    wxWindow* FindHeaderWindow() const;
    // The header's x in list coordinates (the header scrolls with the rows).
    int HeaderToList(int x) const;
    int HitTestDividerAt(int x) const;
    bool OnHeaderMouse(wxMouseEvent& event);

    // Each column's width when the list is wide enough (FitSourceColumn).
    std::vector<int> m_wanted;
    // The widths the texts shown with ShowTextWhole need, where more than m_wanted.
    std::vector<int> m_textWidths;
    wxTimer m_timer;
    int m_animFrame = kFirstBusyFrame;
    ListRowTimes m_times;
    wxFont m_rowFont;
    std::chrono::steady_clock::time_point m_startTime;
    std::unique_ptr<ListHeaderHook> m_headerHook;
    wxCursor m_resizeCursor;
    // The menu has been shown for the latest right press or key press: wx's generic list
    // asks for it itself where it has no current row, and the toolkit asks again.
    bool m_menuShownForInput = false;
    // How far from the divider a column resize was begun.
    int m_grabOffset = 0;
    // The sideways scroll position the header was last drawn at.
    int m_headerViewX = 0;

    // No erase handler: GTK 3 draws every window into a buffer it shows whole, so the rows the
    // timer rewrites every 300 ms never flicker, and wx's generic list paints its rows in a
    // window of its own that an erase handler here would not reach.

    wxDECLARE_EVENT_TABLE();
};
