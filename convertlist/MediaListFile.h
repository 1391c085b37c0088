#pragma once
// The media list file (*.mlt): one full media-file path per line and nothing else. It is
// written as UTF-8 without a byte-order mark, every path followed by CR LF, through a
// temporary file renamed over the old list, so a failed save keeps the previous list. It is
// read in the encoding its byte-order mark names (UTF-8, UTF-16 or UTF-32, either byte order),
// else as UTF-8; lines end at CR LF, LF or CR, and reading stops at the first empty line.
// A line that is not valid text in that encoding, holds a NUL or is longer than any path can
// be is skipped rather than turned into some other path; the file is read piecewise, so a
// huge or binary file costs no more memory than one line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include <wx/string.h>

struct MediaListContent
{
    // The lines before the first empty one, unchanged (no trimming), in file order.
    std::vector<wxString> lines;
    // Lines left out: not valid text, a NUL inside, or too long for a path.
    size_t skippedLines = 0;
};

// Longer lines cannot name a file (the system refuses longer paths) and are skipped.
inline constexpr size_t kMediaListMaxLineChars = 4096;

// Far beyond any list a person keeps (some hundred thousand paths); a larger file is refused.
inline constexpr size_t kMediaListMaxBytes = size_t{16} << 20;

// Reads a list file; false when it cannot be opened or read, is no regular file (a device or a
// named pipe, which could keep a reader waiting or reading for good) or holds more than
// kMediaListMaxBytes.
bool ReadMediaList(const wxString& path, MediaListContent& content);
// The same rules over bytes already in memory.
MediaListContent ParseMediaList(std::string_view bytes);

// The file's bytes for these paths: UTF-8, each followed by CR LF. Empty paths are left out,
// since an empty line would end the list for a reader, and so are names with a line break.
// Only when the first name begins with U+FEFF does the file start with a byte-order mark.
std::string FormatMediaList(const std::vector<wxString>& paths);
// How many of these paths FormatMediaList leaves out: a list file cannot hold them.
size_t UnlistablePaths(const std::vector<wxString>& paths);
// Writes the list in place of the file; false (the old file untouched) when it fails.
bool WriteMediaList(const wxString& path, const std::vector<wxString>& paths);

// The file a list chosen under this name is saved to: a name without an extension gets
// ".mlt", so the open dialog, which shows only such files, finds the list again.
wxString ListFilePathFor(const wxString& chosen);
