#pragma once
// Column arithmetic of the conversion list's header: which divider the mouse is nearest,
// which divider lies under it, and the width that lets the "Source File" column take the rest
// of the client area. Plain functions over the column widths, so the rules are checked
// without a window.

#include <vector>

namespace ListColumns
{
// wx's generic header starts a column resize only this close to a divider (either side) and
// only in its top rows of pixels.
constexpr int kDividerReach = 3;
constexpr int kDividerGrabHeight = 22;

// The column whose right divider is nearest to x: in the first column whose right edge lies
// beyond x, that column when x is strictly nearer its right edge than its left, else the
// column before it (-1 before the first). -1 at or beyond the last column's right edge.
int DividerNearest(int x, const std::vector<int>& widths);

// The first column whose right edge lies less than kDividerReach pixels from x; -1 if none.
int DividerUnder(int x, const std::vector<int>& widths);

// wx's generic list scrolls sideways in steps of this many pixels, and only as far as whole
// steps of the columns' total width reach.
constexpr int kScrollStep = 15;

// The width for `column` that makes all columns fill clientWidth exactly, but never less than
// minimum and never negative (a negative width means "size to the contents" to the list
// control). When the columns reach beyond the client area, the column is widened to make
// their total whole scroll steps, so the list scrolls all the way to the last column's edge.
int FittedWidth(int clientWidth, const std::vector<int>& widths, int column, int minimum = 0);

// The widths that show every column in clientWidth where they can: each column but `source`
// at its wanted width and `source` taking the rest. Where the rest is less than sourceMinimum,
// the columns listed in `yielding` give up width, in proportion to what they want, so that
// `source` keeps its minimum and the others stay in view; only when that is not enough does
// `source` narrow further, down to sourceFloor, and the list scroll sideways.
std::vector<int> FitColumns(int clientWidth, const std::vector<int>& wanted, int source,
                            int sourceMinimum, int sourceFloor, const std::vector<int>& yielding);

// Whether the columns fit side by side into clientWidth.
bool ColumnsFit(int clientWidth, const std::vector<int>& widths);
} // namespace ListColumns
