#pragma once
// The explorer pane's folder tree: a hidden root holding the home folder, the desktop where
// there is one and the file-system root, folders expanded on demand, files and folders with
// their icons, several items selectable at once and dragged out as a list of files. It keeps
// itself current: its own watcher thread waits for changes in every folder open in the tree
// and has the GUI thread rebuild the tree, keeping what was expanded and selected and the
// item at the top of the window.

#include "controls/DirWatchTask.h"
#include "controls/DirWatcher.h"
#include "engine/GuiCallGroup.h"
#include "engine/threads/Thread.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dnd.h>
#include <wx/event.h>
#include <wx/treectrl.h>

class wxMenu;

// Sent to the tree (identifier -1) on the GUI thread when watched folders changed; the watcher
// thread posts it through the GUI dispatcher.
wxDECLARE_EVENT(EVT_DIR_CHANGED, wxCommandEvent);

class exDirCtrl : public wxTreeCtrl
{
public:
    // A bare control for the class factory: no window, root or watcher.
    exDirCtrl();
    exDirCtrl(wxWindow* parent, const wxString& name);
    // Stops the watcher and waits for it before the window goes.
    ~exDirCtrl() override;

    // Builds the root's children anew, keeping the root; 0, or -1 when there are no icons.
    int InitRoot();
    // Adds the visible contents of a folder under the parent item, sorted; 1 when anything
    // was added.
    int AddChildren(const wxString& folder, const wxTreeItemId& parent);
    // Rebuilds the tree from the file system with the same folders expanded, the same items
    // selected and the same item at the top of the window.
    void RefreshTree();

    void AddWatch(const wxString& path);
    void RemoveWatch(const wxString& path);
    // The folders watched, in the order they were added.
    std::vector<std::string> GetWatchList() const;
    // The watcher thread has taken up the current watch list.
    bool AreWatchesArmed() const;

    // Folders first, then names; the root's own children keep their fixed order.
    int OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2) override;

    virtual void OnItemExpanding(wxTreeEvent& event);
    virtual void OnItemCollapsing(wxTreeEvent& event);
    virtual void OnBeginDrag(wxTreeEvent& event);
    virtual void OnEndDrag(wxTreeEvent& event);

    // The menu popped up on a context-menu request; not owned.
    void SetPopupMenu(wxMenu* menu) { m_popupMenu = menu; }
    // The full paths of the selected items, in the order the tree reports its selection.
    wxArrayString GetSelectedPaths() const;

protected:
    // Runs a drag of the files to its end, allowing a copy only.
    virtual wxDragResult RunDrag(wxFileDataObject& files);

private:
    // The picture of a file with this extension, added to the tree's pictures the first time
    // the extension is seen.
    int FileIcon(const wxString& extension);
    void OnDirChanged(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    // Another expanded item shows the same folder, so its watch must stay.
    bool IsExpandedElsewhere(const wxString& path, const wxTreeItemId& except) const;
    // A folder shown without entries is watched too, so it gets its expand button as soon as
    // something is put into it: its parent's watch does not see inside it.
    void WatchWhileEmpty(const wxString& path);
    void ScrollToTop(const wxTreeItemId& item);

    wxTreeItemId m_rootItem;
    // Picture index by file extension, for those added after the fixed ones.
    std::map<wxString, int> m_extensionIcons;
    std::unique_ptr<CDirWatcher> m_watcher;
    // Runs the watch loop on m_thread for the control's whole life.
    std::unique_ptr<CDirWatchTask> m_watchTask;
    std::unique_ptr<CThread> m_thread;
    // The watcher's notices on their way to the GUI thread, dropped when the tree goes.
    CGuiCallGroup m_guiCalls;
    bool m_refreshing = false;
    // The folders watched because they were shown without entries.
    std::vector<wxString> m_emptyWatches;
    wxMenu* m_popupMenu = nullptr;

    wxDECLARE_DYNAMIC_CLASS(exDirCtrl);
    wxDECLARE_EVENT_TABLE();
};
