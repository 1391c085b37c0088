#pragma once
// Finding the decoder that reads a media file, as the conversion list does when a file is
// added: the decoders probe the file one after the other, in the order the plug-in manager
// gives (the decoder that lists the file's extension with the highest priority first, then
// every other decoder in load order), until one accepts it. A file whose extension no decoder
// lists (nor "*") fails at once, without a probe. The list shows the result as the row's
// "Ready" or "Failed"; that choice and the stored texts are made here.

#include "engine/interfaces/MMContract.h"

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

// Probes a record that already holds its path (and maybe what an earlier probe left in it;
// nothing but the error text is cleared between two decoders either).
MediaProbeResult ProbeMediaRecord(const CPluginManager& plugins, MediaFileInfo& record);

// True for the results that make a failed row.
inline bool ProbeFailed(MediaProbeResult result)
{
    return result != MediaProbeResult::Ready;
}
