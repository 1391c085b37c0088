#pragma once
// Previews one media file: a source, transform and renderer chain on its own filter graph,
// with the window to draw into, volume, seeking, snapshots and the playback position. Driven
// from the GUI thread; the end of playback and streaming failures arrive on the graph's
// control thread.

#include "engine/FilterGraphManager.h"
#include "engine/interfaces/MMContract.h"

#include <atomic>
#include <wx/string.h>

class CMMPlayer final : public IMMGraphListener
{
public:
    // The listener may be null.
    explicit CMMPlayer(IMMPlayerListener* listener);
    CMMPlayer(const CMMPlayer&) = delete;
    CMMPlayer& operator=(const CMMPlayer&) = delete;
    ~CMMPlayer();

    int GetState() const; // MMState of the graph
    void SetParameter(IMMAVParameter* params);
    void SetVideoWindow(MMVideoWindow* window);
    // Percent 0 to 100 (values outside are clamped), stored as 0 to 256; returns 0.
    int SetVolume(int percent);
    int GetVolume() const { return m_volume; }
    // Builds and connects the chain; 0 on success. On failure every filter it touched has
    // been closed and reset.
    int Open(MediaFileInfo* file);
    int Play();
    int Pause();
    void Stop();
    // Seeks to a percentage of the file's duration; -1 when stopped.
    int Seek(double percent);
    void BeginSnapshot();
    void EndSnapshot();
    int SaveSnapshot(const wchar_t* path);
    // Playback position in percent of the file's range; 0 while stopped, -1 when unknown.
    double GetPosition();
    int64_t GetElapsedSeconds();

    // The text stored in a file for an engine error code (ErrorTexts.h); null for 0.
    static const wchar_t* ErrorText(int code);

    // IMMGraphListener
    void OnStart() override {}
    void OnPause() override {}
    void OnStop() override;
    void OnError(int code) override;
    void OnComplete() override;

private:
    int FindFilters(MediaFileInfo* file);
    void ErrorBox(const wxString& text);

    CMMFilterGraphManager m_graph;
    IMMAVParameter* m_params = nullptr;
    MMVideoWindow* m_window = nullptr;
    int m_volume = 256;
    IMMFilter* m_source = nullptr;
    IMMFilter* m_transform = nullptr;
    IMMFilter* m_renderer = nullptr;
    // Cleared by OnStop, which may come on the graph's control thread.
    std::atomic<MediaFileInfo*> m_file{nullptr};
    IMMPlayerListener* const m_listener;
};
