/*
 * Turns the list's column widths into the stored "|"-joined text and back, and recognises a stored
 * set that matches an earlier automatic layout so the caller can replace it.
 */
#include "convertlist/ListColumnWidths.h"

#include "engine/AppUtils.h"

#include <iterator>
#include <wx/tokenzr.h>

wxString FormatColumnWidths(const std::vector<int>& widths)
{
    wxString value;
    for (size_t column = 0; column < widths.size(); ++column)
    {
        if (column > 0)
            value += "|";
        // For example, {20, 116, 70} becomes "20|116|70", with no separator before the first
        // piece.
        value += wxString::Format("%d", widths[column]);
    }
    return value;
}

std::vector<ColumnWidth> ParseColumnWidths(const wxString& value, int columnCount)
{
    std::vector<ColumnWidth> widths;
    if (value.empty())
        return widths;
    // wxTOKEN_RET_EMPTY keeps empty inner pieces, so in "20||70" the 70 still lands on column 2
    // rather than column 1.
    wxStringTokenizer pieces(value, "|", wxTOKEN_RET_EMPTY);
    for (int column = 0; pieces.HasMoreTokens() && column < columnCount; ++column)
    {
        const int32_t width = StrToLong(pieces.GetNextToken());
        // A rejected negative piece still advances column, so later pieces keep their positions:
        // "-5|80" yields only {1, 80}.
        if (width >= 0)
            widths.push_back({column, width});
    }
    return widths;
}

bool IsFormerDefaultWidths(const std::vector<ColumnWidth>& widths)
{
    constexpr int kFormer[] = {20, -1, 70, 139, 70, 66, 66};
    if (widths.size() != std::size(kFormer))
        return false;
    for (const ColumnWidth& width : widths)
    {
        if (width.column < 0 || width.column >= int(std::size(kFormer)))
            return false;
        // A -1 entry in kFormer matches any stored width, so column 1 can hold any size and the
        // set still counts as the former default.
        if (kFormer[width.column] >= 0 && width.width != kFormer[width.column])
            return false;
    }
    return true;
}
