#include "controls/exDirCtrl.h"

#include "controls/CTVITEMDATA.h"
#include "platform/ShellNamespace.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/dirctrl.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

wxDEFINE_EVENT(EVT_DIR_CHANGED, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(exDirCtrl, wxTreeCtrl);

namespace
{

std::string ToFileSystem(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

wxString FromFileSystem(const std::string& bytes)
{
    return wxString(bytes.c_str(), *wxConvFileName);
}

CTVITEMDATA* PayloadOf(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    return item.IsOk() ? dynamic_cast<CTVITEMDATA*>(tree.GetItemData(item)) : nullptr;
}

wxString RootName(shell::RootKind kind)
{
    switch (kind)
    {
    case shell::RootKind::Home:
        return _("Home");
    case shell::RootKind::Desktop:
        return _("Desktop");
    case shell::RootKind::FileSystem:
        break;
    }
    return _("File System");
}

// The tree's own pictures come first in its image list, in this order; file types follow as
// they are met.
enum FixedIcon
{
    kFolderIcon,
    kFolderOpenIcon,
    kComputerIcon,
    kFileIcon,
};

constexpr int kIconSide = 16;

// The toolkit's file icon table would give the same folder, computer and file pictures, but
// making it reads the desktop's whole file-type database at once, a good part of the program's
// start; the fixed pictures come from the art provider as the table's do, and the table is
// first asked when a folder with files is listed.
wxImageList* MakeFixedIcons()
{
    auto* images = new wxImageList(kIconSide, kIconSide);
    const wxSize size(kIconSide, kIconSide);
    for (const char* id : {wxART_FOLDER, wxART_FOLDER_OPEN, wxART_HARDDISK, wxART_NORMAL_FILE})
        images->Add(wxArtProvider::GetBitmap(id, wxART_CMN_DIALOG, size));
    return images;
}

int RootIcon(shell::RootKind kind)
{
    return kind == shell::RootKind::FileSystem ? kComputerIcon : kFolderIcon;
}

// Calls visit(item) for every item below `from`, depth first, children after their parent;
// a visit may add children to the item it is given, and those are walked too.
template <typename Visit>
void WalkBelow(const wxTreeCtrl& tree, const wxTreeItemId& from, Visit&& visit)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(from, cookie); child.IsOk();
         child = tree.GetNextChild(from, cookie))
    {
        visit(child);
        WalkBelow(tree, child, visit);
    }
}

// Takes one occurrence of the path out of the list; false when it was not there.
bool Strike(std::vector<wxString>& list, const wxString& path)
{
    const auto found = std::find(list.begin(), list.end(), path);
    if (found == list.end())
    {
        return false;
    }
    list.erase(found);
    return true;
}

} // namespace

exDirCtrl::exDirCtrl() = default;

exDirCtrl::exDirCtrl(wxWindow* parent, const wxString& name)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_MULTIPLE | wxTR_HIDE_ROOT | wxBORDER_NONE,
                 wxDefaultValidator, name)
{
    // A worker never touches a window: it hands the notice to the GUI thread in the order of
    // every other cross-thread call, and the call group drops it once the tree is gone.
    m_watcher = std::make_unique<CDirWatcher>(
        [this]
        {
            m_guiCalls.Post(
                [this]
                {
                    wxCommandEvent event(EVT_DIR_CHANGED, wxID_ANY);
                    event.SetEventObject(this);
                    ProcessWindowEvent(event);
                });
        });

    // The hidden root always shows its children, so it needs no expanding.
    InitRoot();

    // The watcher starts once construction, a derived class's included, has finished: its
    // notices are queued through this object's virtual functions.
    CallAfter(
        [this]
        {
            m_watchTask = std::make_unique<CDirWatchTask>(*m_watcher);
            m_thread = std::make_unique<CThread>();
            m_thread->Event(m_watchTask.get());
        });

    Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) { OnItemExpanding(event); });
    Bind(wxEVT_TREE_ITEM_COLLAPSING, [this](wxTreeEvent& event) { OnItemCollapsing(event); });
    Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& event) { OnBeginDrag(event); });
    Bind(wxEVT_TREE_END_DRAG, [this](wxTreeEvent& event) { OnEndDrag(event); });
}

