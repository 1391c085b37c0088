// The list editing commands and their queries over a plain row model: moves at the edges and
// with gaps, ticks and removals that leave the converting row alone, nothing moved or removed
// during a run, and a move that fails half-way.
#include "convertlist/ListEditing.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// Rows named by letters, each with a tick and a selection.
class RowModel final : public IEditableRows
{
public:
    // One row of the fake list: its letter, its tick, and whether it is selected; rows start
    // unselected.
    struct Row
    {
        char name;
        bool ticked;
        bool selected = false;
    };

    // A character '1' in ticks ticks the row at that position, any other character unticks it, and
    // rows past the end of ticks start ticked: RowModel("abcd", "10") gives ticks 1, 0, 1, 1.
    RowModel(const std::string& names, const std::string& ticks = "")
    {
        for (size_t i = 0; i < names.size(); ++i)
            rows.push_back({names[i], i < ticks.size() ? ticks[i] == '1' : true});
    }

    // Replaces the whole selection: rows not named in the set are unselected, and indices past the
    // end are ignored.
    void Select(const std::set<int>& selected)
    {
        for (int row = 0; row < static_cast<int>(rows.size()); ++row)
            rows[row].selected = selected.count(row) > 0;
    }
    // Letters in the current order, so a whole reordering can be checked as one string such as
    // "acbdfe".
    std::string Names() const
    {
        std::string names;
        for (const Row& row : rows)
            names += row.name;
        return names;
    }
    // Same format as the constructor's ticks argument, so before and after values read alike.
    std::string Ticks() const
    {
        std::string ticks;
        for (const Row& row : rows)
            ticks += row.ticked ? '1' : '0';
        return ticks;
    }
    std::string SelectedNames() const
    {
        std::string names;
        for (const Row& row : rows)
        {
            if (row.selected)
                names += row.name;
        }
        return names;
    }

    int GetRowCount() const override { return static_cast<int>(rows.size()); }
    bool IsSelected(int row) const override { return rows.at(row).selected; }
    bool IsChecked(int row) const override { return rows.at(row).ticked; }
    // Still applies the change after a failed expectation, so the tick strings in the test show
    // what the command did.
    void SetChecked(int row, bool checked) override
    {
        EXPECT_NE(row, current) << "the converting row was ticked or unticked";
        rows.at(row).ticked = checked;
    }
    int GetCurrentRow() const override { return current; }
    bool IsBusy() const override { return busy; }
    // Each call spends one of movesLeft; when it reaches zero the move is refused and nothing
    // changes, which lets a test fail a command part-way. The row is erased first and then
    // inserted at to, so to is an index in the shortened list; the moved row ends up selected and
    // focused, and its tick goes with it because the whole Row is moved.
    bool MoveRow(int from, int to) override
    {
        if (movesLeft-- == 0)
            return false;
        EXPECT_NE(from, current);
        Row moved = rows.at(from);
        rows.erase(rows.begin() + from);
        moved.selected = true;
        rows.insert(rows.begin() + to, moved);
        focused = to;
        return true;
    }
    // Every call is recorded, including its index list. Rows are erased from the last index back,
    // so with ascending indices the earlier ones still name the rows they meant.
    void RemoveRows(const std::vector<int>& doomed) override
    {
        removeCalls.push_back(doomed);
        for (auto row = doomed.rbegin(); row != doomed.rend(); ++row)
        {
            EXPECT_NE(*row, current) << "the converting row was removed";
            rows.erase(rows.begin() + *row);
        }
    }
    int GetFocusedRow() const override { return focused; }
    // Adds to the selection; nothing already selected is cleared.
    void SelectRow(int row) override { rows.at(row).selected = true; }

    std::vector<Row> rows;
    // Minus one means no row is converting; busy marks a run in progress.
    int current = -1;
    bool busy = false;
    int focused = -1;
    // Large enough that no test runs out unless it lowers the value itself.
    int movesLeft = 1000;
    std::vector<std::vector<int>> removeCalls;
};

// One move case: the command, the selected indices in "abcdef", and the expected letters and
// selected letters afterwards.
struct MoveCase
{
    const char* command;
    std::set<int> selected;
    const char* after;
    const char* selectedAfter;
};

// Dispatches a command word to the move function of that name; an unknown word fails the test.
void RunMove(const std::string& command, IEditableRows& rows)
{
    if (command == "up")
        MoveUp(rows);
    else if (command == "down")
        MoveDown(rows);
    else if (command == "top")
        MoveTop(rows);
    else if (command == "bottom")
        MoveBottom(rows);
    else
        FAIL() << command;
}

