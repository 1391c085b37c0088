#pragma once
// The "listcols" settings value: the width in pixels of every column of the conversion list,
// in column order, joined by "|" ("20|116|70|80|70|66|60" for the initial widths). The main
// windows store it with their settings; a value typed by hand or written by another version
// may carry more pieces than the list has columns, or negative ones: those are ignored, so a
// column keeps its width rather than collapsing or failing.

#include <vector>
#include <wx/string.h>

struct ColumnWidth
{
    int column;
    int width;
    bool operator==(const ColumnWidth&) const = default;
};

wxString FormatColumnWidths(const std::vector<int>& widths);

// The widths to apply: piece k (from 0; an empty piece between two separators counts, a
// trailing one does not) gives column k the number it starts with (0 when it starts with
// none). Pieces beyond the last column and negative numbers are left out. An empty value
// gives nothing.
std::vector<ColumnWidth> ParseColumnWidths(const wxString& value, int columnCount);

// Whether stored widths are those an earlier version of the list set by itself (every column
// but "Source File", which was always fitted, at 20|-|70|139|70|66|66): the list's own first
// widths replace them. Any other value was set by the user and is kept.
bool IsFormerDefaultWidths(const std::vector<ColumnWidth>& widths);
