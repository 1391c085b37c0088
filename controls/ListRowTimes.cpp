#include "controls/ListRowTimes.h"

#include <algorithm>
#include <cmath>

#include <wx/intl.h>

#include "engine/AppUtils.h"

namespace
{
// Times at or beyond the cap, and estimates that are no number at all, show the cap text.
// Checked on the double, so no infinite or undefined value is ever turned into an integer.
wxString CappedTimeText(double micros)
{
    if (!(micros < double(ListRowTimes::kTimeCapMicros)))
        return ListRowTimes::kTimeCapText;
    if (micros < 0)
        return "00:00:00";
    return FormatTime(int64_t(micros));
}
} // namespace

void ListRowTimes::Start()
{
    m_progress = 0.0;
    m_estimateProgress = 0.0;
}

void ListRowTimes::Finish()
{
    m_progress = -1.0;
    m_estimateProgress = -1.0;
}

std::optional<wxString> ListRowTimes::SetProgress(double percent)
{
    if (percent == kIgnoredProgress)
        return std::nullopt;
    if (percent >= 0 && percent != m_progress)
    {
        m_progress = percent;
        return wxString::Format(wxGetTranslation("%0.2f%%"), std::min(percent, 100.0));
    }
    if (percent == kUnknownProgress)
    {
        m_progress = percent;
        return wxGetTranslation("N/A");
    }
    m_progress = percent;
    return std::nullopt;
}

std::optional<wxString> ListRowTimes::TimeLeftText(int64_t elapsedMicros)
{
    if (m_progress >= 0 && m_progress != m_estimateProgress)
    {
        m_estimateProgress = m_progress;
        // At or beyond the whole, nothing is left (this also covers an infinite percentage,
        // which would otherwise give 0 times infinity).
        if (m_progress >= 100)
            return wxString("00:00:00");
        // A progress of 0 gives an infinite estimate, which shows as the cap.
        return CappedTimeText(double(elapsedMicros) / m_progress * (100 - m_progress));
    }
    if (m_progress == kUnknownProgress)
        return wxString("N/A");
    return std::nullopt;
}

wxString ListRowTimes::TimeUsedText(int64_t elapsedMicros)
{
    return CappedTimeText(double(std::max<int64_t>(elapsedMicros, 0)));
}
