#include "engine/MMConverter.h"

#include "engine/AppUtils.h"
#include "engine/ErrorTexts.h"
#include "engine/PluginManager.h"
#include "engine/SettingsCheck.h"
#include "engine/TouchedFilters.h"
#include "engine/threads/MutexLock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
const wchar_t* const kCreateStreamText =
    L"Create output stream failed. Please check you output settings.";

// What a filter's failure was, from the cause it gave the graph; empty when it gave none.
wxString CauseText(const CMMFilterGraphManager::FailureCause& cause)
{
    if (cause.error <= 0)
        return wxString();
    // A filter that got nothing of the file to pass on says so with "no data".
    if (cause.error == ENODATA)
        return "Nothing was converted: the file has no picture or sound in the range to convert.";
    // The muxer's packet limit, which a picture outgrew even at the coarsest quality.
    if (cause.error == EMSGSIZE && cause.senderKind == MM_FILTER_MUXER)
        return "Writing the output file failed: a picture does not fit into one packet of the "
               "output format, even at the lowest quality.";
    const wxString system = wxSysErrorMsgStr(static_cast<unsigned long>(cause.error));
    switch (cause.senderKind)
    {
    case MM_FILTER_MUXER:
        return wxString::Format("Writing the output file failed: %s.", system);
    case MM_FILTER_SOURCE:
        return wxString::Format("Reading the input file failed: %s.", system);
    default:
        return system + ".";
    }
}

// The text for a filter that refused the parameter set: the value out of range, when one is.
wxString RefusedSettingsText(IMMAVParameter* params)
{
    const std::wstring text = params ? DescribeSettingOutOfRange(*params) : std::wstring();
    return text.empty() ? wxString(kConverterCatchAllText) : wxString(text);
}

// Locks the mutex unless the calling thread already holds it, which happens when a listener
// called from inside Convert (or Stop) stops or resets the converter.
class CMutexLockUnlessOwned
{
public:
    explicit CMutexLockUnlessOwned(CMutexClass& mutex)
        : m_mutex(mutex.GetOwner() == kernel::CurrentThreadId() ? nullptr : &mutex)
    {
        if (m_mutex)
            m_mutex->Lock();
    }
    ~CMutexLockUnlessOwned()
    {
        if (m_mutex)
            m_mutex->Unlock();
    }
    CMutexLockUnlessOwned(const CMutexLockUnlessOwned&) = delete;
    CMutexLockUnlessOwned& operator=(const CMutexLockUnlessOwned&) = delete;

private:
    CMutexClass* m_mutex;
};

// Whether one of the filter's pins of that direction carries that kind of stream and, when
// connected is set, is connected.
bool HasPin(IMMFilter* filter, int direction, int majorType, bool connected)
{
    int count = 0;
    if (!filter || filter->GetPinCount(&count) != 0)
        return false;
    for (int index = 0; index < count; ++index)
    {
        IMMPin* pin = nullptr;
        int pinDirection = -1;
        MMMediaType* type = nullptr;
        if (filter->GetPin(index, &pin) != 0 || !pin || pin->GetDirection(&pinDirection) != 0 ||
            pinDirection != direction || pin->GetMediaType(&type) != 0 || !type ||
            type->majorType != majorType)
            continue;
        if (!connected || pin->IsConnected() != 0)
            return true;
    }
    return false;
}

} // namespace

// Marks a listener call, or a graph report that leads to one, as running on this thread for
// as long as the object lives.
class CMMConverter::CListenerCall
{
public:
    explicit CListenerCall(CMMConverter& converter) : m_converter(converter)
    {
        std::lock_guard lock(m_converter.m_callsMutex);
        m_converter.m_callThreads.push_back(kernel::CurrentThreadId());
    }
    ~CListenerCall()
    {
        {
            std::lock_guard lock(m_converter.m_callsMutex);
            auto& threads = m_converter.m_callThreads;
            threads.erase(std::find(threads.begin(), threads.end(), kernel::CurrentThreadId()));
        }
        m_converter.m_callsEnded.notify_all();
    }
    CListenerCall(const CListenerCall&) = delete;
    CListenerCall& operator=(const CListenerCall&) = delete;

private:
    CMMConverter& m_converter;
};

