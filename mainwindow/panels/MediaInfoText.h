#pragma once
// What the information pane shows, as styled pieces of text appended in order: the quick-start
// guide, or the facts of one media file of the conversion list. The pane only applies the
// styles; everything shown is decided here.

#include "engine/interfaces/MMContract.h"

#include <cstddef>
#include <vector>
#include <wx/string.h>

enum class InfoColour
{
    Navy,     // 10, 20, 100
    DarkBlue, // 10, 20, 80
    Black,
    Blue,
    Red,
};

enum class InfoFont
{
    Title,  // 11 points, bold
    Strong, // 9 points, bold
    Body,   // 9 points, normal
};

struct InfoPiece
{
    InfoColour colour;
    InfoFont font;
    wxString text;

    bool operator==(const InfoPiece&) const = default;
};

// A codec library's name as a decoder reports it turned into a short name ("libmp3lame" ->
// "mp3", compared without case); a name outside the table comes back unchanged.
const wchar_t* GetCodecDisplayName(const wchar_t* name);

std::vector<InfoPiece> QuickStartPieces();
// The file's path, then (when probed) decoder and duration, its video and audio streams, and
// its error text when it failed.
std::vector<InfoPiece> MediaInfoPieces(const MediaFileInfo& item);

// A text field of a record (path, error text, format name) read no further than its size, even
// when a plug-in left it without a terminator.
wxString RecordText(const wchar_t* field, size_t capacity);

// The pieces' texts joined, as the pane shows them.
wxString JoinPieces(const std::vector<InfoPiece>& pieces);
