#pragma once
// Loads a .profile file into the output-settings panel's property grid, keeps one record per
// row it created, keeps dependent rows consistent while the user edits (view levels, video and
// audio switches, frame-size presets, pad colour) and writes the rows back as a profile.
// GUI thread only.

#include "profiles/ProfileParam.h"
#include "profiles/RowNames.h"
#include "profiles/core/ProfileDocument.h"

#include <cstdint>
#include <memory>
#include <vector>
#include <wx/string.h>

class CPluginEntry;
class wxPGProperty;
class wxPropertyGridEvent;
class wxPropertyGridManager;
class wxPropertyGridPage;
class wxXmlDocument;

class CProfileSheet
{
public:
    explicit CProfileSheet(wxPropertyGridManager* grid);
    ~CProfileSheet();
    CProfileSheet(const CProfileSheet&) = delete;
    CProfileSheet& operator=(const CProfileSheet&) = delete;

    // Replaces the grid's content with the profile file; 0, or -1 when the file is missing or
    // cannot be read as a profile (the grid is then empty). *advanced becomes 1 when the
    // profile has rows above the basic level, only on success.
    int Load(CPluginEntry* owner, const wxString& path, int* advanced);
    // The rows as a profile document; the document's previous root is replaced. Always 0.
    int Save(wxXmlDocument& document) const;
    // The rows as the grid holds them now, page by page, as the profile core writes them.
    ProfileDocument Rows() const;

    // The plug-in whose profile is loaded (the grid's client data).
    CPluginEntry* GetOwner() const;

    // Shows the rows whose level the view mode admits, hides the others.
    void ApplyViewMode();
    // The handler of the grid's value-changed event; the event always travels on.
    void OnPropertyChanged(wxPropertyGridEvent& event);
    // The dependent-row rules for a row whose value changed, by the row's own id. Setting a
    // value from code sends no event, so code that does so calls this itself.
    void ApplyRowChange(wxPGProperty* row);
    void EnableVideo(bool enable);
    void EnableAudio(bool enable);
    void ApplyFrameSizePreset(int preset, bool setSize);
    void UpdatePadColour();

    // The row handlers of Load, one per kind of the profile's rows; a row that cannot be
    // placed is dropped without a record. Each gives the grid row it made, or null.
    wxPGProperty* AddProfileRow(const ProfileRow& row, wxPGProperty* parentRow);
    wxPGProperty* AddPage(const ProfileRow& row);
    wxPGProperty* AddCategory(const ProfileRow& row);
    wxPGProperty* AddChoice(const ProfileRow& row, wxPGProperty* parentRow, bool editable);
    wxPGProperty* AddFlags(const ProfileRow& row, wxPGProperty* parentRow);
    wxPGProperty* AddCheckBox(const ProfileRow& row, wxPGProperty* parentRow);
    wxPGProperty* AddColour(const ProfileRow& row, wxPGProperty* parentRow);
    wxPGProperty* AddInt(const ProfileRow& row, wxPGProperty* parentRow);
    wxPGProperty* AddParent(const ProfileRow& row, wxPGProperty* parentRow);
    wxPGProperty* AddPreset(const ProfileRow& row, wxPGProperty* parentRow);
    // Makes the record of a created row: level from the profile's row, shown or hidden by it.
    CProfileParam* RegisterParam(const ProfileRow& profileRow, wxPGProperty* row,
                                 wxPGProperty* parentRow, const wxString& key);

    int32_t m_viewMode = 1; // 1 basic, 2 advanced; kept across loads
    std::vector<std::unique_ptr<CProfileParam>> m_params;
    wxPropertyGridManager* m_grid; // not owned
    wxString m_defaultOutFolder;   // the value a new G_OutFolder row starts with

private:
    // Adds a created row under the parent row, or to the newest page; null (the row freed)
    // when there is no page yet. A name the grid already holds in that scope is made unique,
    // since the grid cannot hold two rows of one name there.
    wxPGProperty* PlaceRow(wxPGProperty* row, wxPGProperty* parentRow);
    // Places a created row with its help text and record; null when it could not be placed.
    wxPGProperty* AddRow(const ProfileRow& profileRow, wxPGProperty* row, wxPGProperty* parentRow,
                         const wxString& key, const wxString& help, wxPGProperty* recordParent);
    // A row of the property type holding the row's value as its text (a text box, a string, a
    // folder).
    template <class Property>
    wxPGProperty* AddTextRow(const ProfileRow& row, wxPGProperty* parentRow);
    bool IsShownAtLevel(int32_t level) const;
    void EnableTree(wxPGProperty* row, bool enable);

    wxPropertyGridPage* m_newestPage = nullptr;
    CRowNames m_rowNames;
};