CMMConverter::CMMConverter()
{
    m_graph.SetListener(this);
}

CMMConverter::~CMMConverter()
{
    if (m_graph.GetState() != MM_STATE_STOPPED)
        Stop();
    {
        // Waits for a Convert still running on another thread.
        CMutexLockUnlessOwned wait(m_mutex);
        m_graph.SetListener(nullptr);
    }
    WaitForListenerCalls();
}

void CMMConverter::SetListener(IMMConverterListener* listener)
{
    m_listener = listener;
}

void CMMConverter::ResetRun(EarlierOutputs earlier)
{
    CMutexLockUnlessOwned lock(m_mutex);
    m_params = nullptr;
    m_source = nullptr;
    m_transform = nullptr;
    m_muxer = nullptr;
    m_file = nullptr;
    m_counter = 0;
    m_runSoundChannels = 0;
    m_runSoundRate = 0;
    SetJobPaths(wxString(), wxString());
    {
        std::lock_guard work(m_workMutex);
        m_placement.ResetRun(earlier == EarlierOutputs::Keep);
    }
    {
        std::lock_guard paths(m_pathsMutex);
        m_keptPart.clear();
    }
    m_discardOnStop = false;
}

void CMMConverter::DiscardOnStop()
{
    m_discardOnStop = true;
}

void CMMConverter::SetRunInputs(const std::vector<wxString>& paths)
{
    CMutexLockUnlessOwned lock(m_mutex);
    std::lock_guard work(m_workMutex);
    m_placement.SetRunInputs(paths);
}

void CMMConverter::SetRunSound(int channels, int sampleRate)
{
    CMutexLockUnlessOwned lock(m_mutex);
    m_runSoundChannels = channels;
    m_runSoundRate = sampleRate;
}

int CMMConverter::SetParameter(IMMAVParameter* params)
{
    CMutexLockUnlessOwned lock(m_mutex);
    m_params = params;
    m_graph.SetParameter(params);
    const wchar_t* startNumber = nullptr;
    if (params && params->GetValue(L"G_StartNumber", &startNumber) == 0 && startNumber)
    {
        // The clamped lowest value stays as it is rather than wrapping round.
        const int32_t first = StrToLong(startNumber);
        m_counter = first == INT32_MIN ? INT32_MIN : first - 1;
    }
    return 0;
}

int CMMConverter::Convert(MediaFileInfo* file)
{
    int result = -1;
    std::vector<UserMessage> messages;
    {
        CMutexLock lock(m_mutex);
        m_convertThread = kernel::CurrentThreadId();
        m_file = file;
        m_marked = false;
        try
        {
            result = ConvertLocked(file);
        }
        catch (...)
        {
            MarkFailed(kConverterCatchAllText);
            result = -1;
        }
        if (result != 0)
        {
            // Whatever step failed, the file is reported failed with a text, and only then.
            if (!m_marked)
                MarkFailed(kConverterCatchAllText);
            try
            {
                m_graph.ReleaseFilters();
            }
            catch (...)
            {
            }
            EndWorkAfterFailure();
        }
        m_convertThread = 0;
        messages.swap(m_pending);
    }
    // Boxes and the failure report come after the mutex is released: a box may wait for
    // the user, and the listener may stop the converter.
    ShowPending(messages);
    if (result == 0)
        return 0;
    if (IMMConverterListener* listener = m_listener)
    {
        CListenerCall call(*this);
        listener->OnConvertFinished(MM_CONVERT_FAILED);
    }
    return -1;
}

