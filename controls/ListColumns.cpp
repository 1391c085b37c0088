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
    if (total > clientWidth && total % kScrollStep != 0)
        width += kScrollStep - total % kScrollStep;
    return int(width);
}

bool ColumnsFit(int clientWidth, const std::vector<int>& widths)
{
    long long total = 0;
    for (const int width : widths)
        total += width;
    return total <= clientWidth;
}
} // namespace ListColumns
