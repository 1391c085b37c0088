#include "engine/ConvertQueue.h"

#include "engine/MMConverter.h"

#include <algorithm>
#include <iterator>

RowFinish RowAfterFinish(bool rowStarted, int result)
{
    if (!rowStarted)
        return RowFinish::Unchanged;
    switch (result)
    {
    case MM_CONVERT_DONE:
        return RowFinish::Done;
    case MM_CONVERT_FAILED:
        return RowFinish::Failed;
    case MM_CONVERT_CANCELLED:
        return RowFinish::Cancelled;
    default:
        return RowFinish::Unchanged;
    }
}

namespace
{
// What a job wrote into its record: whether the file failed, and why.
void TakeJobOutcome(MediaFileInfo* record, const MediaFileInfo* job)
{
    if (!record || !job || record == job)
        return;
    record->failed = job->failed;
    std::copy(std::begin(job->errorText), std::end(job->errorText), std::begin(record->errorText));
}
} // namespace

bool TickedAfter(RowFinish finish, bool tickedBefore)
{
    switch (finish)
    {
    case RowFinish::Done:
    case RowFinish::Failed:
        return false;
    case RowFinish::Cancelled:
        return true;
    case RowFinish::Unchanged:
        break;
    }
    return tickedBefore;
}

CConvertQueue::CConvertQueue(IConvertQueueRows& rows, CMMConverter& converter,
                             IConvertQueueListener& listener, Options options)
    : m_rows(rows), m_converter(&converter), m_listener(listener), m_options(options)
{
}

CConvertQueue::CConvertQueue(IConvertQueueRows& rows, IConvertQueueListener& listener,
                             Options options)
    : m_rows(rows), m_listener(listener), m_options(options)
{
}

ConvertRunState CConvertQueue::State() const
{
    ConvertRunState state;
    state.busy = m_busy;
    state.starting = m_starting;
    state.stopping = m_stopping;
    state.jobRow = m_jobRow;
    return state;
}

void CConvertQueue::SetConverter(CMMConverter* converter)
{
    if (!m_busy)
        m_converter = converter;
}

MediaFileInfo* CConvertQueue::NextCheckedItem()
{
    const int count = m_rows.GetRowCount();
    for (int row = 0; row < count; ++row)
    {
        if (!m_rows.IsChecked(row))
            continue;
        MediaFileInfo* record = m_rows.GetRecord(row);
        if (!record || !record->infoValid)
            continue;
        m_jobRow = row;
        return record;
    }
    return nullptr;
}

int CConvertQueue::StartConvert(IMMAVParameter* params)
{
    if (m_busy)
        return 0;
    if (!m_converter)
        return -1;
    MediaFileInfo* record = NextCheckedItem();
    if (!record)
        return -1;
    m_starting = true;
    m_stopping = false;
    m_listener.OnConvertStarting();
    m_busy = true;
    m_params = params;
    m_outputs.Clear();
    m_runInputs.clear();
    return ConvertNext(record);
}

int CConvertQueue::StopConvert()
{
    if (!m_busy)
        return 0;
    m_starting = false;
    m_stopping = true;
    m_listener.OnConvertStopping();
    if (CMMConverter* converter = m_converter)
    {
        converter->Stop();
        // The row stays "Cancelled"; its file tells where the part converted went.
        const wxString kept = converter->GetKeptPart();
        MediaFileInfo* job = m_jobRecord;
        if (job && !kept.empty())
            job->SetErrorText(wxString::Format("The conversion was stopped; the part converted "
                                               "was kept as '%s'.",
                                               kept)
                                  .wc_str());
    }
    OnConvertFinished(MM_CONVERT_CANCELLED);
    return 0;
}

int CConvertQueue::ConvertNext(MediaFileInfo* record)
{
    // The job begins before anything that may throw: a stop after a failed start must end it.
    ++m_job;
    // The job works on a copy, so the converter's threads never write a record the windows
    // read; a file that failed before is converted afresh.
    auto job = std::make_unique<MediaFileInfo>(*record);
    job->failed = 0;
    MediaFileInfo* handed = job.get();
    m_jobRecords.push_back(std::move(job));
    while (m_jobRecords.size() > 2)
        m_jobRecords.pop_front();
    m_jobRecord = handed;
    // A merged run's files all go into the output its first file created.
    const bool appending = m_params && m_params->GetMerge() && m_outputs.IsActive();
    if (m_options.removeIncompleteOutput && m_params && !appending)
        m_outputs.Begin(*m_params, wxString(record->srcPath));
    CMMConverter* converter = m_converter;
    if (!converter)
        return MM_CONVERT_FAILED;
    converter->SetRunInputs(RunInputs());
    const MediaFileInfo* sound = RunSound();
    converter->SetRunSound(sound ? sound->audioChannels : 0, sound ? sound->audioSampleRate : 0);
    return converter->Convert(handed);
}

void CConvertQueue::OnConvertStarted()
{
    const int row = m_jobRow;
    m_calls.Post(
        [this, row]
        {
            m_rowStarted = true;
            m_listener.OnRowStarted(row);
        });
    m_calls.Post([this] { OnStartedEvent(); });
}

