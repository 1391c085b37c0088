#pragma once
// The records of the conversion list's rows, in row order, each with its tick and the path it
// was added under, owned here. The panel changes them on the GUI thread together with its
// list control. The conversion queue reads them on the thread that starts a run and on the
// thread that reports a file's end, so every access takes the lock. While a run holds the rows
// a record is never moved or freed, and only the queue writes one, on the GUI thread: the
// converter works on a copy of its file's record, whose outcome (the failed flag and error
// text) the queue takes in there. Outside a run the full edition's player also writes the
// failed flag and error text of the record it plays, on the thread that reports the failure;
// the run controller stops the player before a run starts.

#include "engine/ConvertQueue.h"
#include "engine/interfaces/MMContract.h"

#include <memory>
#include <mutex>
#include <vector>
#include <wx/string.h>

class CRowRecords final : public IConvertQueueRows
{
public:
    struct Row
    {
        std::unique_ptr<MediaFileInfo> record;
        // The path as it was added; the record cannot hold a path over 999 characters.
        wxString path;
        bool ticked = false;
    };

    CRowRecords() = default;
    ~CRowRecords() = default;
    CRowRecords(const CRowRecords&) = delete;
    CRowRecords& operator=(const CRowRecords&) = delete;

    void Insert(int at, Row row);
    // The row at from goes to index to, the rows between closing up.
    void Move(int from, int to);
    // Removes the rows (indexes ascending) and hands them over.
    std::vector<Row> Take(const std::vector<int>& rows);
    std::vector<Row> TakeAll();
    void SetTicked(int row, bool ticked);
    wxString GetPath(int row) const;
    // Every row's path, in order.
    std::vector<wxString> Paths() const;
    // The row holding the record, -1 when none does.
    int FindRow(const MediaFileInfo* record) const;

    // IConvertQueueRows, on any thread.
    int GetRowCount() override;
    bool IsChecked(int row) override;
    MediaFileInfo* GetRecord(int row) override;

    int Count() const;
    bool IsTicked(int row) const;
    MediaFileInfo* RecordAt(int row) const;

private:
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }

    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
};
