/*
 * A panel with a directory tree that hands chosen files to an IFileReciever. Selected paths or an
 * activated file are expanded by CollectDroppedFiles and fed one by one through RunLoadingLoop.
 * ClassifyLoadPath sends each path to the receiver as a media list or a media file, or skips it.
 * m_files holds the expanded list only during one load.
 */
#include "mainwindow/panels/ExplorerPanel.h"

#include "controls/CTVITEMDATA.h"
#include "controls/exDirCtrl.h"
#include "convertlist/DnDTraverser.h"
#include "convertlist/LoadingLoop.h"
#include "mainwindow/shared/DesktopShell.h"

#include <wx/sizer.h>

CExplorerPanel::CExplorerPanel(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_tree = new exDirCtrl(this, "treeCtrl");
    sizer->Add(m_tree, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
    m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CExplorerPanel::OnItemActivated, this);
}

CExplorerPanel::~CExplorerPanel()
{
    m_files.clear();
}

void CExplorerPanel::AddSelectionToList()
{
    // Nothing happens without a receiver; LoadFile checks it again for each path.
    if (!m_receiver)
        return;
    m_files.clear();
    const wxArrayString paths = m_tree->GetSelectedPaths();
    if (!paths.empty())
        CollectAndLoad(paths);
    m_files.clear();
}

void CExplorerPanel::ShowProperties()
{
    for (const wxString& path : m_tree->GetSelectedPaths())
        DesktopShell().ShowProperties(path, this);
}

bool CExplorerPanel::CollectAndLoad(const wxArrayString& paths)
{
    m_files = CollectDroppedFiles(paths);
    const bool result = LoadFiles(m_files);
    m_files.clear();
    return result;
}

bool CExplorerPanel::LoadFiles(const wxArrayString& files)
{
    LoadingLoopOptions options;
    options.parent = nullptr;
    RunLoadingLoop(
        files, [this](const wxString& path) { LoadFile(path); }, options);
    // true is returned whatever the loop took.
    return true;
}

bool CExplorerPanel::LoadFile(const wxString& path)
{
    if (!m_receiver)
        return false;
    switch (ClassifyLoadPath(path))
    {
    case LoadPathKind::ListFile:
        m_receiver->OpenMediaList(path.wc_str());
        return true;
    case LoadPathKind::MediaFile:
        m_receiver->AddMediaFile(path.wc_str());
        return true;
    case LoadPathKind::Skip:
        break;
    }
    return false;
}

void CExplorerPanel::OnItemActivated(wxTreeEvent& event)
{
    const auto* data = dynamic_cast<CTVITEMDATA*>(m_tree->GetItemData(event.GetItem()));
    // Folders, items without CTVITEMDATA, and a missing receiver pass the event on with Skip, so
    // the tree handles it itself.
    if (!data || data->m_isFolder || !m_receiver)
    {
        event.Skip();
        return;
    }
    wxArrayString paths;
    paths.Add(data->m_parsingName);
    CollectAndLoad(paths);
}