void CConvertQueue::OnConvertFinished(int result)
{
    // No run in progress: a notice never starts one again.
    if (!m_busy)
        return;
    const uint64_t job = m_job;
    if (m_endedJob.exchange(job) == job)
    {
        // A second end notice of a file that already ended (a stop crossing the file's own
        // end, a plug-in reporting its end twice): the run ends with that file.
        if (!m_stopping.exchange(true))
        {
            m_listener.OnConvertStopping();
            if (CMMConverter* converter = m_converter)
                converter->Stop();
        }
        return;
    }
    const int row = m_jobRow;
    MediaFileInfo* record = row >= 0 ? m_rows.GetRecord(row) : nullptr;
    const MediaFileInfo* jobRecord = m_jobRecord;
    if (result == MM_CONVERT_FAILED)
    {
        m_starting = false;
        m_stopping = false;
        if (m_busy)
        {
            // Before the job's outcome is handed over: stopping may still write it (a merged
            // output that cannot be finished).
            m_stopping = true;
            m_listener.OnConvertStopping();
            if (CMMConverter* converter = m_converter)
                converter->Stop();
        }
    }
    m_calls.Post(
        [this, row, result, record, jobRecord]
        {
            TakeJobOutcome(record, jobRecord);
            const bool started = m_rowStarted;
            m_rowStarted = false;
            m_listener.OnRowFinished(row, result, RowAfterFinish(started, result));
        });
    m_calls.Post([this, result, record, jobRecord] { OnFinishedEvent(result, record, jobRecord); });
}

void CConvertQueue::OnStartedEvent()
{
    m_busy = true;
    m_listener.OnConvertStarted();
    m_starting = false;
}

void CConvertQueue::OnFinishedEvent(int result, MediaFileInfo* record, const MediaFileInfo* job)
{
    m_listener.OnJobEnded();
    // Only a done file lets the run go on: a cancel that crossed a done notice must not
    // start the next file.
    bool ends = m_stopping || result != MM_CONVERT_DONE;
    MediaFileInfo* next = ends ? nullptr : NextCheckedItem();
    if (!ends && !next)
    {
        // Also finishes the output a merged run kept open; when that fails, the run did not
        // give the output asked for after all, and the last file's record says why.
        CMMConverter* converter = m_converter;
        if (converter && converter->Stop() != 0)
            result = MM_CONVERT_FAILED;
        ends = true;
    }
    TakeJobOutcome(record, job);
    if (record && record->infoValid)
        m_listener.ShowItemInfo(record);
    if (ends)
    {
        m_busy = false;
        const std::vector<wxString> removed = RemoveIncompleteOutput(result);
        // A stopped file's text tells where its part was kept; once removed, it was not.
        if (result == MM_CONVERT_CANCELLED && !removed.empty() && record && !record->failed)
            record->SetErrorText(L"");
        m_listener.OnConvertStopped(result, record, removed);
    }
    else
    {
        m_busy = true;
        ConvertNext(next);
    }
    m_stopping = false;
    m_starting = false;
}

std::vector<wxString> CConvertQueue::RemoveIncompleteOutput(int result)
{
    std::vector<wxString> removed;
    const bool keep = result == MM_CONVERT_CANCELLED && m_options.keepCancelledOutput;
    if (result != MM_CONVERT_DONE && !keep && m_outputs.IsActive())
    {
        // The converter was stopped before this notice, so the output is closed.
        removed = m_outputs.RemoveCreated(WrittenPaths());
    }
    m_outputs.Clear();
    return removed;
}

const std::vector<wxString>& CConvertQueue::RunInputs()
{
    // A row ticked during the run is added; a finished one stays an input of this run.
    const int count = m_rows.GetRowCount();
    for (int row = 0; row < count; ++row)
    {
        const MediaFileInfo* record = m_rows.IsChecked(row) ? m_rows.GetRecord(row) : nullptr;
        if (!record || !record->infoValid)
            continue;
        const wxString path(record->srcPath);
        if (std::find(m_runInputs.begin(), m_runInputs.end(), path) == m_runInputs.end())
            m_runInputs.push_back(path);
    }
    return m_runInputs;
}

const MediaFileInfo* CConvertQueue::RunSound()
{
    const int count = m_rows.GetRowCount();
    for (int row = 0; row < count; ++row)
    {
        const MediaFileInfo* record = m_rows.IsChecked(row) ? m_rows.GetRecord(row) : nullptr;
        if (record && record->infoValid && record->hasAudio && record->audioChannels > 0)
            return record;
    }
    return nullptr;
}

std::vector<wxString> CConvertQueue::CreatedOutputs() const
{
    return m_outputs.Created(WrittenPaths());
}

std::vector<wxString> CConvertQueue::WrittenPaths() const
{
    const CMMConverter* converter = m_converter;
    if (!converter)
        return {};
    return {converter->GetOutputPath(), converter->GetThumbnailPath()};
}
