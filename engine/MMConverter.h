#pragma once
// Converts one media file at a time: names the output, finds the file's decoder, a transform
// and the profile's muxer, hands them the parameter set and the paths, and runs them in its
// own filter graph. Reports to the conversion list through IMMConverterListener, stores a
// failure's text in the file's MediaFileInfo, reports progress and, in merge mode, keeps one
// muxer open across the files of a run.
//
// A job's output is written in a working folder beside its final name and put in place only
// once the job has ended (COutputPlacement decides the names and moves the files): a finished file
// takes its name (replacing an older file there only under overwrite, and never an output of the
// same run); a stopped job's part takes the next free name (GetKeptPart); a failed job leaves
// nothing, and an older file of that name stays as it was. Putting a file in place never replaces
// what appeared at its name meanwhile unless overwriting was asked for: it takes the next free name
// instead.
//
// Message boxes raised while a file is started are shown only after the converter's mutex is
// released, so a box never keeps a Stop on another thread waiting.

#include "engine/FilterGraphManager.h"
#include "engine/OutputPlacement.h"
#include "engine/PlannedSoundPin.h"
#include "engine/UserMessages.h"
#include "engine/interfaces/MMContract.h"
#include "engine/threads/MutexClass.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <wx/string.h>

// Sentinels of CMMConverter::GetProgress.
enum MMProgress : int
{
    MM_PROGRESS_UNKNOWN = -1,
    MM_PROGRESS_IDLE = -9999,
};

class CMMConverter final : public IMMGraphListener
{
public:
    CMMConverter();
    CMMConverter(const CMMConverter&) = delete;
    CMMConverter& operator=(const CMMConverter&) = delete;
    ~CMMConverter();

    void SetListener(IMMConverterListener* listener);
    // Forgets the parameter set, the filters (the held muxer included) and the current file,
    // and restarts the file counter; called before every run. A run that goes on with the
    // same task after a failure (qconvert's next run) keeps the outputs the earlier runs
    // wrote from being replaced.
    enum class EarlierOutputs
    {
        Forget,
        Keep,
    };
    void ResetRun(EarlierOutputs earlier = EarlierOutputs::Forget);
    // The files the run is to convert (every ticked row), kept until ResetRun: no output or
    // thumbnail may be one of them, by whatever name (compared by device and inode, taken now).
    void SetRunInputs(const std::vector<wxString>& paths);
    // Until the next run, a Stop discards the output in progress as a failed file's is, instead
    // of keeping the part converted: the program was asked to end and nobody chose to keep it.
    void DiscardOnStop();
    // The sound of the run's first file that has any (channels 0 when none has): a merged
    // output whose first file is silent still takes a sound stream for it.
    void SetRunSound(int channels, int sampleRate);
    // Keeps the set and gives it to the graph; G_StartNumber sets the file counter. Returns 0.
    int SetParameter(IMMAVParameter* params);
    // Starts one file; 0 when its chain runs, -1 when it failed to start (the listener has
    // then had OnConvertFinished(-1) exactly once).
    int Convert(MediaFileInfo* file);
    // Stops the current job and closes a held muxer, which finishes a merged output; waits
    // for a Convert running on another thread, and for listener calls still running on other
    // threads (the graph's report of a job that ended by itself), so the owner may destroy
    // the listener once Stop returns. A Stop made from inside a listener call waits for no
    // listener call. 0, or -1 when stopping failed or the merged output could not be
    // finished (the current file is then marked failed).
    int Stop();
    // Percent of the current file done (not capped), MM_PROGRESS_UNKNOWN when it cannot be
    // known, MM_PROGRESS_IDLE while no chain runs.
    double GetProgress();

    // The paths of the current job's output file (in merge mode, the run's merged output) and
    // thumbnail: the names they take (once put in place, where they went); empty where none
    // was handed to the muxer yet. Kept after the job ends, until the next file's output is
    // named or ResetRun.
    wxString GetOutputPath() const;
    wxString GetThumbnailPath() const;
    // Where a Stop that ended a running job put the part converted; empty when it kept none.
    // Kept until the next file or ResetRun.
    wxString GetKeptPart() const;

    // The output file for a source file, or empty when the file is to be skipped (a box has
    // then been shown, and the current file marked failed where the failure has a text).
    wxString MakeOutputPath(const wxString& sourcePath);
    // The path with its extension replaced by "THM" (added when it has none).
    static wxString MakeThumbnailPath(const wxString& path);
    // The text stored in a file for an engine error code (ErrorTexts.h); null for 0.
    static const wchar_t* ErrorText(int code);

