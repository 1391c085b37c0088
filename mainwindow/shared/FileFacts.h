#pragma once
// What the properties window shows of a file or folder: its name, folder, type, size and
// dates, read from the file system as texts ready to show.

#include <cstdint>
#include <wx/string.h>

struct FileFacts
{
    wxString name;   // the last part of the path ("/" for the root)
    wxString folder; // the folder holding it (empty for the root)
    bool exists = false;
    wxString type;     // "Folder", "MP4 file", "File", ...; "Not found" when it is gone
    wxString size;     // bytes for a file, entries for a folder; empty when gone
    wxString modified; // local time "YYYY-MM-DD hh:mm:ss"; empty when gone
    wxString accessed;
    wxString changed; // when the file's status (names, rights) last changed
};

// Follows symbolic links, as opening the item would.
FileFacts ReadFileFacts(const wxString& path);

// "512 bytes", "1.5 KB (1,536 bytes)", "2.0 MB (2,097,152 bytes)", ... in powers of 1024.
wxString FormatByteCount(uint64_t bytes);