int CMMConverter::ConvertLocked(MediaFileInfo* file)
{
    IMMAVParameter* params = m_params;
    int result = -1;
    if (m_muxer.load() && params && params->GetMerge())
    {
        result = AppendNext();
    }
    else
    {
        if (!file)
            return -1;
        // A new attempt: a text left from an earlier one must not pass for this one's.
        file->SetErrorText(L"");
        SetJobPaths(wxString(), wxString());
        {
            std::lock_guard paths(m_pathsMutex);
            m_keptPart.clear();
        }
        OutputNaming naming;
        const wxString outputPath = MakeOutputPathLocked(wxString(file->srcPath), &naming);
        if (outputPath.empty())
            return -1;
        result = BuildGraph(outputPath, naming);
        // A file whose chain was never built opened no output: a merged run has nothing to
        // append its next file to, which begins the output afresh.
        if (result != 0)
            m_muxer = nullptr;
    }
    if (result == 0 && m_graph.GetState() != MM_STATE_RUNNING)
        result = m_graph.Run();
    return result;
}

int CMMConverter::FindFilters(Filters& found) const
{
    const MediaFileInfo* file = m_file;
    if (file && file->decoder)
        found.source = file->decoder->m_sourceFilter;
    if (const CPluginManager* manager = CPluginManager::Instance())
    {
        for (const auto& plugin : manager->m_plugins)
        {
            if (plugin->m_transFilter)
            {
                found.transform = plugin->m_transFilter;
                break;
            }
        }
    }
    IMMAVParameter* params = m_params;
    if (CPluginEntry* encoder = params ? params->GetEncoderPlugin() : nullptr)
        found.muxer = encoder->m_muxerFilter;

    // A filter without its role cannot take part in the chain at all.
    const bool usable = dynamic_cast<IMMSourceFilter*>(found.source) &&
                        dynamic_cast<IMMTransFilter*>(found.transform) &&
                        dynamic_cast<IMMMuxerFilter*>(found.muxer);
    return usable ? 0 : -1;
}

int CMMConverter::BuildGraph(const wxString& outputPath, const OutputNaming& naming)
{
    Filters found;
    const int foundAll = FindFilters(found);
    m_source = found.source;
    m_transform = found.transform;
    m_muxer = found.muxer;
    if (foundAll != 0)
    {
        ErrorBox(_("Loading converter filters failed. Did you install Quorvex plugins?"));
        MarkFailed(kConverterCatchAllText);
        return -1;
    }

    auto* source = dynamic_cast<IMMSourceFilter*>(found.source);
    auto* transform = dynamic_cast<IMMTransFilter*>(found.transform);
    auto* muxer = dynamic_cast<IMMMuxerFilter*>(found.muxer);
    MediaFileInfo* file = m_file;
    IMMAVParameter* params = m_params;
    const wxString sourcePath(file->srcPath);
    CTouchedFilters touched(m_graph);

    touched.source = found.source;
    if (source->SetParameter(params) < 0)
    {
        MarkFailed(RefusedSettingsText(params));
        return -1;
    }
    if (!OpenSource(source, file))
        return -1;

    touched.sink = found.muxer;
    if (muxer->SetParameter(params) < 0)
    {
        MarkFailed(RefusedSettingsText(params));
        return -1;
    }
    const bool withThumbnail = params && params->GetCreateThumb();
    const wxString thumbnail = withThumbnail ? MakeThumbnailPath(outputPath) : wxString();
    // The thumbnail is put in place too: it must not land on an input either, which is known
    // before the working folder is made.
    if (withThumbnail)
    {
        std::lock_guard work(m_workMutex);
        if (const PlacementFailure failure = m_placement.CheckThumbnail(thumbnail, sourcePath))
        {
            Refused(failure);
            return -1;
        }
    }
    if (!CreateWork(outputPath, naming))
        return -1;
    wxString workingOutput;
    wxString workingThumbnail;
    {
        std::lock_guard work(m_workMutex);
        workingOutput = m_placement.WorkingPathOf(outputPath);
        if (withThumbnail)
            workingThumbnail = m_placement.WorkingPathOf(thumbnail);
    }
    // Noted before the muxer is called, so the job's paths are known however it ends; what a
    // muxer that fails created is in the working folder, which is discarded with it.
    SetJobPaths(outputPath, wxString());
    if (muxer->SetOutputFile(workingOutput.wc_str()) < 0)
    {
        ErrorBox(wxString::Format(_("Encoding to '%s' failed, please check whether the output "
                                    "file and the encoding parameters are valid."),
                                  outputPath));
        MarkFailed(kConverterCatchAllText);
        return -1;
    }
    if (withThumbnail)
    {
        SetJobPaths(outputPath, thumbnail);
        if (muxer->SetThumbnailFile(workingThumbnail.wc_str()) < 0)
        {
            ErrorBox(
                wxString::Format(_("Can not encode to '%s', unsupported format."), outputPath));
            MarkFailed(kConverterCatchAllText);
            return -1;
        }
    }

    touched.transform = found.transform;
    transform->Reset();
    if (transform->SetParameter(params) < 0)
    {
        MarkFailed(RefusedSettingsText(params));
        return -1;
    }
    if (!ConnectChain(found.source, found.transform, found.muxer))
        return -1;
    if (params && params->GetMerge() && params->GetAudioEnable())
    {
        m_plannedSound.Plan(m_runSoundChannels, m_runSoundRate, params);
        m_plannedSound.ConnectTo(found.muxer);
    }
    touched.Commit();
    return 0;
}