exDirCtrl::~exDirCtrl()
{
    if (m_watcher)
    {
        m_watcher->RequestStop();
    }
    // Stopping the thread waits until the watcher loop has returned.
    m_thread.reset();
}

int exDirCtrl::InitRoot()
{
    if (GetImageList() == nullptr)
    {
        wxImageList* images = MakeFixedIcons();
        if (images->GetImageCount() != kFileIcon + 1)
        {
            delete images;
            return -1;
        }
        AssignImageList(images);
        m_extensionIcons.clear();
    }

    if (!m_rootItem.IsOk())
    {
        DeleteAllItems();
        m_rootItem = AddRoot(_("Computer"), kComputerIcon);
    }
    else
    {
        DeleteChildren(m_rootItem);
    }

    for (const shell::RootFolder& root : shell::GetRootFolders())
    {
        const wxString path = FromFileSystem(root.path);
        const int icon = RootIcon(root.kind);
        const int openIcon = icon == kFolderIcon ? kFolderOpenIcon : icon;
        const wxTreeItemId item = AppendItem(m_rootItem, RootName(root.kind), icon, openIcon,
                                             new CTVITEMDATA(true, RootName(root.kind), path));
        if (shell::HasSubEntries(root.path))
        {
            SetItemHasChildren(item);
        }
        else
        {
            WatchWhileEmpty(path);
        }
    }
    return 0;
}

int exDirCtrl::FileIcon(const wxString& extension)
{
    wxImageList* images = GetImageList();
    if (extension.empty() || images == nullptr)
    {
        return kFileIcon;
    }
    const auto known = m_extensionIcons.find(extension);
    if (known != m_extensionIcons.end())
    {
        return known->second;
    }

    // The file icon table knows the desktop's picture for a file type; its own index is of its
    // own list, so the picture is copied into the tree's.
    int icon = kFileIcon;
    if (wxTheFileIconsTable != nullptr)
    {
        const int tableIcon = wxTheFileIconsTable->GetIconID(extension);
        wxImageList* table = wxTheFileIconsTable->GetSmallImageList();
        if (table != nullptr && tableIcon != wxFileIconsTable::file)
        {
            const wxBitmap picture = table->GetBitmap(tableIcon);
            const int added = picture.IsOk() ? images->Add(picture) : -1;
            if (added >= 0)
            {
                icon = added;
            }
        }
    }
    m_extensionIcons.emplace(extension, icon);
    return icon;
}

int exDirCtrl::AddChildren(const wxString& folder, const wxTreeItemId& parent)
{
    const auto entries = shell::ListFolder(ToFileSystem(folder));
    if (!entries)
    {
        SortChildren(parent);
        return 0;
    }

    int added = 0;
    for (const shell::ShellItem& entry : *entries)
    {
        const wxString name = FromFileSystem(entry.name);
        const wxString path = FromFileSystem(entry.path);
        if (name.empty() || path.empty())
        {
            // A name the file-name encoding cannot show is left out; the rest still appear.
            continue;
        }
        int icon = kFolderIcon;
        int openIcon = kFolderOpenIcon;
        if (!entry.isFolder)
        {
            icon = FileIcon(wxFileName(name).GetExt());
            openIcon = icon;
        }
        const wxTreeItemId item =
            AppendItem(parent, name, icon, openIcon, new CTVITEMDATA(entry.isFolder, name, path));
        if (entry.isFolder && shell::HasSubEntries(entry.path))
        {
            SetItemHasChildren(item);
        }
        else if (entry.isFolder)
        {
            WatchWhileEmpty(path);
        }
        ++added;
    }
    SortChildren(parent);
    return added > 0 ? 1 : 0;
}

