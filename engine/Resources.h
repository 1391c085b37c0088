#pragma once
// The resource archive beside the program (Res.dat, a ZIP) is read through the toolkit's
// virtual file system, never unpacked. The application registers the ZIP archive handler
// (and, for pictures, the PNG handler) at start-up before anything is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <wx/string.h>

// What one member of the archive may hold. A ZIP member can inflate to a thousand times its
// stored size, so members are read with a bound far above any real picture or list and
// refused beyond it.
constexpr std::size_t kMaxCodecsTextBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxPictureBytes = std::size_t{4} << 20;
// A picture's size as its PNG header states it: decoding allocates width x height pixels
// before a single row is read, so the header is checked first.
constexpr std::uint32_t kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{16} << 20;

// The process-wide prefix that addresses the archive; a member's location is the prefix
// followed by the member's name. Empty until the application sets it.
wxString& GetResPrefix();

// The prefix for an archive at the given file path: its file URL (so spaces and '#' in
// folder names are escaped) followed by "#zip:".
wxString MakeResPrefix(const wxString& archivePath);

enum class ResMemberStatus
{
    Read,
    Missing,  // no archive, no such member, or a read error
    TooLarge, // more than the bound
};

// Reads the member `name` under the prefix into bytes, at most maxBytes of it.
ResMemberStatus ReadResMember(const wxString& prefix, const wxString& name, std::size_t maxBytes,
                              std::string& bytes);

// The whole of the member "codecs.txt" (UTF-8), or the empty text when it cannot be opened or
// holds more than kMaxCodecsTextBytes.
wxString LoadCodecsText(const wxString& prefix);

// The text of codecs.txt from its bytes: UTF-8 without a byte order mark, or Latin-1 when the
// bytes are not UTF-8, so a list written elsewhere still gives its ASCII entries.
wxString DecodeCodecsText(std::string bytes);

// Whether bytes begin like a PNG file whose header states a size within kMaxPictureSide and
// kMaxPicturePixels (and not zero).
bool IsPngWithinLimits(std::string_view bytes);

// Whether the bytes hold a PNG's chunks whole, from the signature to the end chunk: no chunk
// runs past the last byte. The decoder takes a chunk's stated length on trust and, past the
// end of its input, reads on through nothing (a chunk of two thousand million bytes costs it
// a second), so a picture is only decoded once this holds.
bool IsWholePng(std::string_view bytes);

// One line of the Download menus: a separator, or an entry with a name and an address.
struct CodecMenuItem
{
    bool separator = false;
    wxString name;
    wxString address;

    bool operator==(const CodecMenuItem&) const = default;
};

// Splits a codecs text at line feeds, skipping empty lines: a line with "=" is an entry
// (name before the first "=", address the rest), any other line a separator. A carriage
// return before a line feed stays at the end of its line.
std::vector<CodecMenuItem> SplitCodecsText(const wxString& text);
