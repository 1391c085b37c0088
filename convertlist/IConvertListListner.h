#pragma once
// How the conversion list tells its main window what happens: files being added or edited,
// the selected row, the file whose information is shown, and the course of a run. Every
// operation returns an int that the list ignores (implementations return 0). The list makes
// every call on the GUI thread, so an implementation may touch windows directly; a null
// record stands for no file at all.

struct MediaFileInfo;

class IConvertListListner
{
public:
    // Once per file, before its row exists (the full edition stops the player).
    virtual int OnFileAdding(const wchar_t* path) = 0;
    // The decoder settings chose another decoder; the record is about to be probed again.
    virtual int OnItemEditing(MediaFileInfo* item) = 0;
    // A row was selected (its record) or deselected, or the rows went (null).
    virtual int SelectItem(MediaFileInfo* item) = 0;
    // The record whose information to show, or null. Before a removal frees a record this
    // listener was given, it is told null, so it never keeps a freed record.
    virtual int ShowItemInfo(MediaFileInfo* item) = 0;
    // A run is about to start its first file.
    virtual int OnConvertStarting() = 0;
    // A file's chain runs.
    virtual int OnConvertStarted() = 0;
    // A run is being stopped (the user's stop, or a failed file).
    virtual int OnConvertStopping() = 0;
    // The run ended: the last job's result (0 done, -1 failed, 1 cancelled) and its record.
    virtual int OnConvertStopped(int result, MediaFileInfo* item) = 0;

protected:
    ~IConvertListListner() = default;
};