bool CMMConverter::OpenSource(IMMSourceFilter* source, MediaFileInfo* file)
{
    if (source->Open(file, MM_OPEN_RUN) >= 0)
        return true;
    const wxString sourcePath(file->srcPath);
    // A decoder that knows why it cannot read the file (no permission, say) leaves that in
    // the file's error text; only without it is the format to blame.
    const wxString cause(file->errorText);
    if (cause.empty())
    {
        ErrorBox(wxString::Format(_("Can not read '%s', unsupported format."), sourcePath));
        MarkFailed(kConverterCatchAllText);
    }
    else
    {
        ErrorBox(wxString::Format(_("Can not read '%s': %s"), sourcePath, cause));
        MarkFailed(cause);
    }
    return false;
}

bool CMMConverter::ConnectChain(IMMFilter* source, IMMFilter* transform, IMMFilter* muxer)
{
    m_graph.SetFilters(source, transform, muxer);
    const bool connected = m_graph.Connect() == 0;
    // The graph is content with one connected stream; a stream the user asked for and the file
    // has must not be left out of a file that is then called done.
    IMMAVParameter* params = m_params;
    const MediaFileInfo* file = m_file;
    const struct
    {
        int majorType;
        bool enabled;
        const char* text;
    } streams[] = {
        {MM_MAJOR_VIDEO, params && params->GetVideoEnable() != 0,
         wxTRANSLATE("Can not convert the video stream of '%s', please check your video "
                     "settings.")},
        {MM_MAJOR_AUDIO, params && params->GetAudioEnable() != 0,
         wxTRANSLATE("Can not convert the audio stream of '%s', please check your audio "
                     "settings.")},
    };
    for (const auto& stream : streams)
    {
        if (stream.enabled && HasPin(source, MM_PIN_OUTPUT, stream.majorType, false) &&
            !HasPin(transform, MM_PIN_OUTPUT, stream.majorType, true))
        {
            const wxString path(file ? file->srcPath : L"");
            ErrorBox(wxString::Format(wxGetTranslation(stream.text), path));
            MarkFailed(wxString::Format(stream.text, path));
            return false;
        }
    }
    if (connected)
        return true;
    ErrorBox(wxString(kCreateStreamText));
    MarkFailed(kCreateStreamText);
    return false;
}

int CMMConverter::AppendNext()
{
    // The held muxer keeps the merged output: it is neither looked up again nor released
    // when the next file cannot be appended, so Stop still finishes the output.
    Filters found;
    FindFilters(found);
    IMMFilter* heldMuxer = m_muxer;
    m_source = found.source;
    m_transform = found.transform;
    auto* source = dynamic_cast<IMMSourceFilter*>(found.source);
    auto* transform = dynamic_cast<IMMTransFilter*>(found.transform);
    if (!source || !transform)
    {
        ErrorBox(_("Loading converter filters failed. Did you install Quorvex plugins?"));
        MarkFailed(kConverterCatchAllText);
        return -1;
    }

    MediaFileInfo* file = m_file;
    if (!file)
        return -1;
    file->SetErrorText(L"");
    // The merged output is still being written and must not be read as the next file.
    if (const PlacementFailure failure = COutputPlacement::CheckAppended(
            wxString(file->srcPath), GetOutputPath(), GetThumbnailPath()))
    {
        Refused(failure);
        return -1;
    }
    // The folder of the output it is to be appended to must still be there.
    const wxString missing = MissingOutputText(false);
    if (!missing.empty())
    {
        ErrorBox(MissingOutputText(false, true));
        MarkFailed(missing);
        return -1;
    }
    CTouchedFilters touched(m_graph);
    touched.source = found.source;
    if (!OpenSource(source, file))
        return -1;
    touched.transform = found.transform;
    if (transform->SetParameter(m_params) < 0)
    {
        MarkFailed(RefusedSettingsText(m_params));
        return -1;
    }
    if (!ConnectChain(found.source, found.transform, heldMuxer))
        return -1;
    touched.Commit();
    return 0;
}

