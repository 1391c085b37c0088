#pragma once
// The full edition's "Output Settings" pane: the profile chooser, a tool bar (save as, delete,
// advanced view, open output folder) and the property grid showing the chosen profile. It owns
// the profile sheet and the parameter set that the grid is turned into, which it hands to the
// main window and the player panel through IProfileSetting. GUI thread only.

#include "profiles/IProfileSetting.h"

#include <functional>
#include <memory>
#include <vector>
#include <wx/panel.h>
#include <wx/treebase.h>

class CParameterManager;
class CProfileEntry;
class CProfileSheet;
class exChoiceCtrl;
class wxPGProperty;
class wxPropertyGridEvent;
class wxPropertyGridManager;
class wxToolBar;

class CProfilePanel : public wxPanel, public IProfileSetting
{
public:
    enum ToolId
    {
        ID_SAVE_AS = 0,
        ID_DELETE = 1,
        ID_SHOW_ADVANCED = 2,
        ID_OPEN_OUTPUT_FOLDER = 3,
    };

    CProfilePanel(wxWindow* parent, const wxSize& size);
    ~CProfilePanel() override;

    // A non-empty folder becomes the value a profile's output-folder row starts with. Always 0.
    int SetOutputFolder(const wxString& folder);
    // The profile that LoadProfileTree selects. Always 0.
    int SetProfileName(const wxString& name);
    // Fills the chooser's tree from the plug-in manager and selects the stored profile, or the
    // first one; 0, or -1 when the chooser has no profile tree.
    int LoadProfileTree();
    wxString GetProfileName() const;
    // The text of the grid's G_OutFolder row; empty when the profile has none.
    wxString GetOutputFolder() const;
    bool HasOutputFolder() const;
    // The chosen profile's name while its file could not be read (the grid is empty then);
    // empty once a profile was read.
    wxString GetUnreadableProfile() const { return m_unreadableProfile; }
    // Selects the G_OutFolder row without giving its editor the focus.
    void SelectOutputFolderRow();

    // Fills the parameter set from the grid, after committing the row being edited. On the GUI
    // thread only: called from any other thread it gives null, as it does when the grid cannot
    // be read.
    IMMAVParameter* GetParameters() override;

    // The chooser, the first three tools and the grid follow; "Open Output Folder..." and the
    // panel itself stay usable. Always true.
    bool Enable(bool enable = true) override;

    void OnOpenOutputFolder(wxCommandEvent& event);
    // Who opens the output folder in the desktop's file manager: the window's own desktop port
    // when it has one, so a program asks the desktop through one place; the panel's dialog
    // port while none is set.
    void SetFolderExplorer(std::function<bool(const wxString&)> explore)
    {
        m_exploreFolder = std::move(explore);
    }

    exChoiceCtrl* GetChooser() const { return m_chooser; }
    wxToolBar* GetToolBar() const { return m_toolBar; }
    wxPropertyGridManager* GetGrid() const { return m_grid; }
    CProfileSheet* GetSheet() const { return m_sheet.get(); }

private:
    void OnSaveAs(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnShowAdvanced(wxCommandEvent& event);
    void OnProfileSelected(wxCommandEvent& event);
    void OnPropertyChanged(wxPropertyGridEvent& event);
    // Gives the value under the pointer its new text as a tip, when it is that property's.
    void RenewValueTip(const wxPGProperty* property);
    // The profile leaf the chooser shows, null when that is no profile.
    CProfileEntry* CurrentProfile() const;
    // Chooses the profile of that name in the tree (its loading is queued); false when no
    // profile has that name.
    bool ChooseProfile(const wxString& name);
    // Shows the profile of this leaf; a name may stand in several categories.
    bool ChooseProfileItem(const wxTreeItemId& item);

    exChoiceCtrl* m_chooser = nullptr;
    wxToolBar* m_toolBar = nullptr;
    wxPropertyGridManager* m_grid = nullptr;
    std::unique_ptr<CProfileSheet> m_sheet;
    std::unique_ptr<CParameterManager> m_params;
    wxString m_profileName;
    wxString m_unreadableProfile;
    std::function<bool(const wxString&)> m_exploreFolder;
    // Deleted profiles: a queued selection may still name one, so they are freed with the panel.
    std::vector<std::unique_ptr<CProfileEntry>> m_deletedProfiles;
};
