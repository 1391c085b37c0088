#pragma once
// The decisions behind a row's decoder settings (the CInFileProp dialog and the command that
// applies it), without a window: which decoders are offered, how the range reads in the two
// text fields and back, and what choosing another decoder does to the row's record.
//
// The decoder chosen is kept by its plug-in entry, never looked up again by name (two
// plug-ins may share one). A range field left as it was shown keeps the exact stored time:
// the fields hold whole seconds, the record microseconds, and the converter converts up to
// the end, so rounding an untouched end would cut the file short. A decoder that cannot be
// asked (no entry, no source filter, or one that throws) counts as one that refused.

#include "engine/interfaces/MMContract.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

class CPluginEntry;
class CPluginManager;

// How the open end ("to the end of the file") is written in the To field.
inline constexpr const char* kOpenEndText = "99:99:99";

// Every plug-in that has a decoder filter, in load order.
std::vector<CPluginEntry*> DecoderChoices(const CPluginManager& plugins);
// The index of the decoder among the choices, -1 when it is none of them.
int ChoiceIndex(const std::vector<CPluginEntry*>& choices, const CPluginEntry* decoder);

struct RangeTexts
{
    wxString from;
    wxString to;
};
RangeTexts RangeFieldTexts(int64_t start, int64_t end);

struct MediaRange
{
    int64_t start = 0;
    int64_t end = MM_TIME_NONE;
};
// The range typed in the fields; a field whose time equals the stored one in whole seconds
// keeps the stored time exactly. Text that is not a time counts as 0.
MediaRange ReadRangeTexts(const wxString& from, const wxString& to, int64_t storedStart,
                          int64_t storedEnd);

enum class ReprobeResult
{
    Ready,
    Failed,
};

// Probes the record again under its (new) decoder entry: the record is cleared but for its
// path and entry. On success the range becomes the chosen one where it lies inside what the
// probe found (keepChosen: the record was valid before, so the user's range stands; otherwise
// the probe's own range); on failure the record is marked failed with the decoder's reason
// (its error text), or "Unknown Format" where it gave none.
ReprobeResult ReprobeRecord(MediaFileInfo& record, bool keepChosen, const MediaRange& chosen);