int CMMConverter::Stop()
{
    const int result = StopLocked();
    // Only once the mutex is released: the listener call waited for may itself need it.
    if (m_mutex.GetOwner() != kernel::CurrentThreadId())
        WaitForListenerCalls();
    return result;
}

int CMMConverter::StopLocked()
{
    // Waits for a Convert on another thread and keeps the next one out until the job is
    // stopped; a call from inside Convert or Stop on this thread already holds the mutex.
    CMutexLockUnlessOwned lock(m_mutex);
    try
    {
        int result = 0;
        // A job still running is stopped by the user (or the program's end), not finished.
        const bool stoppingJob = m_graph.GetState() != MM_STATE_STOPPED;
        if (stoppingJob)
        {
            result = m_graph.Stop();
            if (result == 0)
                m_graph.ReleaseFilters();
        }
        if (IMMFilter* muxer = m_muxer)
        {
            // A merged output is finished here; when that fails (the disk is full), the run
            // did not produce it, and the last file says why.
            const bool finishing = muxer->GetState() != MM_STATE_STOPPED;
            bool finished = finishing;
            if (finishing && muxer->Stop() != 0)
            {
                const wxString cause = CauseText(m_graph.GetFailureCause());
                MarkFailed(cause.empty() ? wxString(kConverterCatchAllText) : cause);
                result = -1;
                finished = false;
            }
            muxer->Close();
            muxer->Reset();
            // Nor did it when the output (or its folder) went away while it was written.
            const wxString missing = finished ? MissingOutputText(true) : wxString();
            if (!missing.empty())
            {
                MarkFailed(missing);
                result = -1;
                finished = false;
            }
            IMMAVParameter* params = m_params;
            const bool merged = params && params->GetMerge() != 0;
            // A job that ended by itself puts its own output in place when it reports.
            if (merged || stoppingJob)
            {
                std::lock_guard work(m_workMutex);
                // A merged output that could not be finished is no output; a stopped job's
                // part is, unless the program is being ended.
                const bool keep = !m_discardOnStop && (finished || stoppingJob);
                if (!keep)
                {
                    m_placement.Discard();
                }
                else if (m_placement.IsWorking())
                {
                    const bool complete = !stoppingJob && !m_placement.WorkFailed();
                    wxString failure;
                    wxString placed;
                    if (!PlaceWork(complete, placed, failure))
                    {
                        MarkFailed(failure);
                        result = -1;
                    }
                    else if (stoppingJob)
                    {
                        std::lock_guard paths(m_pathsMutex);
                        m_keptPart = placed;
                    }
                }
            }
        }
        else if (m_discardOnStop)
        {
            std::lock_guard work(m_workMutex);
            m_placement.Discard();
        }
        return result;
    }
    catch (...)
    {
        // Whatever the muxer left cannot be called finished.
        std::lock_guard work(m_workMutex);
        m_placement.Discard();
        return -1;
    }
}

