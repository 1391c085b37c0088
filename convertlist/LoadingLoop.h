#pragma once
// The loop that loads many files into the conversion list, shared by the file dialog, drops
// on the list and the explorer panel: one application-modal progress dialog whose Cancel is
// confirmed by the question "Do you want to cancel?" (Yes stops and keeps the files added so
// far; No goes on). The dialog and the question go through their ports (ProgressDialogPort.h,
// engine/UserMessages.h).
//
// The dialog is updated before the first and the last file and otherwise at most every
// kLoadingUpdateInterval: each update lets the toolkit redraw the dialog, which costs more
// than probing a short file, and a person sees no difference at that rate. A Cancel press is
// noticed at the next update.

#include <chrono>
#include <cstddef>
#include <functional>
#include <wx/arrstr.h>
#include <wx/string.h>

class IProgressDialog;
class wxWindow;

enum class LoadPathKind
{
    Skip,      // forms no valid file name
    ListFile,  // a media list file: its extension, lower-cased, is "mlt"
    MediaFile, // anything else
};

LoadPathKind ClassifyLoadPath(const wxString& path);

// The progress dialog's style: Cancel, application-modal, hidden at the end, the three times.
int LoadingProgressStyle();

inline constexpr std::chrono::milliseconds kLoadingUpdateInterval{100};

struct LoadingLoopOptions
{
    wxWindow* parent = nullptr;
    // Focus the dialog as soon as it shows (drops and the explorer; not the file dialog).
    bool focusFirst = true;
    // Points to the dialog while it exists, null before and after.
    IProgressDialog** current = nullptr;
    // The clock that spaces the updates; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Asked before each file: true ends the loop there, without the cancel question. When
    // empty, whether the program was asked to end (engine/TerminationRequest.h), which reaches
    // the loop while its dialog is updated.
    std::function<bool()> stopped;
};

// Loads every path with load, in order, behind the dialog; none at all without a path. The
// paths of media files are probed ahead while the loop runs (CProbeAhead), so load's probes
// of them mostly find their results ready.
// Returns how many paths were handed to load (fewer when the user cancelled or the loop was
// stopped).
size_t RunLoadingLoop(const wxArrayString& paths, const std::function<void(const wxString&)>& load,
                      const LoadingLoopOptions& options);
