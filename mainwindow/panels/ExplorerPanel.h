#pragma once
// The full edition's "Quick File Explorer" pane: a folder tree from which the user sends files
// and whole folders to the conversion list (through an IFileReciever, behind the loading
// loop's progress dialog) or opens the properties of the chosen items. A double-click on a file
// sends that file; a double-click on a folder opens or closes it as usual.

#include "mainwindow/panels/IFileReciever.h"

#include <wx/arrstr.h>
#include <wx/panel.h>

class exDirCtrl;
class wxTreeEvent;

class CExplorerPanel : public wxPanel
{
public:
    CExplorerPanel(wxWindow* parent, const wxSize& size);
    ~CExplorerPanel() override;

    // Sends the selected files and folders (every file below a folder) to the receiver.
    void AddSelectionToList();
    // Shows the properties of each selected item in a window of its own.
    void ShowProperties();

    // The steps of sending: collects the files of the paths, then loads them; false when
    // nothing could be loaded.
    bool CollectAndLoad(const wxArrayString& paths);
    bool LoadFiles(const wxArrayString& files);
    // Hands one path to the receiver: a ".mlt" file as a list, any other as a media file.
    bool LoadFile(const wxString& path);

    exDirCtrl* m_tree = nullptr;
    IFileReciever* m_receiver = nullptr;
    // The paths collected for one command; empty between commands.
    wxArrayString m_files;

private:
    void OnItemActivated(wxTreeEvent& event);
};
