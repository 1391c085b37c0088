/*
 * Turns a row's record into what the decoder settings dialog shows, and reads the dialog's answer
 * back. DecoderChoices and ChoiceIndex map plug-in entries to positions in the decoder list.
 * RangeFieldTexts and ReadRangeTexts convert the range between microseconds and the two time
 * fields. ReprobeRecord reopens the file in probe mode under the record's decoder entry, then uses
 * ApplyChosenRange to fit the kept range inside what the probe found.
 */
#include "convertlist/DecoderSettings.h"

#include "engine/AppUtils.h"
#include "engine/FilterClose.h"
#include "engine/MediaProbe.h"
#include "engine/PluginManager.h"

#include <cwchar>

namespace
{
int64_t WholeSeconds(int64_t microseconds)
{
    // Integer division truncates, so 2,500,000 and 2,999,999 microseconds both give 2.
    return microseconds / 1000000;
}

// The probe's range clipped to the chosen one; compared as unsigned numbers, so the open end
// lies beyond every time.
void ApplyChosenRange(MediaFileInfo& record, const MediaRange& chosen)
{
    // Read before either assignment, so both ends are tested against the probe's own end. Example:
    // a probe end of 300 s with a chosen range of 10 s to 200 s gives 10 s to 200 s, while a
    // chosen start of 400 s leaves the probe's start.
    const int64_t probeEnd = record.rangeEnd;
    if (static_cast<uint64_t>(chosen.start) < static_cast<uint64_t>(probeEnd))
        record.rangeStart = chosen.start;
    if (probeEnd != MM_TIME_NONE &&
        static_cast<uint64_t>(chosen.end) < static_cast<uint64_t>(probeEnd))
        record.rangeEnd = chosen.end;
}
} // namespace

std::vector<CPluginEntry*> DecoderChoices(const CPluginManager& plugins)
{
    std::vector<CPluginEntry*> choices;
    for (const auto& plugin : plugins.m_plugins)
    {
        if (plugin->m_sourceFilter)
            choices.push_back(plugin.get());
    }
    return choices;
}

int ChoiceIndex(const std::vector<CPluginEntry*>& choices, const CPluginEntry* decoder)
{
    for (size_t i = 0; i < choices.size(); ++i)
    {
        // A null decoder matches no entry, so it yields -1.
        if (decoder && choices[i] == decoder)
            return static_cast<int>(i);
    }
    return -1;
}

RangeTexts RangeFieldTexts(int64_t start, int64_t end)
{
    return {FormatTime(start), end == MM_TIME_NONE ? wxString(kOpenEndText) : FormatTime(end)};
}

MediaRange ReadRangeTexts(const wxString& from, const wxString& to, int64_t storedStart,
                          int64_t storedEnd)
{
    MediaRange range;
    range.start = ParseTime(from);
    // Example: a stored start of 65,400,000 µs is shown as 65 s and parses back as 65,000,000.
    // That is equal in whole seconds, so the exact 65,400,000 is kept.
    if (storedStart != MM_TIME_NONE && WholeSeconds(range.start) == WholeSeconds(storedStart))
        range.start = storedStart;
    if (to == kOpenEndText)
    {
        range.end = MM_TIME_NONE;
        return range;
    }
    range.end = ParseTime(to);
    if (storedEnd != MM_TIME_NONE && WholeSeconds(range.end) == WholeSeconds(storedEnd))
        range.end = storedEnd;
    return range;
}

ReprobeResult ReprobeRecord(MediaFileInfo& record, bool keepChosen, const MediaRange& chosen)
{
    CPluginEntry* decoder = record.decoder;
    record.Reset();
    record.decoder = decoder;

    // A decoder may write over the path while it probes.
    const wxString path(record.srcPath);
    // A missing entry, or a filter that is not a source filter, leaves result at -1 and takes the
    // refusal path.
    IMMFilter* filter = decoder ? decoder->m_sourceFilter : nullptr;
    auto* source = dynamic_cast<IMMSourceFilter*>(filter);
    int result = -1;
    if (source)
    {
        try
        {
            result = source->Open(&record, MM_OPEN_PROBE);
        }
        catch (...)
        {
            result = -1;
        }
        // Closed whether Open returned or threw, so a probe does not leave the filter open.
        CloseQuietly(filter);
    }
    if (result != 0)
    {
        // Whatever a refusing decoder left (a valid flag, say) must not make the row look
        // convertible; only its reason for refusing, where it gave one, is kept.
        const wxString reason =
            wxString(record.errorText, ::wcsnlen(record.errorText, MM_PATH_CHARS))
                .Strip(wxString::both);
        record.Reset();
        record.decoder = decoder;
        record.SetSourcePath(path.wc_str());
        record.SetErrorText(reason.empty() ? kUnknownFormatText
                                           : static_cast<const wchar_t*>(reason.wc_str()));
        record.failed = 1;
        return ReprobeResult::Failed;
    }
    // Without keepChosen, the probe's own range is applied to itself, which leaves it unchanged.
    ApplyChosenRange(record, keepChosen ? chosen : MediaRange{record.rangeStart, record.rangeEnd});
    return ReprobeResult::Ready;
}