int exDirCtrl::OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2)
{
    const CTVITEMDATA* first = PayloadOf(*this, item1);
    const CTVITEMDATA* second = PayloadOf(*this, item2);
    if (first == nullptr || second == nullptr || GetItemParent(item1) == m_rootItem)
    {
        return 0;
    }
    return shell::CompareItems(first->m_isFolder, first->m_displayName.utf8_string(),
                               second->m_isFolder, second->m_displayName.utf8_string());
}

void exDirCtrl::OnItemExpanding(wxTreeEvent& event)
{
    event.Skip();
    const wxTreeItemId item = event.GetItem();
    CTVITEMDATA* data = PayloadOf(*this, item);
    if (data == nullptr)
    {
        return;
    }
    wxBusyCursor busy;
    if (!data->m_bound)
    {
        if (shell::ListFolder(ToFileSystem(data->m_parsingName)))
        {
            // An empty folder is selected instead, unless a rebuild is restoring the tree,
            // which restores the selection as it was.
            if (AddChildren(data->m_parsingName, item) == 0 && !m_refreshing)
            {
                SelectItem(item);
            }
            data->m_bound = true;
        }
    }
    AddWatch(data->m_parsingName);
}

void exDirCtrl::OnItemCollapsing(wxTreeEvent& event)
{
    event.Skip();
    const wxTreeItemId item = event.GetItem();
    const CTVITEMDATA* data = PayloadOf(*this, item);
    if (item == m_rootItem || data == nullptr)
    {
        return;
    }
    if (!IsExpandedElsewhere(data->m_parsingName, item))
    {
        RemoveWatch(data->m_parsingName);
    }
}

bool exDirCtrl::IsExpandedElsewhere(const wxString& path, const wxTreeItemId& except) const
{
    bool found = false;
    WalkBelow(*this, m_rootItem,
              [&](const wxTreeItemId& item)
              {
                  const CTVITEMDATA* data = PayloadOf(*this, item);
                  if (!found && item != except && data != nullptr && IsExpanded(item) &&
                      data->m_parsingName == path)
                  {
                      found = true;
                  }
              });
    return found;
}

wxArrayString exDirCtrl::GetSelectedPaths() const
{
    wxArrayString paths;
    wxArrayTreeItemIds selection;
    GetSelections(selection);
    for (const wxTreeItemId item : selection)
    {
        if (const CTVITEMDATA* data = PayloadOf(*this, item))
        {
            paths.Add(data->m_parsingName);
        }
    }
    return paths;
}

void exDirCtrl::OnBeginDrag(wxTreeEvent&)
{
    const wxArrayString paths = GetSelectedPaths();
    if (paths.empty())
    {
        return;
    }
    wxFileDataObject files;
    for (const wxString& path : paths)
    {
        files.AddFile(path);
    }
    RunDrag(files);
}

wxDragResult exDirCtrl::RunDrag(wxFileDataObject& files)
{
    wxDropSource source(files, this);
    return source.DoDragDrop(wxDrag_CopyOnly);
}

void exDirCtrl::OnEndDrag(wxTreeEvent&) {}

void exDirCtrl::OnContextMenu(wxContextMenuEvent&)
{
    if (m_popupMenu != nullptr)
    {
        PopupMenu(m_popupMenu);
    }
}

void exDirCtrl::OnEraseBackground(wxEraseEvent& event)
{
    event.Skip();
}

void exDirCtrl::WatchWhileEmpty(const wxString& path)
{
    if (std::find(m_emptyWatches.begin(), m_emptyWatches.end(), path) == m_emptyWatches.end())
    {
        m_emptyWatches.push_back(path);
    }
    AddWatch(path);
}

void exDirCtrl::AddWatch(const wxString& path)
{
    if (m_watcher)
    {
        m_watcher->AddWatch(ToFileSystem(path));
    }
}

void exDirCtrl::RemoveWatch(const wxString& path)
{
    if (m_watcher)
    {
        m_watcher->RemoveWatch(ToFileSystem(path));
    }
}

std::vector<std::string> exDirCtrl::GetWatchList() const
{
    return m_watcher ? m_watcher->GetWatchList() : std::vector<std::string>();
}

