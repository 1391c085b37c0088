#pragma once
// The conversion list's editing commands and the queries that enable them, over the rows as
// an interface: the panel implements it on its list control, tests on a plain model. Moves
// keep the gaps between the selected rows; a move that would push a selected row past an
// edge moves nothing. The row being converted is never ticked, unticked or removed, and
// while a run is in progress rows are neither moved nor removed at all: the run keeps the
// index of its row and reads its record from another thread.

#include <vector>

class IEditableRows
{
public:
    virtual int GetRowCount() const = 0;
    virtual bool IsSelected(int row) const = 0;
    virtual bool IsChecked(int row) const = 0;
    // Never called for the row being converted.
    virtual void SetChecked(int row, bool checked) = 0;
    // The row being converted, -1 when there is none.
    virtual int GetCurrentRow() const = 0;
    // A conversion run is in progress.
    virtual bool IsBusy() const = 0;
    // Moves a row with all it holds (tick, texts, colour, record) to index to, the rows
    // between closing up; the moved row becomes selected and focused. False when it could
    // not be moved, which ends the command.
    virtual bool MoveRow(int from, int to) = 0;
    // Removes the rows (indexes ascending) and frees their records.
    virtual void RemoveRows(const std::vector<int>& rows) = 0;
    // The focused row, -1 when none.
    virtual int GetFocusedRow() const = 0;
    virtual void SelectRow(int row) = 0;

protected:
    ~IEditableRows() = default;
};

// The selected rows, top to bottom.
std::vector<int> SelectedRows(const IEditableRows& rows);

void MoveUp(IEditableRows& rows);
void MoveDown(IEditableRows& rows);
void MoveTop(IEditableRows& rows);
void MoveBottom(IEditableRows& rows);

void CheckSelected(IEditableRows& rows);
void UncheckSelected(IEditableRows& rows);
void CheckAll(IEditableRows& rows);
void UncheckAll(IEditableRows& rows);

// Afterwards, when rows remain and none is selected, the focused row (or row 0) is selected.
void RemoveSelected(IEditableRows& rows);
void RemoveUnchecked(IEditableRows& rows);

bool CanMoveUp(const IEditableRows& rows);
bool CanMoveDown(const IEditableRows& rows);
bool CanRemoveSelected(const IEditableRows& rows);
bool CanRemoveUnchecked(const IEditableRows& rows);
bool CanRemoveAll(const IEditableRows& rows);
bool CanCheckSelected(const IEditableRows& rows);
bool CanUncheckSelected(const IEditableRows& rows);
bool CanCheckAll(const IEditableRows& rows);
bool CanUncheckAll(const IEditableRows& rows);
