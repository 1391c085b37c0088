/*
 * Previews one media file. Open takes the source filter from the file's decoder plug-in, then the
 * first transform and the first renderer any plug-in offers, configures them with the parameter
 * set, window and volume, and connects them in the player's own graph. Play, Pause, Stop and Seek
 * then drive that graph. Position and elapsed time come from the renderer's clock, measured
 * against the file info the source reports. Graph reports arrive through the IMMGraphListener
 * methods, which mark a failing file and pass the event on to the player listener.
 */
#include "engine/MMPlayer.h"

#include "engine/ErrorTexts.h"
#include "engine/PluginManager.h"
#include "engine/TouchedFilters.h"
#include "engine/UserMessages.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>

namespace
{
// Scans the plug-ins in the manager's list order and returns the first non-null value of the given
// member; null when there is no manager or no plug-in sets it.
IMMFilter* FirstFilter(IMMFilter* CPluginEntry::*field)
{
    if (const CPluginManager* manager = CPluginManager::Instance())
    {
        for (const auto& plugin : manager->m_plugins)
        {
            if ((*plugin).*field)
                return (*plugin).*field;
        }
    }
    return nullptr;
}
} // namespace

CMMPlayer::CMMPlayer(IMMPlayerListener* listener) : m_listener(listener)
{
    m_graph.SetListener(this);
}

CMMPlayer::~CMMPlayer()
{
    // Filters are released only when the graph is already stopped or has just stopped; a failed
    // Stop leaves them attached. Detaching the listener afterwards keeps a late graph report from
    // reaching a destroyed player.
    if (m_graph.GetState() != MM_STATE_STOPPED && m_graph.Stop() == 0)
        m_graph.ReleaseFilters();
    m_graph.SetListener(nullptr);
}

int CMMPlayer::GetState() const
{
    return m_graph.GetState();
}

void CMMPlayer::SetParameter(IMMAVParameter* params)
{
    m_params = params;
    m_graph.SetParameter(params);
}

void CMMPlayer::SetVideoWindow(MMVideoWindow* window)
{
    m_window = window;
    if (auto* renderer = dynamic_cast<IMMRenderFilter*>(m_renderer))
        renderer->SetVideoWindow(window);
}

int CMMPlayer::SetVolume(int percent)
{
    // Maps percent onto 0 to 256 with truncating integer division: 50 gives 128, 100 gives 256,
    // and 33 gives 84.
    m_volume = std::clamp(percent, 0, 100) * 256 / 100;
    if (auto* renderer = dynamic_cast<IMMRenderFilter*>(m_renderer))
        renderer->SetVolume(m_volume);
    return 0;
}

int CMMPlayer::FindFilters(MediaFileInfo* file)
{
    // The source belongs to the file's own decoder, while the transform and renderer are shared by
    // every file.
    m_source = file && file->decoder ? file->decoder->m_sourceFilter : nullptr;
    m_transform = FirstFilter(&CPluginEntry::m_transFilter);
    m_renderer = FirstFilter(&CPluginEntry::m_renderFilter);
    // The source and the transform are called through their roles; the renderer's role is
    // optional, as the window and volume are only passed on when it offers one.
    const bool usable = dynamic_cast<IMMSourceFilter*>(m_source) &&
                        dynamic_cast<IMMTransFilter*>(m_transform) && m_renderer;
    return usable ? 0 : -1;
}

int CMMPlayer::Open(MediaFileInfo* file)
{
    // Cleared first, so a failed Open leaves no current file for OnError to mark.
    m_file = nullptr;
    if (FindFilters(file) != 0)
    {
        ErrorBox(_("Loading player filters failed. Did you install Quorvex plugins??"));
        return -1;
    }
    auto* source = dynamic_cast<IMMSourceFilter*>(m_source);
    auto* transform = dynamic_cast<IMMTransFilter*>(m_transform);
    // Each filter is recorded here just before it is first used, so any early return below undoes
    // only what was touched. Commit keeps the filters once the chain is connected.
    CTouchedFilters touched(m_graph);

    touched.source = m_source;
    // A parameter refusal returns without a box, as do the transform's refusal and a failed
    // connect.
    if (source->SetParameter(m_params) < 0)
        return -1;
    if (source->Open(file, MM_OPEN_RUN) < 0)
    {
        ErrorBox(
            wxString::Format(_("Can not play '%s', unsupported format."), wxString(file->srcPath)));
        return -1;
    }
    touched.sink = m_renderer;
    if (auto* renderer = dynamic_cast<IMMRenderFilter*>(m_renderer))
    {
        renderer->SetVideoWindow(m_window);
        renderer->SetVolume(m_volume);
    }
    touched.transform = m_transform;
    transform->Reset();
    if (transform->SetParameter(m_params) < 0)
        return -1;

    m_graph.SetFilters(m_source, m_transform, m_renderer);
    if (m_graph.Connect() != 0)
        return -1;
    touched.Commit();
    m_file = file;
    return 0;
}

