#include "controls/ListColumns.h"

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

int FittedWidth(int clientWidth, const std::vector<int>& widths, int column)
{
    long long others = 0;
    for (int i = 0; i < int(widths.size()); ++i)
        if (i != column)
            others += widths[i];
    const long long width = clientWidth - others;
    return width > 0 ? int(width) : 0;
}
} // namespace ListColumns