bool exDirCtrl::AreWatchesArmed() const
{
    return m_watcher && m_watcher->IsArmed();
}

void exDirCtrl::OnDirChanged(wxCommandEvent&)
{
    // Changes from here on need a rebuild of their own; earlier ones are on disk already.
    if (m_watcher)
    {
        m_watcher->ChangeHandled();
    }
    RefreshTree();
}

void exDirCtrl::RefreshTree()
{
    if (m_refreshing || !m_rootItem.IsOk())
    {
        return;
    }
    struct RefreshingFlag
    {
        bool& flag;
        explicit RefreshingFlag(bool& f) : flag(f) { flag = true; }
        ~RefreshingFlag() { flag = false; }
    } refreshing(m_refreshing);

    std::vector<wxString> expanded;
    std::vector<wxString> selected;
    WalkBelow(*this, m_rootItem,
              [&](const wxTreeItemId& item)
              {
                  if (const CTVITEMDATA* data = PayloadOf(*this, item))
                  {
                      if (IsExpanded(item))
                      {
                          expanded.push_back(data->m_parsingName);
                      }
                      if (IsSelected(item))
                      {
                          selected.push_back(data->m_parsingName);
                      }
                  }
              });

    wxTreeItemId newTop;
    {
        wxWindowUpdateLocker noUpdates(this);
        wxString topPath;
        if (const CTVITEMDATA* top = PayloadOf(*this, GetFirstVisibleItem()))
        {
            topPath = top->m_parsingName;
        }

        const std::vector<wxString> wereEmpty = std::move(m_emptyWatches);
        m_emptyWatches.clear();
        InitRoot();
        UnselectAll();

        // Each noted path is used up by the first item that matches it, so the walk expands at
        // most as many items as were expanded before, whatever symbolic links lead back up.
        WalkBelow(*this, m_rootItem,
                  [&](const wxTreeItemId& item)
                  {
                      const CTVITEMDATA* data = PayloadOf(*this, item);
                      if (data == nullptr)
                      {
                          return;
                      }
                      const wxString path = data->m_parsingName;
                      if (Strike(expanded, path))
                      {
                          Expand(item);
                      }
                      if (Strike(selected, path))
                      {
                          SelectItem(item);
                      }
                      if (!newTop.IsOk() && !topPath.empty() && path == topPath)
                      {
                          newTop = item;
                      }
                  });
        // A folder that has filled up has its expand button now; its watch goes unless it is
        // open.
        for (const wxString& path : wereEmpty)
        {
            const bool stillEmpty = std::find(m_emptyWatches.begin(), m_emptyWatches.end(), path) !=
                                    m_emptyWatches.end();
            if (!stillEmpty && !IsExpandedElsewhere(path, wxTreeItemId()))
            {
                RemoveWatch(path);
            }
        }
    }
    // The tree lays its rows out only while it is not frozen, so the scrolling comes after.
    if (newTop.IsOk())
    {
        ScrollToTop(newTop);
    }
}

void exDirCtrl::ScrollToTop(const wxTreeItemId& item)
{
    // Scrolling to the item first brings the tree's layout up to date.
    ScrollTo(item);
    wxRect rect;
    int unitX = 0;
    int unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY <= 0 || !GetBoundingRect(item, rect))
    {
        return;
    }
    const int itemTop = rect.y + GetViewStart().y * unitY;
    // The first scroll unit at or below the item's top edge keeps the row above it out of
    // sight, so the item is the first visible one again.
    Scroll(-1, (itemTop + unitY - 1) / unitY);
}

// clang-format off
wxBEGIN_EVENT_TABLE(exDirCtrl, wxTreeCtrl)
    EVT_ERASE_BACKGROUND(exDirCtrl::OnEraseBackground)
    EVT_COMMAND(wxID_ANY, EVT_DIR_CHANGED, exDirCtrl::OnDirChanged)
    EVT_CONTEXT_MENU(exDirCtrl::OnContextMenu)
wxEND_EVENT_TABLE()