int CMMPlayer::Play()
{
    return m_graph.Run();
}

int CMMPlayer::Pause()
{
    return m_graph.Pause();
}

void CMMPlayer::Stop()
{
    if (m_graph.GetState() != MM_STATE_STOPPED && m_graph.Stop() == 0)
        m_graph.ReleaseFilters();
}

int CMMPlayer::Seek(double percent)
{
    if (m_graph.GetState() == MM_STATE_STOPPED)
        return -1;
    auto* source = dynamic_cast<IMMSourceFilter*>(m_source);
    if (!source)
        return -1;
    MediaFileInfo* info = nullptr;
    const int found = source->GetMediaFileInfo(&info);
    if (found < 0)
        return found;
    // When there is no duration, the result of the info query is returned and nothing seeks.
    if (!info || info->duration <= 0)
        return found;
    // Clamped so that the conversion to microseconds stays inside the file (and defined).
    const double share = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
    // For example, a duration of 10,000,000 at 25 percent gives position 2,500,000.
    const auto position = static_cast<int64_t>(static_cast<double>(info->duration) * share / 100);

    int result = 0;
    // Filters are tried renderer first and source last. The result is that of the last filter that
    // supports seeking, so an earlier failure is overwritten. The result is 0 when no filter
    // seeks.
    for (IMMFilter* filter : {m_renderer, m_transform, m_source})
    {
        if (auto* seek = dynamic_cast<IMMSeek*>(filter))
            result = seek->Seek(position);
    }
    return result;
}

void CMMPlayer::BeginSnapshot()
{
    if (auto* transform = dynamic_cast<IMMTransFilter*>(m_transform))
        transform->BeginSnapshot();
}

void CMMPlayer::EndSnapshot()
{
    if (auto* transform = dynamic_cast<IMMTransFilter*>(m_transform))
        transform->EndSnapshot();
}

int CMMPlayer::SaveSnapshot(const wchar_t* path)
{
    auto* transform = dynamic_cast<IMMTransFilter*>(m_transform);
    if (m_graph.GetState() == MM_STATE_STOPPED || !transform)
        return -1;
    return transform->SaveSnapshot(path);
}

double CMMPlayer::GetPosition()
{
    if (m_graph.GetState() == MM_STATE_STOPPED)
        return 0;
    auto* source = dynamic_cast<IMMSourceFilter*>(m_source);
    MediaFileInfo* info = nullptr;
    if (!source || source->GetMediaFileInfo(&info) < 0 || !info)
        return 0;
    // A range that runs to the end of the file ends where the file does.
    const int64_t end = info->rangeEnd == MM_TIME_NONE ? info->duration : info->rangeEnd;
    if (end == MM_TIME_NONE || end <= info->rangeStart)
        return 0;
    auto* renderer = dynamic_cast<IMMRenderFilter*>(m_renderer);
    const int64_t played = renderer ? renderer->GetCurrentTime() : -1;
    // -1 means the renderer has no clock reading or offers no render role.
    if (played == -1)
        return -1;
    const double length = static_cast<double>(end) - info->rangeStart;
    // For example, a range from 0 to 20,000,000 with 5,000,000 played gives 25.
    return static_cast<double>(played) / length * 100.0;
}

int64_t CMMPlayer::GetElapsedSeconds()
{
    auto* renderer = dynamic_cast<IMMRenderFilter*>(m_renderer);
    if (m_graph.GetState() == MM_STATE_STOPPED || !renderer)
        return 0;
    // Whole seconds, truncated toward zero.
    return renderer->GetCurrentTime() / 1000000;
}

const wchar_t* CMMPlayer::ErrorText(int code)
{
    return EngineErrorText(code, ErrorTextColumn::Player);
}

void CMMPlayer::OnStop()
{
    // Atomic because OnStop can arrive on the graph's control thread while the GUI thread opens a
    // file.
    m_file = nullptr;
}

void CMMPlayer::OnError(int code)
{
    const wchar_t* text = ErrorText(code);
    MediaFileInfo* file = m_file;
    // Only codes that have a text mark the file failed. The listener hears of every error, with
    // the current file or null.
    if (file && text)
    {
        file->failed = 1;
        file->SetErrorText(text);
    }
    if (m_listener)
        m_listener->OnPlayerEvent(file);
}

void CMMPlayer::OnComplete()
{
    // Reported with no file, unlike an error, which passes the current file.
    if (m_listener)
        m_listener->OnPlayerEvent(nullptr);
}

void CMMPlayer::ErrorBox(const wxString& text)
{
    ShowUserMessage(text, _("Quorvex"), wxOK | wxICON_ERROR);
}