double CMMConverter::GetProgress()
{
    if (m_graph.GetState() == MM_STATE_STOPPED)
        return MM_PROGRESS_IDLE;
    auto* source = dynamic_cast<IMMSourceFilter*>(m_source.load());
    MediaFileInfo* info = nullptr;
    if (!source || source->GetMediaFileInfo(&info) < 0 || !info)
        return MM_PROGRESS_UNKNOWN;
    if (info->rangeEnd > info->rangeStart)
    {
        auto* muxer = dynamic_cast<IMMMuxerFilter*>(m_muxer.load());
        const int64_t written = muxer ? muxer->GetCurrentTime() : -1;
        if (written == -1)
            return MM_PROGRESS_UNKNOWN;
        const double length = static_cast<double>(info->rangeEnd) - info->rangeStart;
        return static_cast<double>(written) / length * 100.0;
    }
    return info->rangeEnd == MM_TIME_NONE ? MM_PROGRESS_UNKNOWN : MM_PROGRESS_IDLE;
}

wxString CMMConverter::MakeOutputPath(const wxString& sourcePath)
{
    wxString path;
    std::vector<UserMessage> messages;
    {
        CMutexLockUnlessOwned lock(m_mutex);
        path = MakeOutputPathLocked(sourcePath);
        messages.swap(m_pending);
    }
    ShowPending(messages);
    return path;
}

wxString CMMConverter::MakeOutputPathLocked(const wxString& sourcePath, OutputNaming* naming)
{
    IMMAVParameter* params = m_params;
    if (!params)
        return wxString();
    const wxString folder(params->GetOutFolder() ? params->GetOutFolder() : L"");
    const wxString ext(params->GetExt() ? params->GetExt() : L"");
    const wxString pattern(params->GetFilename() ? params->GetFilename() : L"");
    OutputNaming chosen;
    PlacementFailure failure;
    wxString path;
    {
        std::lock_guard work(m_workMutex);
        path = m_placement.NameOutput(folder, pattern, ext, params->GetOverwrite() != 0, sourcePath,
                                      m_counter, chosen, failure);
    }
    if (failure)
        Refused(failure);
    else if (naming)
        *naming = chosen;
    return path;
}

void CMMConverter::Refused(const PlacementFailure& failure)
{
    if (!failure.box.empty())
        ErrorBox(failure.box);
    MarkFailed(failure.text.empty() ? wxString(kConverterCatchAllText) : failure.text);
}

bool CMMConverter::CreateWork(const wxString& outputPath, const OutputNaming& naming)
{
    PlacementFailure failure;
    {
        std::lock_guard work(m_workMutex);
        if (m_placement.CreateWork(outputPath, naming, failure))
            return true;
    }
    Refused(failure);
    return false;
}

void CMMConverter::EndWorkAfterFailure()
{
    IMMAVParameter* params = m_params;
    const bool held = m_muxer.load() && params && params->GetMerge() != 0;
    std::lock_guard work(m_workMutex);
    // The held muxer still writes the merged output; Stop finishes it.
    if (held)
    {
        m_placement.SetWorkFailed(m_placement.IsWorking());
        return;
    }
    m_placement.Discard();
}

bool CMMConverter::PlaceWork(bool finished, wxString& placed, wxString& failure)
{
    wxString output;
    wxString thumbnail;
    {
        std::lock_guard lock(m_pathsMutex);
        output = m_outputPath;
        thumbnail = m_thumbnailPath;
    }
    // The muxer wrote them in the working folder under their own names.
    const wxString from = m_placement.WorkingPathOf(output);
    const wxString thumbnailFrom =
        thumbnail.empty() ? wxString() : m_placement.WorkingPathOf(thumbnail);
    const PlacedOutput result = m_placement.Place(finished, from, thumbnailFrom, output, m_counter);
    placed = result.output;
    if (!result.failure.empty())
    {
        failure = result.failure;
        return false;
    }
    SetJobPaths(result.output, result.thumbnail);
    return true;
}

wxString CMMConverter::MakeThumbnailPath(const wxString& path)
{
    return OutputThumbnailPath(path);
}

const wchar_t* CMMConverter::ErrorText(int code)
{
    return EngineErrorText(code, ErrorTextColumn::Converter);
}

wxString CMMConverter::GetOutputPath() const
{
    std::lock_guard lock(m_pathsMutex);
    return m_outputPath;
}

wxString CMMConverter::GetThumbnailPath() const
{
    std::lock_guard lock(m_pathsMutex);
    return m_thumbnailPath;
}

