#pragma once
// What a conversion list row shows of its file, decided without a window: the size column,
// the duration column (the whole length, or the range chosen in the decoder settings), and
// the status, tick and tone of a row after its file was probed.

#include "engine/MediaProbe.h"
#include "engine/interfaces/MMContract.h"

#include <cstdint>
#include <wx/string.h>

inline constexpr const char* kReadyText = "Ready";
inline constexpr const char* kFailedText = "Failed";

// The file's size in steps of 1024 with one decimal ("512 B", "1.5 kB", "2.0 MB", ... "TB"),
// or "Not available" when it is empty or cannot be read.
wxString FileSizeText(const wxString& path);
wxString HumanReadableSize(uint64_t bytes);

// The duration column after the decoder settings: the end alone when the range starts at
// the beginning and ends with the file (in whole seconds), else "start<=>end".
wxString DurationColumnText(int64_t start, int64_t end, int64_t duration);

struct ProbedRow
{
    wxString status;   // "Ready" or "Failed"
    wxString duration; // the length for a good row, empty for a failed one
    bool ticked = false;
    bool failed = false; // shown in red
};

// How a freshly added row looks after its probe.
ProbedRow RowAfterProbe(MediaProbeResult result, const MediaFileInfo& record);
