/*
 * Implements the list's editing commands and the queries that enable them purely through
 * IEditableRows, so the same code drives the real list control and a test model. Each command
 * reads SelectedRows afresh, as ascending indexes. Moves and removals return at once while IsBusy,
 * and ticks and removals pass over GetCurrentRow's row. Each Can* query tests the same conditions
 * as its command's early returns, so an enabled command changes at least one row.
 */
#include "convertlist/ListEditing.h"

namespace
{
// Every selected row except the current one is set, including rows already in that state, whereas
// SetAllTicks skips those.
void SetSelectedTicks(IEditableRows& rows, bool checked)
{
    const int current = rows.GetCurrentRow();
    for (const int row : SelectedRows(rows))
    {
        if (row != current)
            rows.SetChecked(row, checked);
    }
}

void SetAllTicks(IEditableRows& rows, bool checked)
{
    const int current = rows.GetCurrentRow();
    for (int row = 0; row < rows.GetRowCount(); ++row)
    {
        // Only rows whose tick differs are touched, so SetChecked is not called when nothing would
        // change.
        if (row != current && rows.IsChecked(row) != checked)
            rows.SetChecked(row, checked);
    }
}

void Remove(IEditableRows& rows, const std::vector<int>& doomed)
{
    if (doomed.empty())
        return;
    rows.RemoveRows(doomed);
    const int count = rows.GetRowCount();
    // If rows remain but none is selected afterwards, one row is reselected. A focused index past
    // the new end falls back to row 0: with focus 5 and 3 rows left, row 0 is selected.
    if (count == 0 || !SelectedRows(rows).empty())
        return;
    const int focused = rows.GetFocusedRow();
    rows.SelectRow(focused >= 0 && focused < count ? focused : 0);
}

// Whether a row other than the current one meets the test.
template <typename Test> bool AnyOtherRow(const IEditableRows& rows, Test test)
{
    const int current = rows.GetCurrentRow();
    for (int row = 0; row < rows.GetRowCount(); ++row)
    {
        if (row != current && test(row))
            return true;
    }
    return false;
}
} // namespace

std::vector<int> SelectedRows(const IEditableRows& rows)
{
    std::vector<int> selected;
    for (int row = 0; row < rows.GetRowCount(); ++row)
    {
        if (rows.IsSelected(row))
            selected.push_back(row);
    }
    return selected;
}

void MoveUp(IEditableRows& rows)
{
    if (rows.IsBusy())
        return;
    const std::vector<int> selected = SelectedRows(rows);
    // A selected row already at the top blocks the whole move, so the gaps between selected rows
    // are never squeezed.
    if (selected.empty() || selected.front() < 1)
        return;
    // Rows move top to bottom. Moving r to r-1 only shifts the unselected row above it down, so
    // the later selected indexes stay valid: {2,4} becomes {1,3}.
    for (const int row : selected)
    {
        if (!rows.MoveRow(row, row - 1))
            return;
    }
}

void MoveDown(IEditableRows& rows)
{
    if (rows.IsBusy())
        return;
    const std::vector<int> selected = SelectedRows(rows);
    if (selected.empty() || selected.back() >= rows.GetRowCount() - 1)
        return;
    // Walks bottom to top, for the same reason in mirror image: each move leaves the lower
    // selected indexes unchanged.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row)
    {
        if (!rows.MoveRow(*row, *row + 1))
            return;
    }
}

void MoveTop(IEditableRows& rows)
{
    if (rows.IsBusy())
        return;
    const std::vector<int> selected = SelectedRows(rows);
    if (selected.empty() || selected.front() < 1)
        return;
    // Every selected row moves up by the first one's distance from the top.
    const int offset = selected.front();
    // Top-down order keeps each later index valid. With selected {3,5,6} and offset 3, the rows go
    // to 0, 2 and 3, and the gaps of 2 and 1 are kept.
    for (const int row : selected)
    {
        if (!rows.MoveRow(row, row - offset))
            return;
    }
}

void MoveBottom(IEditableRows& rows)
{
    if (rows.IsBusy())
        return;
    const std::vector<int> selected = SelectedRows(rows);
    const int last = rows.GetRowCount() - 1;
    if (selected.empty() || selected.back() >= last)
        return;
    // With 10 rows and selected {2,5}, the offset is 4, so row 5 goes to 9 and then row 2 goes to
    // 6, giving {6,9}.
    const int offset = last - selected.back();
    for (auto row = selected.rbegin(); row != selected.rend(); ++row)
    {
        if (!rows.MoveRow(*row, *row + offset))
            return;
    }
}

void CheckSelected(IEditableRows& rows)
{
    SetSelectedTicks(rows, true);
}

void UncheckSelected(IEditableRows& rows)
{
    SetSelectedTicks(rows, false);
}

void CheckAll(IEditableRows& rows)
{
    SetAllTicks(rows, true);
}

void UncheckAll(IEditableRows& rows)
{
    SetAllTicks(rows, false);
}

void RemoveSelected(IEditableRows& rows)
{
    if (rows.IsBusy())
        return;
    std::vector<int> doomed;
    const int current = rows.GetCurrentRow();
    for (const int row : SelectedRows(rows))
    {
        // The current row stays even when selected, so fewer rows may be removed than are
        // selected.
        if (row != current)
            doomed.push_back(row);
    }
    Remove(rows, doomed);
}

void RemoveUnchecked(IEditableRows& rows)
{
    if (rows.IsBusy())
        return;
    std::vector<int> doomed;
    const int current = rows.GetCurrentRow();
    for (int row = 0; row < rows.GetRowCount(); ++row)
    {
        if (row != current && !rows.IsChecked(row))
            doomed.push_back(row);
    }
    Remove(rows, doomed);
}

bool CanMoveUp(const IEditableRows& rows)
{
    if (rows.IsBusy())
        return false;
    const std::vector<int> selected = SelectedRows(rows);
    return !selected.empty() && selected.front() >= 1;
}

bool CanMoveDown(const IEditableRows& rows)
{
    if (rows.IsBusy())
        return false;
    const std::vector<int> selected = SelectedRows(rows);
    return !selected.empty() && selected.back() < rows.GetRowCount() - 1;
}

bool CanRemoveSelected(const IEditableRows& rows)
{
    // True exactly when RemoveSelected would build a non-empty doomed list: some selected row
    // other than the current one exists.
    return !rows.IsBusy() && AnyOtherRow(rows, [&](int row) { return rows.IsSelected(row); });
}

bool CanRemoveUnchecked(const IEditableRows& rows)
{
    return !rows.IsBusy() && AnyOtherRow(rows, [&](int row) { return !rows.IsChecked(row); });
}

bool CanRemoveAll(const IEditableRows& rows)
{
    return !rows.IsBusy() && rows.GetRowCount() > 0;
}

bool CanCheckSelected(const IEditableRows& rows)
{
    // Unlike the moves and removals, the tick queries ignore IsBusy. They only need a non-current
    // row whose tick the command would change.
    return AnyOtherRow(rows, [&](int row) { return rows.IsSelected(row) && !rows.IsChecked(row); });
}

bool CanUncheckSelected(const IEditableRows& rows)
{
    return AnyOtherRow(rows, [&](int row) { return rows.IsSelected(row) && rows.IsChecked(row); });
}

bool CanCheckAll(const IEditableRows& rows)
{
    return AnyOtherRow(rows, [&](int row) { return !rows.IsChecked(row); });
}

bool CanUncheckAll(const IEditableRows& rows)
{
    return AnyOtherRow(rows, [&](int row) { return rows.IsChecked(row); });
}
