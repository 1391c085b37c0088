/*
 * Builds a row's column texts from a file's size, time range and probe result; only FileSizeText
 * reads the file system, through stat.
 */
#include "convertlist/RowTexts.h"

#include "engine/AppUtils.h"

#include <sys/stat.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <wx/translation.h>

wxString HumanReadableSize(uint64_t bytes)
{
    // The number is written with snprintf rather than a second wxString::Format: this runs
    // for every file loaded.
    char number[32];
    if (bytes < 1024)
    {
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(bytes));
        return wxString::Format(_("%s B"), number);
    }
    // Each pass divides by 1024 until the size drops below it or TB is reached: 1536 bytes gives
    // 1.5 kB, and larger sizes stay in TB.
    const char* const units[] = {"%s kB", "%s MB", "%s GB", "%s TB"};
    double size = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    while (size >= 1024.0 && unit + 1 < std::size(units))
    {
        size /= 1024.0;
        ++unit;
    }
    std::snprintf(number, sizeof number, "%.1f", size);
    return wxString::Format(wxGetTranslation(units[unit]), number);
}

wxString FileSizeText(const wxString& path)
{
    // The path in the file-system encoding, falling back to UTF-8 when it cannot be converted.
    const wxCharBuffer native = path.fn_str();
    const std::string name = native.data() ? std::string(native.data()) : path.utf8_string();
    struct stat info = {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || info.st_size <= 0)
        return _("Not available");
    return HumanReadableSize(static_cast<uint64_t>(info.st_size));
}

wxString DurationColumnText(int64_t start, int64_t end, int64_t duration)
{
    // Integer division compares whole millions only: end 90,400,000 and duration 90,900,000 both
    // give 90, so the end alone is shown.
    if (start <= 0 && duration / 1000000 == end / 1000000)
        return FormatTime(end);
    return FormatTime(start) + "<=>" + FormatTime(end);
}

ProbedRow RowAfterProbe(MediaProbeResult result, const MediaFileInfo& record)
{
    ProbedRow row;
    if (ProbeFailed(result))
    {
        row.status = kFailedText;
        row.failed = true;
        return row;
    }
    row.status = kReadyText;
    row.duration = FormatTime(record.duration);
    row.ticked = true;
    return row;
}
