/*
 * The conversion list's drop target. OnDropFiles refuses while the panel is held and otherwise
 * queues LoadDropped. LoadDropped expands folders into files and passes them to LoadFiles, whose
 * loading loop routes each path to the panel as a list file or a media file.
 */
#include "convertlist/DnDSrcFile.h"

#include "convertlist/ConvertListPanel.h"
#include "convertlist/DnDTraverser.h"
#include "convertlist/LoadingLoop.h"
#include "engine/UserMessages.h"

CDnDSrcFile::CDnDSrcFile(CConvertListPanel* panel) : m_panel(panel) {}

wxDragResult CDnDSrcFile::OnDragOver(wxCoord, wxCoord, wxDragResult suggested)
{
    // Returning wxDragNone shows the drop as refused while the cursor is still over the list.
    return m_panel->IsHeld() ? wxDragNone : suggested;
}

void CDnDSrcFile::RefuseWhileBusy()
{
    // Neither text is translated.
    ShowUserMessage("Please stop converting first.", "Quorvex", wxOK | wxICON_ERROR);
}

bool CDnDSrcFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    if (m_panel->IsHeld())
    {
        RefuseWhileBusy();
        return false;
    }
    // The drop target lives as long as the panel, and the panel drops its queued calls when
    // it goes.
    m_panel->CallAfter([this, names] { LoadDropped(names); });
    return true;
}

void CDnDSrcFile::LoadDropped(const wxArrayString& names)
{
    // Checked again because a run may start between the drop and this queued call.
    if (m_panel->IsHeld())
    {
        RefuseWhileBusy();
        return;
    }
    // The collected paths sit in m_files only while they load, and are cleared afterwards.
    m_files = CollectDroppedFiles(names);
    LoadFiles(m_files);
    m_files.clear();
}

bool CDnDSrcFile::LoadFiles(const wxArrayString& files)
{
    if (files.empty())
        return true;
    // Repaints the panel before the loading loop begins.
    m_panel->Update();
    LoadingLoopOptions options;
    options.parent = m_panel;
    options.current = &m_progress;
    RunLoadingLoop(
        files,
        [this](const wxString& path)
        {
            switch (ClassifyLoadPath(path))
            {
            case LoadPathKind::ListFile:
                m_panel->AddListFile(path);
                break;
            case LoadPathKind::MediaFile:
                m_panel->AddFile(path);
                break;
            // Paths that ClassifyLoadPath rejects are passed over without a message.
            case LoadPathKind::Skip:
                break;
            }
        },
        options);
    return true;
}
