/*
 * Decides the player panel's enabled controls, the file to play and the snapshot name from plain
 * values, without touching any window.
 */
#include "mainwindow/panels/PreviewRules.h"

PreviewControlStates DecidePreviewControls(const PreviewControlInputs& in)
{
    PreviewControlStates states;
    // A disabled panel leaves all four controls off.
    if (!in.panelEnabled)
        return states;
    states.stop = !in.playerStopped;
    // Any selection enables play, even one whose probe failed, for which ChooseEntryToPlay then
    // returns null.
    states.play = in.playing || in.selected;
    states.snapshot =
        in.playing && !in.playerStopped && in.playing->infoValid && in.playing->hasVideo;
    states.seekBar = !in.playerStopped;
    return states;
}

MediaFileInfo* ChooseEntryToPlay(MediaFileInfo* playing, MediaFileInfo* selected)
{
    if (playing)
        return playing;
    return selected && selected->infoValid ? selected : nullptr;
}

wxString SnapshotFileName(int64_t elapsedSeconds)
{
    const auto s = static_cast<int32_t>(elapsedSeconds);
    // The minutes are the total minutes minus the whole hours: 3723 gives 62 - 60 = 2.
    return wxString::Format("Quorvex_%02dh%02dm%02ds.jpg", s / 3600, s / 60 - (s / 3600) * 60,
                            s % 60);
}
