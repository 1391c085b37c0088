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

// The width for `column` that makes all columns fill clientWidth exactly; never negative
// (a negative width means "size to the contents" to the list control).
int FittedWidth(int clientWidth, const std::vector<int>& widths, int column);
} // namespace ListColumns
