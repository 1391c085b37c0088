/*
 * Walks the column widths from the left, summing them into right edges, to find dividers near the
 * mouse and the widths that fill the client area. FittedWidth, FitColumns and ColumnsFit add
 * widths in long long, so the sum of many int widths stays exact.
 */
#include "controls/ListColumns.h"

#include <algorithm>
#include <cstdlib>

namespace ListColumns
{
int DividerNearest(int x, const std::vector<int>& widths)
{
    int left = 0;
    for (int column = 0; column < int(widths.size()); ++column)
    {
        const int right = left + widths[column];
        // Example with widths {100, 50}: x = 130 gives 20 < 30 and so column 1, while x = 120
        // gives column 0. A tie such as x = 125 picks the column before, and x = 10 in the first
        // column gives -1.
        if (right > x)
            return right - x < x - left ? column : column - 1;
        left = right;
    }
    return -1;
}

int DividerUnder(int x, const std::vector<int>& widths)
{
    int edge = 0;
    for (int column = 0; column < int(widths.size()); ++column)
    {
        edge += widths[column];
        // With kDividerReach 3, x matches from edge - 2 to edge + 2. Where zero-width columns make
        // edges coincide, the earlier column wins.
        if (std::abs(x - edge) < kDividerReach)
            return column;
    }
    return -1;
}

int FittedWidth(int clientWidth, const std::vector<int>& widths, int column, int minimum)
{
    long long others = 0;
    for (int i = 0; i < int(widths.size()); ++i)
        if (i != column)
            others += widths[i];
    long long width = std::max<long long>(clientWidth - others, minimum);
    if (width <= 0)
        return 0;
    const long long total = others + width;
    // Example: clientWidth 300, others 280, minimum 52 gives width 52 and total 332. 332 % 15 is
    // 2, so 13 is added: width 65, total 345, which is 23 steps.
    if (total > clientWidth && total % kScrollStep != 0)
        width += kScrollStep - total % kScrollStep;
    return int(width);
}

std::vector<int> FitColumns(int clientWidth, const std::vector<int>& wanted, int source,
                            int sourceMinimum, int sourceFloor, const std::vector<int>& yielding)
{
    std::vector<int> widths = wanted;
    // An out-of-range source leaves the wanted widths untouched.
    if (source < 0 || source >= int(widths.size()))
        return widths;
    long long fixed = 0;
    long long yieldingWanted = 0;
    for (int column = 0; column < int(widths.size()); ++column)
    {
        if (column == source)
            continue;
        const bool yields = std::find(yielding.begin(), yielding.end(), column) != yielding.end();
        (yields ? yieldingWanted : fixed) += std::max(widths[column], 0);
    }
    const long long rest = clientWidth - fixed - yieldingWanted;
    if (rest >= sourceMinimum)
    {
        widths[source] = int(rest);
        return widths;
    }
    // What the yielding columns keep, shared out in proportion to their wanted widths.
    const long long kept =
        std::clamp<long long>(clientWidth - fixed - sourceMinimum, 0, yieldingWanted);
    long long given = 0;
    long long wantedSoFar = 0;
    for (const int column : yielding)
    {
        if (column < 0 || column >= int(widths.size()) || column == source)
            continue;
        wantedSoFar += std::max(wanted[column], 0);
        // Rounded on the running totals, so the shares add up to `kept` exactly.
        const long long upTo = yieldingWanted > 0 ? kept * wantedSoFar / yieldingWanted : 0;
        widths[column] = int(upTo - given);
        given = upTo;
    }
    // The floor acts only once fixed columns alone leave the source less than sourceFloor; the
    // total then exceeds clientWidth.
    widths[source] = int(std::max<long long>(clientWidth - fixed - kept, sourceFloor));
    return widths;
}

bool ColumnsFit(int clientWidth, const std::vector<int>& widths)
{
    long long total = 0;
    for (const int width : widths)
        total += width;
    return total <= clientWidth;
}
} // namespace ListColumns
