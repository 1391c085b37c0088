#pragma once
// The conversion list's drop target. Files and folders dropped on the list are loaded once the
// drop has returned, so the application they came from is not held while every file is
// probed; a folder brings every file below it (DnDTraverser), a ".mlt" file is read as a list.
// While a run is in progress nothing can be dropped.

#include <wx/arrstr.h>
#include <wx/dnd.h>

class CConvertListPanel;
class IProgressDialog;

class CDnDSrcFile : public wxFileDropTarget
{
public:
    explicit CDnDSrcFile(CConvertListPanel* panel);
    ~CDnDSrcFile() override = default;

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    // False when refused (a run is in progress); otherwise the names are loaded after the
    // drop returns.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

    // The loading loop over collected paths: a list file is read as a list, anything else
    // added as a media file. True (also when cancelled).
    bool LoadFiles(const wxArrayString& files);

    CConvertListPanel* m_panel;
    // The progress dialog while LoadFiles runs, else null.
    IProgressDialog* m_progress = nullptr;
    // The paths collected from one drop; empty between drops.
    wxArrayString m_files;

private:
    void LoadDropped(const wxArrayString& names);
    // The box of a drop while converting.
    static void RefuseWhileBusy();
};
