#pragma once
// The texts of the row being converted: the percentage in its status column, the time used and
// the estimated time left. Kept apart from the list control so the rules can be checked
// without a window; the control feeds it the elapsed time from a steady clock.

#include <cstdint>
#include <optional>

#include <wx/string.h>

class ListRowTimes
{
public:
    // 99 hours, 99 minutes and 99 seconds read as seconds: times from here on show as
    // kTimeCapText.
    static constexpr int64_t kTimeCapMicros = 362'439'000'000;
    static constexpr const char* kTimeCapText = "99:99:99";
    // The converter's "no progress to report" value, ignored entirely.
    static constexpr double kIgnoredProgress = -999.0;
    // A progress that cannot be known: shown as "N/A".
    static constexpr double kUnknownProgress = -1.0;

    // A row starts: nothing estimated yet, at 0 per cent.
    void Start();
    // The row is done: no progress until the next start.
    void Finish();

    // A new percentage for the row; answers the status text to show when it changes.
    std::optional<wxString> SetProgress(double percent);

    // Called on each tick with the time since the start; answers the time-left text when it
    // changes (a new estimate, or "N/A" for an unknown progress).
    std::optional<wxString> TimeLeftText(int64_t elapsedMicros);

    // The time-used text for the time since the start.
    static wxString TimeUsedText(int64_t elapsedMicros);

    double Progress() const { return m_progress; }
    double EstimateProgress() const { return m_estimateProgress; }

private:
    double m_progress = -1.0;
    double m_estimateProgress = -1.0;
};
