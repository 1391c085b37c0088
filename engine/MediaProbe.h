#pragma once
// Finding the decoder that reads a media file, as the conversion list does when a file is
// added: the decoders probe the file one after the other, in the order the plug-in manager
// gives (the decoder that lists the file's extension with the highest priority first, then
// every other decoder in load order), until one accepts it. A file whose extension no decoder
// lists (nor "*") fails at once, without a probe. The list shows the result as the row's
// "Ready" or "Failed"; that choice and the stored texts are made here.

#include "engine/interfaces/MMContract.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/string.h>

class CPluginManager;

enum class MediaProbeResult
{
    Ready,         // a decoder accepted the file; the record describes it
    UnknownFormat, // no decoder accepted it: failed, with a decoder's reason or "Unknown Format"
    Threw,         // a decoder threw while probing: failed, likewise
    PathTooLong,   // the path does not fit the record: failed without a probe
};

// The error text stored when no decoder reads the file and none said why.
inline constexpr const wchar_t* kUnknownFormatText = L"Unknown Format";
// The error text stored for a path the record cannot hold.
inline constexpr const wchar_t* kPathTooLongText =
    L"The file's path is longer than 999 characters.";

// Clears the record, gives it the file's path and lets the decoders probe it. On Ready the
// record's decoder is the plug-in that accepted it; on a failure the record is marked failed
// with its text, its source path written again, and its decoder left at the last plug-in
// tried (null when none was). The text is the error text the first refusing decoder left
// (a decoder that knows why it cannot read the file, "Permission denied" say), else
// kUnknownFormatText. Every decoder that probed is closed and reset afterwards.
MediaProbeResult ProbeMediaFile(const CPluginManager& plugins, const wxString& path,
                                MediaFileInfo& record);

// Probes the files of a batch (what a loading loop adds one after the other) on a thread of its
// own, a few files ahead of the one being added, so that adding a row overlaps the next probes.
// While it exists, ProbeMediaFile on the thread that made it hands out the batch's results for
// the paths asked for in the batch's order; the results are those of a probe in place.
//
// The decoders are never probed from two threads at once: a probe in place (a file outside the
// batch, or one asked for out of turn) waits until the batch's thread is between two files and
// holds it there. The thread starts at the first probe, so whatever the caller does before its
// first file (the full edition stops its player) has happened before a decoder is touched; it
// ends with the batch, after the probe in flight. A batch made while another is current on the
// same thread (a media list dropped among other files) holds the other's thread until it ends;
// then the other goes on.
class CProbeAhead
{
public:
    explicit CProbeAhead(std::vector<wxString> paths);
    ~CProbeAhead();
    CProbeAhead(const CProbeAhead&) = delete;
    CProbeAhead& operator=(const CProbeAhead&) = delete;

    // How many files the batch's thread has probed so far.
    size_t ProbedAhead() const;

    // How many files the thread probes beyond the one the caller waits for.
    static constexpr size_t kLookAhead = 8;

private:
    friend MediaProbeResult ProbeMediaFile(const CPluginManager&, const wxString&, MediaFileInfo&);

    struct Slot
    {
        wxString path;
        std::unique_ptr<MediaFileInfo> record;
        MediaProbeResult result = MediaProbeResult::UnknownFormat;
        bool done = false;
    };

    // The batch current on the calling thread, null when none.
    static CProbeAhead* Current();
    // Copies the batch's result for path into record when path is the next file or one a
    // little further on (the files before it are dropped); false when it is neither, or when
    // the look-ahead has ended.
    bool Take(const CPluginManager& plugins, const wxString& path, MediaFileInfo& record,
              MediaProbeResult& result);
    // Holds the batch's thread between two files for the length of a probe in place.
    class InPlaceProbe;
    void Halt();
    void Run();

    CProbeAhead* m_previous;
    std::unique_ptr<InPlaceProbe> m_holdingPrevious;
    std::vector<Slot> m_slots;
    const CPluginManager* m_plugins = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_wanted = 0; // the slot the caller asks for next
    size_t m_next = 0;   // the slot the thread probes next
    size_t m_probed = 0;
    bool m_probing = false; // the thread is inside a probe
    int m_inPlace = 0;      // probes in place holding the thread
    bool m_halted = false;
    std::thread m_thread;
};

// True for the results that make a failed row.
inline bool ProbeFailed(MediaProbeResult result)
{
    return result != MediaProbeResult::Ready;
}
