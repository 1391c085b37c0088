#pragma once
// The conversion list's run rules, without a window: which row is converted next (the first
// ticked row, from the top, whose file a decoder described), what each result does to the
// row and to the run, and which thread does what. The converter's notices come on worker
// threads; the queue re-posts them through the GUI dispatcher, so the rows change and the
// next file starts on the GUI thread, and calls its owner there. The list panel forwards its
// converter notices and its stop routine here; qconvert drives the same queue from its main
// thread.
//
// Before each file the queue tells the converter every file the run was given (the ticked
// rows), so no output of the run is written over a file it has still to read.
//
// The converter never writes a row's record: each file is converted on a copy of it (the job's
// record), and what the job wrote there (its failed flag and error text) is taken into the
// row's record on the GUI thread, where the windows read records.
//
// Optionally the queue removes what a failed or cancelled file left (COutputWatch): only the
// output the converter put in place for that file (a stopped file's part; in merge mode, the
// merged output), never a file that was there before. A failed file's own output the converter
// never puts in place.

#include "engine/ConvertRunState.h"
#include "engine/GuiCallGroup.h"
#include "engine/OutputWatch.h"
#include "engine/interfaces/MMContract.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>
#include <wx/string.h>

class CMMConverter;

// What a finished job does to its row.
enum class RowFinish
{
    Unchanged, // the row never started (its chain could not be built): it keeps its tick
    Done,      // "Over", no longer ticked
    Failed,    // "Failed", no longer ticked
    Cancelled, // "Cancelled", still ticked, so the next start converts it again
};

// The rows as the queue sees them. Counts, ticks and records are read where the next file is
// picked (the starting thread, then the GUI thread) and on the thread that reports a file's
// end, so a row's record must stay put while a run is busy (the list refuses edits then). The
// queue writes a record only on the GUI thread.
class IConvertQueueRows
{
public:
    virtual int GetRowCount() = 0;
    virtual bool IsChecked(int row) = 0;
    // The row's record, null when it has none.
    virtual MediaFileInfo* GetRecord(int row) = 0;

protected:
    ~IConvertQueueRows() = default;
};

// What the queue tells its owner. "At once" calls come on the notifying thread; the others on
// the GUI thread, in the order the notices came.
class IConvertQueueListener
{
public:
    // At once on the thread that starts the run, before the converter is called.
    virtual void OnConvertStarting() = 0;
    // The row whose file's chain now runs; the row is being converted.
    virtual void OnRowStarted(int row) = 0;
    // The job of the queue's current row ended (0 done, -1 failed, 1 cancelled); finish says
    // what this does to the row (RowAfterFinish).
    virtual void OnRowFinished(int row, int result, RowFinish finish) = 0;
    // A file's chain runs (the list starts its progress timer here).
    virtual void OnConvertStarted() = 0;
    // A file's job ended (the list stops its progress timer here), before the queue decides
    // what comes next.
    virtual void OnJobEnded() = 0;
    // The finished file's record, its job's outcome taken in, when its information is valid.
    virtual void ShowItemInfo(MediaFileInfo* record) = 0;
    // At once on the notifying thread, when a failure ends a run in progress.
    virtual void OnConvertStopping() = 0;
    // The run ended: the last job's result and its record (null when that row has none); -1
    // also when the converter could not finish the output at the end of the run (a merged
    // output). Removed incomplete outputs are listed.
    virtual void OnConvertStopped(int result, MediaFileInfo* record,
                                  const std::vector<wxString>& removedOutputs) = 0;

protected:
    ~IConvertQueueListener() = default;
};

// What a finished job does to its row, given whether the row had started.
RowFinish RowAfterFinish(bool rowStarted, int result);
// Whether a finished row is ticked afterwards.
bool TickedAfter(RowFinish finish, bool tickedBefore);

class CConvertQueue final : public IMMConverterListener
{
public:
    struct Options
    {
        // After a failed or cancelled file, remove the output the converter created for it.
        bool removeIncompleteOutput = false;
        // ... but keep what a cancelled file wrote (the list shows the row as cancelled).
        bool keepCancelledOutput = false;
    };

    CConvertQueue(IConvertQueueRows& rows, CMMConverter& converter, IConvertQueueListener& listener,
                  Options options);
    // Without a converter yet: a run starts only once SetConverter has given one.
    CConvertQueue(IConvertQueueRows& rows, IConvertQueueListener& listener, Options options);
    // The converter of later runs; ignored while a run is in progress.
    void SetConverter(CMMConverter* converter);
    CConvertQueue(const CConvertQueue&) = delete;
    CConvertQueue& operator=(const CConvertQueue&) = delete;

    // The next file: the first ticked row whose record is valid; it becomes the current row.
    // Null when none qualifies (the current row stays). The record is not written: its job
    // starts with a copy whose failed flag is cleared.
    MediaFileInfo* NextCheckedItem();
    // Starts a run (on the start/stop thread, once the converter holds the parameter set): 0
    // when a run is already in progress, -1 when no row qualifies or there is no converter,
    // else Convert's result for the first file. params is the set the converter was given,
    // for the output watch.
    int StartConvert(IMMAVParameter* params);
    // The user's stop (the main window's stop routine): when busy, ends the current job as
    // cancelled; on any thread but the GUI thread's queued calls. Returns 0.
    int StopConvert();
    // The files the converter created for the current file (in merge mode, for the run) so
    // far, outputs first; empty unless the queue removes incomplete output. GUI thread.
    std::vector<wxString> CreatedOutputs() const;

    // IMMConverterListener, from any thread.
    void OnConvertStarted() override;
    void OnConvertFinished(int result) override;

    // The run's state; any thread.
    ConvertRunState State() const;

private:
    void OnStartedEvent();
    void OnFinishedEvent(int result, MediaFileInfo* record, const MediaFileInfo* job);
    int ConvertNext(MediaFileInfo* record);
    std::vector<wxString> RemoveIncompleteOutput(int result);
    // Every file the run was given to convert so far: the rows ticked at its start and at each
    // later pick. The converter refuses to write any of them.
    const std::vector<wxString>& RunInputs();
    // The first ticked file that has sound, null when none has.
    const MediaFileInfo* RunSound();
    // Where the converter put the current job's output and thumbnail (GetOutputPath and
    // GetThumbnailPath).
    std::vector<wxString> WrittenPaths() const;

    // The run's state (ConvertRunState says what each means). Only the queue writes them: the
    // start, the user's stop and the converter's notices.
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_jobRow{-1};

    IConvertQueueRows& m_rows;
    std::atomic<CMMConverter*> m_converter{nullptr};
    IConvertQueueListener& m_listener;
    const Options m_options;
    IMMAVParameter* m_params = nullptr;
    // Whether the current row's chain reported running; GUI thread only.
    bool m_rowStarted = false;
    // Each file handed to the converter is a job of its own; the first end notice of a job
    // decides what happens to its row, a second one only ends the run.
    std::atomic<uint64_t> m_job{0};
    std::atomic<uint64_t> m_endedJob{0};
    // Written on the starting thread before the run's first Convert and on the GUI thread
    // after; never by two at once.
    COutputWatch m_outputs;
    std::vector<wxString> m_runInputs;
    // The records the converter is given: the current job's, and the one before it, which a
    // late report of that job may still reach. Changed where files are handed over.
    std::deque<std::unique_ptr<MediaFileInfo>> m_jobRecords;
    std::atomic<MediaFileInfo*> m_jobRecord{nullptr};
    // Declared last: queued calls of a destroyed queue are dropped.
    CGuiCallGroup m_calls;
};