TEST(ListEditing, MovesKeepGapsAndStopAtTheEdges)
{
    // When any selected row already sits at the edge it moves towards, nothing moves: up with {0,
    // 3} leaves "abcdef" although d could rise. Otherwise each selected row moves one step and
    // keeps its order, so up with {2, 5} swaps c with b and f with e; top and bottom gather the
    // selected rows at the end in their own order ({2, 4} to top gives "caebdf"). The selection
    // follows the moved rows, and an empty selection changes nothing.
    const MoveCase cases[] = {
        {"up", {2, 5}, "acbdfe", "cf"},     {"up", {0, 3}, "abcdef", "ad"},
        {"up", {1, 2}, "bcadef", "bc"},     {"down", {1, 3}, "acbedf", "bd"},
        {"down", {1, 5}, "abcdef", "bf"},   {"down", {3, 4}, "abcfde", "de"},
        {"top", {2, 4}, "caebdf", "ce"},    {"top", {3, 4}, "deabcf", "de"},
        {"top", {0, 2}, "abcdef", "ac"},    {"bottom", {1, 3}, "acebfd", "bd"},
        {"bottom", {2, 3}, "abefcd", "cd"}, {"bottom", {5}, "abcdef", "f"},
        {"up", {}, "abcdef", ""},           {"down", {}, "abcdef", ""},
        {"top", {}, "abcdef", ""},          {"bottom", {}, "abcdef", ""},
    };
    for (const MoveCase& c : cases)
    {
        // A fresh model per case, since each move changes the rows.
        RowModel model("abcdef");
        model.Select(c.selected);
        RunMove(c.command, model);
        EXPECT_EQ(model.Names(), c.after) << c.command << " " << testing::PrintToString(c.selected);
        EXPECT_EQ(model.SelectedNames(), c.selectedAfter) << c.command;
    }
}

TEST(ListEditing, TicksMoveWithTheirRows)
{
    // Row c is ticked and a is ticked; after c goes to the top the ticks read c=1, a=1, b=0, d=0.
    RowModel model("abcd", "1010");
    model.Select({2});
    MoveTop(model);
    EXPECT_EQ(model.Names(), "cabd");
    EXPECT_EQ(model.Ticks(), "1100");
}

// Only one move is allowed: c moves above b first, then the move for e is refused, and the
// completed step stays in place, so the top row is moved first.
TEST(ListEditing, AMoveThatFailsKeepsTheRowsMovedSoFar)
{
    RowModel model("abcdef");
    model.Select({2, 4});
    model.movesLeft = 1;
    MoveUp(model);
    EXPECT_EQ(model.Names(), "acbdef");
}

TEST(ListEditing, NothingMovesOrGoesDuringARun)
{
    for (const char* command : {"up", "down", "top", "bottom"})
    {
        // Everything is unticked so that RemoveUnchecked, later in this test, would otherwise have
        // rows to remove.
        RowModel model("abcdef", "000000");
        model.busy = true;
        model.Select({2, 3});
        RunMove(command, model);
        EXPECT_EQ(model.Names(), "abcdef") << command;
    }
    RowModel model("abcdef", "000000");
    model.busy = true;
    model.Select({2, 3});
    RemoveSelected(model);
    RemoveUnchecked(model);
    EXPECT_EQ(model.Names(), "abcdef");
    EXPECT_TRUE(model.removeCalls.empty());
    EXPECT_FALSE(CanRemoveSelected(model));
    EXPECT_FALSE(CanRemoveUnchecked(model));
    // Refused during a run even though the list holds rows.
    EXPECT_FALSE(CanRemoveAll(model));
    EXPECT_FALSE(CanMoveUp(model));
    EXPECT_FALSE(CanMoveDown(model));
}

TEST(ListEditing, TicksLeaveTheConvertingRowAlone)
{
    struct Case
    {
        const char* command;
        const char* before;
        std::set<int> selected;
        const char* after;
    };
    // Row 2 is converting in every case, so its tick never changes: check all on "000000" gives
    // "110111", and check selected on {1, 2, 3} ticks only rows 1 and 3.
    const Case cases[] = {
        {"check selected", "000000", {1, 2, 3}, "010100"},
        {"uncheck selected", "111111", {1, 2, 3}, "101011"},
        {"check all", "000000", {}, "110111"},
        {"uncheck all", "111111", {}, "001000"},
    };
    for (const Case& c : cases)
    {
        RowModel model("abcdef", c.before);
        model.busy = true; // ticks may change during a run
        model.current = 2;
        model.Select(c.selected);
        const std::string command = c.command;
        if (command == "check selected")
            CheckSelected(model);
        else if (command == "uncheck selected")
            UncheckSelected(model);
        else if (command == "check all")
            CheckAll(model);
        else
            UncheckAll(model);
        EXPECT_EQ(model.Ticks(), c.after) << command;
    }
}

