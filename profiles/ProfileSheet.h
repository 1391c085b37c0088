#pragma once
// Loads a .profile file into the output-settings panel's property grid, keeps one record per
// row it created, keeps dependent rows consistent while the user edits (view levels, video and
// audio switches, frame-size presets, pad colour) and writes the rows back as a profile.
// GUI thread only.

#include "profiles/ProfileParam.h"
#include "profiles/RowNames.h"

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
class wxXmlNode;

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

    // The element handlers of Load; a row that cannot be placed is dropped without a record.
    int AddPage(const wxXmlNode& element);
    int AddCategory(const wxXmlNode& element);
    int AddParameter(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddChoice(const wxXmlNode& element, wxPGProperty* parentRow, bool editable);
    int AddFlags(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddCheckBox(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddColour(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddInt(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddTextBox(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddString(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddDir(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddParent(const wxXmlNode& element, wxPGProperty* parentRow);
    int AddPreset(const wxXmlNode& element, wxPGProperty* parentRow);
    // Makes the record of a created row: level from the element, shown or hidden by it.
    CProfileParam* RegisterParam(const wxXmlNode& element, wxPGProperty* row,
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
    wxPGProperty* AddRow(const wxXmlNode& element, wxPGProperty* row, wxPGProperty* parentRow,
                         const wxString& key, const wxString& help, wxPGProperty* recordParent);
    // A row of the property type holding the element's value as its text (a text box, a
    // string, a folder).
    template <class Property> int AddTextRow(const wxXmlNode& element, wxPGProperty* parentRow);
    bool IsShownAtLevel(int32_t level) const;
    void EnableTree(wxPGProperty* row, bool enable);
    // A row's boolean value; false for a missing row or one of another value type.
    bool RowIsTrue(const wxString& name) const;

    wxPropertyGridPage* m_newestPage = nullptr;
    CRowNames m_rowNames;
};
