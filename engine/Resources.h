#pragma once
// The resource archive beside the program (Res.dat, a ZIP) is read through the toolkit's
// virtual file system, never unpacked. The application registers the ZIP archive handler
// (and, for pictures, the PNG handler) at start-up before anything is read.

#include <vector>
#include <wx/string.h>

// The process-wide prefix that addresses the archive; a member's location is the prefix
// followed by the member's name. Empty until the application sets it.
wxString& GetResPrefix();

// The prefix for an archive at the given file path: its file URL (so spaces and '#' in
// folder names are escaped) followed by "#zip:".
wxString MakeResPrefix(const wxString& archivePath);

// The whole of the member "codecs.txt" (UTF-8), or the empty text when it cannot be opened.
wxString LoadCodecsText(const wxString& prefix);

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