wxString CMMConverter::GetKeptPart() const
{
    std::lock_guard lock(m_pathsMutex);
    return m_keptPart;
}

void CMMConverter::SetJobPaths(const wxString& output, const wxString& thumbnail)
{
    std::lock_guard lock(m_pathsMutex);
    m_outputPath = output;
    m_thumbnailPath = thumbnail;
}

void CMMConverter::WaitForListenerCalls()
{
    std::unique_lock lock(m_callsMutex);
    // From inside a listener call nothing is waited for: a call on another thread could be
    // waiting for this one to return.
    const kernel::ThreadId self = kernel::CurrentThreadId();
    if (std::find(m_callThreads.begin(), m_callThreads.end(), self) != m_callThreads.end())
        return;
    lock.unlock();
    // A job that ended by itself shows as stopped before its report reaches this converter.
    m_graph.WaitForReports();
    lock.lock();
    m_callsEnded.wait(lock, [&] { return m_callThreads.empty(); });
}

void CMMConverter::OnStart()
{
    CListenerCall call(*this);
    if (IMMConverterListener* listener = m_listener)
        listener->OnConvertStarted();
}

void CMMConverter::OnError(int code)
{
    CListenerCall call(*this);
    const wchar_t* text = ErrorText(code);
    // An output folder that went away is the cause, whatever the filters made of it. Else the
    // table's texts stay for the codes they describe; where it has none but the catch-all and
    // a filter said what went wrong (a full disk), that is what the file keeps.
    const wxString missing = MissingOutputText(false);
    const wxString cause = !missing.empty() ? missing
                           : !text || text == kConverterCatchAllText
                               ? CauseText(m_graph.GetFailureCause())
                               : wxString();
    if (!cause.empty())
        MarkFailed(cause);
    else if (text)
        MarkFailed(text);
    m_graph.ReleaseFilters();
    EndWorkAfterFailure();
    // A failed Run inside Convert is reported once, by Convert itself.
    if (m_convertThread.load() == kernel::CurrentThreadId())
        return;
    if (IMMConverterListener* listener = m_listener)
        listener->OnConvertFinished(MM_CONVERT_FAILED);
}

void CMMConverter::OnComplete()
{
    CListenerCall call(*this);
    // A job is done only when its output is there. A merged output stays open for the next
    // file (and is checked when it is finished), so here only its folder is looked at.
    IMMAVParameter* params = m_params;
    const bool held = params && params->GetMerge() != 0;
    wxString missing = MissingOutputText(!held);
    if (!missing.empty())
        MarkFailed(missing);
    if (!held)
    {
        std::lock_guard work(m_workMutex);
        wxString placed;
        if (!missing.empty())
            m_placement.Discard();
        else if (!PlaceWork(true, placed, missing))
            MarkFailed(missing);
    }
    if (IMMConverterListener* listener = m_listener)
        listener->OnConvertFinished(missing.empty() ? MM_CONVERT_DONE : MM_CONVERT_FAILED);
}

wxString CMMConverter::MissingOutputText(bool finished, bool translated) const
{
    wxString output;
    wxString written;
    {
        // m_pathsMutex is taken under m_workMutex, never the other way round.
        std::lock_guard work(m_workMutex);
        output = GetOutputPath();
        written = m_placement.IsWorking() ? m_placement.WorkingPathOf(output) : output;
    }
    return COutputPlacement::MissingOutputText(output, written, finished, translated);
}

void CMMConverter::MarkFailed(const wxString& text)
{
    if (MediaFileInfo* file = m_file)
    {
        file->failed = 1;
        file->SetErrorText(text.wc_str());
        m_marked = true;
    }
}

void CMMConverter::ErrorBox(const wxString& text)
{
    UserMessage message;
    message.text = text;
    message.caption = _("Quorvex");
    message.style = wxOK | wxICON_ERROR;
    m_pending.push_back(message);
}

void CMMConverter::ShowPending(std::vector<UserMessage>& messages)
{
    for (const UserMessage& message : messages)
        UserMessages().ShowMessage(message);
    messages.clear();
}
