#pragma once
// The player panel's decisions apart from its windows: which controls are enabled, which file
// play starts, the snapshot's proposed file name, and whether an event the player reported
// still concerns the playback the panel shows.

#include "engine/interfaces/MMContract.h"

#include <cstdint>
#include <wx/string.h>

struct PreviewControlInputs
{
    bool panelEnabled = true; // the main window disables the panel while converting
    bool playerStopped = true;
    const MediaFileInfo* selected = nullptr;
    const MediaFileInfo* playing = nullptr;
};

struct PreviewControlStates
{
    bool stop = false;
    bool play = false;
    bool snapshot = false;
    bool seekBar = false;

    bool operator==(const PreviewControlStates&) const = default;
};

PreviewControlStates DecidePreviewControls(const PreviewControlInputs& inputs);

// The file play starts or resumes: the playing one while there is one, else the selected one
// when it was probed successfully; null when there is nothing to play.
MediaFileInfo* ChooseEntryToPlay(MediaFileInfo* playing, MediaFileInfo* selected);

// "Quorvex_01h02m03s.jpg" for 3723 seconds of playback.
wxString SnapshotFileName(int64_t elapsedSeconds);

// Every playback the panel starts or stops gets a new tag; an event counts only when it was
// reported under the current tag and the player has indeed stopped (a new playback may have
// begun between the end of the old one and its report).
inline bool IsCurrentPlayerEvent(uint64_t eventTag, uint64_t currentTag, bool playerStopped)
{
    return eventTag == currentTag && playerStopped;
}
