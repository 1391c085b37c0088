#pragma once
// Where the converter's outputs go, decided against the file system: the output's name (by the
// naming rules of OutputNames, checked against the run's inputs and outputs), the working folder
// the muxer writes into, and the move of a finished or stopped job's files to their names. What
// each ending of a job keeps is told in CMMConverter's class comment; this class only says
// whether and where, and the texts of a refusal, so its decisions can be tested without a chain.
//
// Not thread-safe: the converter calls it under one mutex of its own.

#include "engine/OutputNames.h"
#include "engine/WorkingOutput.h"

#include <sys/types.h>

#include <utility>
#include <vector>
#include <wx/string.h>

// Why an output cannot be named or written: the text of the box (translated; empty when no box
// is shown) and the text the file keeps (empty for the converter's general failure text).
struct PlacementFailure
{
    bool failed = false;
    wxString box;
    wxString text;

    explicit operator bool() const { return failed; }
};

// How an output was named, for putting it in place once it is finished.
struct OutputNaming
{
    COutputNameRule rule;
    bool overwrite = false;
};

// Where a job's output went: output empty when the job wrote nothing; failure set when it could
// not be put in place (the working output is then discarded).
struct PlacedOutput
{
    wxString output;
    wxString thumbnail;
    wxString failure;
};

class COutputPlacement
{
public:
    // How many output names one file may try before it fails.
    static constexpr int MaxNameTries = 100000;

    // The files the run reads (compared by device and inode, taken now): no output or thumbnail
    // may be one of them.
    void SetRunInputs(const std::vector<wxString>& paths);
    // Forgets the run's inputs and discards a working output; forgets the outputs the run put in
    // place unless a run that goes on with the same task is to keep them from being replaced.
    void ResetRun(bool keepOutputs);

    // The output path for a source under the naming settings (the folder is made when missing);
    // empty with the failure when the file is to be skipped. counter is the run's.
    wxString NameOutput(const wxString& folder, const wxString& pattern, const wxString& ext,
                        bool overwrite, const wxString& sourcePath, int& counter,
                        OutputNaming& naming, PlacementFailure& failure) const;
    // Whether the thumbnail may be written: never onto the source nor any other input.
    PlacementFailure CheckThumbnail(const wxString& thumbnail, const wxString& sourcePath) const;
    // Whether a merged run may read the source next: not when it is the output being written.
    static PlacementFailure CheckAppended(const wxString& sourcePath, const wxString& output,
                                          const wxString& thumbnail);

    // Makes the working folder for the output; false with the failure when it cannot.
    bool CreateWork(const wxString& outputPath, const OutputNaming& naming,
                    PlacementFailure& failure);
    bool IsWorking() const { return m_work.IsActive(); }
    // Where the muxer writes the file that is to take that path's name.
    wxString WorkingPathOf(const wxString& path) const;
    void Discard() { m_work.Discard(); }
    // A file of a merged output failed: it is put in place without replacing anything.
    void SetWorkFailed(bool failed) { m_workFailed = failed; }
    bool WorkFailed() const { return m_workFailed; }
    // Puts the working output (written at from, its thumbnail at thumbnailFrom) at target, or
    // at the next free name where it may not replace what is there, and ends the working folder.
    // finished: the job ended by itself and nothing of the output failed.
    PlacedOutput Place(bool finished, const wxString& from, const wxString& thumbnailFrom,
                       const wxString& target, int& counter);

    // Why the output handed to the muxer as output (written at written) is not there: its
    // folder is gone or, once finished, the file itself; empty when it is there.
    static wxString MissingOutputText(const wxString& output, const wxString& written,
                                      bool finished, bool translated);

    // What the next name search skips: a name anything has, or (under overwrite, for a finished
    // file) one that cannot be replaced.
    bool IsNameTaken(const wxString& path, bool replacing) const;
    // Whether a finished output may replace what has that name: never a folder nor a file the
    // run wrote (nor, with inputsToo, one it reads).
    bool IsReplaceable(const wxString& path, bool inputsToo) const;
    bool IsRunOutput(const wxString& path) const;
    bool IsRunInput(const wxString& path) const;

private:
    using Identity = std::pair<dev_t, ino_t>;

    PlacementFailure RunInputFailure(const wxString& path) const;

    std::vector<Identity> m_runInputs;
    // Every file the run has put in place.
    std::vector<Identity> m_runOutputs;
    COutputNameRule m_rule;
    bool m_overwrite = false;
    CWorkingOutput m_work;
    bool m_workFailed = false;
};