    // IMMGraphListener
    void OnStart() override;
    void OnPause() override {}
    void OnStop() override {}
    void OnError(int code) override;
    void OnComplete() override;

private:
    class CListenerCall;

    struct Filters
    {
        IMMFilter* source = nullptr;
        IMMFilter* transform = nullptr;
        IMMFilter* muxer = nullptr;
    };

    int ConvertLocked(MediaFileInfo* file);
    int StopLocked();
    int FindFilters(Filters& found) const;
    int BuildGraph(const wxString& outputPath, const OutputNaming& naming);
    int AppendNext();
    // Opens the source for a run; on failure the box and the file's text say why.
    bool OpenSource(IMMSourceFilter* source, MediaFileInfo* file);
    // Stores the three filters in the graph and connects them; on failure the box and text.
    bool ConnectChain(IMMFilter* source, IMMFilter* transform, IMMFilter* muxer);
    wxString MakeOutputPathLocked(const wxString& sourcePath, OutputNaming* naming = nullptr);
    // Stores a refusal of the placement unit: its box, and its text in the current file.
    void Refused(const PlacementFailure& failure);
    // Makes the working folder the muxer writes into: false after the box and text of the
    // failure.
    bool CreateWork(const wxString& outputPath, const OutputNaming& naming);
    // Ends the working output of a job that failed: discarded, or for a merged output still
    // held, kept to be put in place without replacing anything.
    void EndWorkAfterFailure();
    // Puts the working output in place (see the class comment); false with the reason when it
    // could not be. finished: the job ended by itself and nothing of the output failed.
    // placed: where the output went, empty when the job wrote none. Under m_workMutex.
    bool PlaceWork(bool finished, wxString& placed, wxString& failure);
    // Sets the current file's failed flag and error text.
    void MarkFailed(const wxString& text);
    void ErrorBox(const wxString& text);
    void ShowPending(std::vector<UserMessage>& messages);
    void SetJobPaths(const wxString& output, const wxString& thumbnail);
    // Why the job's output is not where it is written (in the working folder while there is
    // one): its folder is gone or (once the output is finished) the file itself; empty when it
    // is there. Translated for a box. Takes m_workMutex, so never called under it.
    wxString MissingOutputText(bool finished, bool translated = false) const;
    void WaitForListenerCalls();

    CMMFilterGraphManager m_graph;
    std::atomic<IMMAVParameter*> m_params{nullptr};
    std::atomic<IMMFilter*> m_source{nullptr};
    std::atomic<IMMFilter*> m_transform{nullptr};
    // Also the held muxer of a merged run: it outlives a job and is cleared only by ResetRun.
    std::atomic<IMMFilter*> m_muxer{nullptr};
    std::atomic<MediaFileInfo*> m_file{nullptr};
    std::atomic<IMMConverterListener*> m_listener{nullptr};
    CMutexClass m_mutex;
    // The thread inside Convert, 0 when none: its graph failures are reported by Convert.
    std::atomic<kernel::ThreadId> m_convertThread{0};
    // Raised before each numbered name is tried; kept across the files of a run.
    int m_counter = 0;
    // The run's sound, for a merged output whose first file has none.
    int m_runSoundChannels = 0;
    int m_runSoundRate = 0;
    CPlannedSoundPin m_plannedSound;
    // The run's inputs and outputs, the current output's working folder and how it is put in
    // place; the converter's threads and the graph's report of a job's end use them under
    // m_workMutex (after m_mutex and before m_pathsMutex where both are taken).
    mutable std::mutex m_workMutex;
    COutputPlacement m_placement;
    std::atomic<bool> m_discardOnStop{false};
    // Boxes raised under the mutex, shown once it is released.
    std::vector<UserMessage> m_pending;
    // Whether the current Convert has marked its file failed yet.
    std::atomic<bool> m_marked{false};

    // The current job's paths; read from any thread while a job runs.
    mutable std::mutex m_pathsMutex;
    wxString m_outputPath;
    wxString m_thumbnailPath;
    wxString m_keptPart;

    // The threads inside a listener call (or a graph report leading to one).
    std::mutex m_callsMutex;
    std::condition_variable m_callsEnded;
    std::vector<kernel::ThreadId> m_callThreads;
};