TEST(ListEditing, RemovalsSkipTheConvertingRowAndSelectWhatRemains)
{
    {
        RowModel model("abcdef", "110101");
        model.current = 3;
        // b, d and e are selected, but d is converting, so only b and e go.
        model.Select({1, 3, 4});
        model.focused = 1;
        RemoveSelected(model);
        EXPECT_EQ(model.Names(), "acdf");
        // The converting row stays selected, so nothing else is.
        EXPECT_EQ(model.SelectedNames(), "d");
    }
    {
        RowModel model("abcdef", "110101");
        model.Select({1, 4});
        // The focus was on row 2 (c); afterwards d, now at index 2 in "acdf", is the row selected.
        model.focused = 2;
        RemoveSelected(model);
        EXPECT_EQ(model.Names(), "acdf");
        EXPECT_EQ(model.SelectedNames(), "d");
    }
    {
        RowModel model("abcdef", "110101");
        model.Select({4, 5});
        model.focused = 5;
        RemoveSelected(model);
        // The focused row went: the first row is selected.
        EXPECT_EQ(model.SelectedNames(), "a");
    }
    {
        // c is unticked but converting, so only e and f (4 and 5) go, in a single call with both
        // indices.
        RowModel model("abcdef", "110100");
        model.current = 2;
        RemoveUnchecked(model);
        EXPECT_EQ(model.Names(), "abcd");
        EXPECT_EQ(model.removeCalls, (std::vector<std::vector<int>>{{4, 5}}));
        EXPECT_EQ(model.SelectedNames(), "a");
    }
    {
        // Everything is ticked and nothing selected, so neither removal calls RemoveRows or
        // selects a row.
        RowModel model("abc", "111");
        RemoveUnchecked(model);
        RemoveSelected(model);
        EXPECT_TRUE(model.removeCalls.empty());
        EXPECT_EQ(model.SelectedNames(), "");
    }
}

TEST(ListEditing, QueriesAnswerWhatTheCommandsWouldDo)
{
    struct Case
    {
        const char* ticks;
        std::set<int> selected;
        int current;
        bool moveUp, moveDown, removeSelected, removeUnchecked, checkSelected, uncheckSelected,
            checkAll, uncheckAll;
    };
    // In the "1011" case the only selected row is converting: it still allows moving, but not
    // removing or ticking it, and check all is refused because the only unticked row is that one.
    // In the "0000" case every row is already unticked, so uncheck all is refused. The empty list
    // allows nothing.
    const Case cases[] = {
        {"1111", {}, -1, false, false, false, false, false, false, false, true},
        {"1111", {0}, -1, false, true, true, false, false, true, false, true},
        {"1111", {3}, -1, true, false, true, false, false, true, false, true},
        {"0101", {1, 2}, -1, true, true, true, true, true, true, true, true},
        {"1011", {1}, 1, true, true, false, false, false, false, false, true},
        {"0000", {2}, 2, true, true, false, true, false, false, true, false},
        {"", {}, -1, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // The letters are cut to the length of the ticks, so the "" case builds an empty list.
        RowModel model(std::string("abcd").substr(0, std::string(c.ticks).size()), c.ticks);
        model.Select(c.selected);
        model.current = c.current;
        const std::string label = std::string(c.ticks) + " " + testing::PrintToString(c.selected);
        EXPECT_EQ(CanMoveUp(model), c.moveUp) << label;
        EXPECT_EQ(CanMoveDown(model), c.moveDown) << label;
        EXPECT_EQ(CanRemoveSelected(model), c.removeSelected) << label;
        EXPECT_EQ(CanRemoveUnchecked(model), c.removeUnchecked) << label;
        EXPECT_EQ(CanCheckSelected(model), c.checkSelected) << label;
        EXPECT_EQ(CanUncheckSelected(model), c.uncheckSelected) << label;
        EXPECT_EQ(CanCheckAll(model), c.checkAll) << label;
        EXPECT_EQ(CanUncheckAll(model), c.uncheckAll) << label;
        // When not busy, removing all depends only on there being rows.
        EXPECT_EQ(CanRemoveAll(model), model.GetRowCount() > 0) << label;
    }
}
} // namespace
