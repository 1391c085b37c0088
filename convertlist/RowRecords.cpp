/*
 * Holds the list's rows in one vector behind one mutex, which every public method takes for its
 * whole body, with IsRow called only while it is held. Indexes out of range are ignored, or
 * answered with an empty path, null, false or -1. The three IConvertQueueRows methods forward to
 * Count, IsTicked and RecordAt, which lock on their own, so the forwarders must not lock first:
 * the mutex is not recursive.
 */
#include "convertlist/RowRecords.h"

#include <algorithm>
#include <utility>

void CRowRecords::Insert(int at, Row row)
{
    std::lock_guard lock(m_mutex);
    // An index before the start inserts first and one past the end appends: with 4 rows, 9 becomes
    // 4.
    at = std::clamp(at, 0, static_cast<int>(m_rows.size()));
    m_rows.insert(m_rows.begin() + at, std::move(row));
}

void CRowRecords::Move(int from, int to)
{
    std::lock_guard lock(m_mutex);
    if (!IsRow(from) || !IsRow(to) || from == to)
        return;
    // Rotating by one place: from 1 to 3 in A B C D gives A C D B; from 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(m_rows.begin() + from, m_rows.begin() + from + 1, m_rows.begin() + to + 1);
    else
        std::rotate(m_rows.begin() + to, m_rows.begin() + from, m_rows.begin() + from + 1);
}

std::vector<CRowRecords::Row> CRowRecords::Take(const std::vector<int>& rows)
{
    std::lock_guard lock(m_mutex);
    std::vector<Row> taken;
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    // next walks the sorted indexes once beside the rows: taking {1, 3} of A B C D E returns B D
    // and keeps A C E, and duplicates or indexes out of range are passed over.
    size_t next = 0;
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row)
    {
        while (next < rows.size() && rows[next] < row)
            ++next;
        if (next < rows.size() && rows[next] == row)
            taken.push_back(std::move(m_rows[row]));
        else
            kept.push_back(std::move(m_rows[row]));
    }
    m_rows = std::move(kept);
    return taken;
}

std::vector<CRowRecords::Row> CRowRecords::TakeAll()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_rows, {});
}

void CRowRecords::SetTicked(int row, bool ticked)
{
    std::lock_guard lock(m_mutex);
    if (IsRow(row))
        m_rows[row].ticked = ticked;
}

wxString CRowRecords::GetPath(int row) const
{
    std::lock_guard lock(m_mutex);
    return IsRow(row) ? m_rows[row].path : wxString();
}

std::vector<wxString> CRowRecords::Paths() const
{
    std::lock_guard lock(m_mutex);
    std::vector<wxString> paths;
    paths.reserve(m_rows.size());
    for (const Row& row : m_rows)
        paths.push_back(row.path);
    return paths;
}

int CRowRecords::FindRow(const MediaFileInfo* record) const
{
    std::lock_guard lock(m_mutex);
    for (size_t row = 0; row < m_rows.size(); ++row)
    {
        // A null record matches nothing, not even a row whose record is null.
        if (record && m_rows[row].record.get() == record)
            return static_cast<int>(row);
    }
    return -1;
}

int CRowRecords::GetRowCount()
{
    return Count();
}

bool CRowRecords::IsChecked(int row)
{
    return IsTicked(row);
}

MediaFileInfo* CRowRecords::GetRecord(int row)
{
    return RecordAt(row);
}

int CRowRecords::Count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

bool CRowRecords::IsTicked(int row) const
{
    std::lock_guard lock(m_mutex);
    return IsRow(row) && m_rows[row].ticked;
}

MediaFileInfo* CRowRecords::RecordAt(int row) const
{
    std::lock_guard lock(m_mutex);
    return IsRow(row) ? m_rows[row].record.get() : nullptr;
}
