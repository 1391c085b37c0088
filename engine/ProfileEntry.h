#pragma once
// Encoding profiles offered by the plug-ins, grouped into named categories.

#include <map>
#include <memory>
#include <vector>
#include <wx/string.h>

class CPluginEntry;
class CProfileCategory;

// The box a chosen profile whose file cannot be read brings, when it is chosen and when a
// start would need it, over the given window.
void ShowUnreadableProfile(const wxString& name, void* parent);

class CProfileEntry
{
public:
    CProfileEntry(CPluginEntry* owner, CProfileCategory* category, const wxString& name,
                  const wxString& group, const wxString& file);

    CPluginEntry* m_owner; // its muxer writes the output; not owned
    CProfileCategory* m_category;
    wxString m_name;
    wxString m_group; // ordering key outside "real " categories
    wxString m_file;  // full path of the .profile file
};

class CProfileCategory
{
public:
    explicit CProfileCategory(const wxString& name);
    CProfileCategory(const CProfileCategory&) = delete;
    CProfileCategory& operator=(const CProfileCategory&) = delete;

    // Adds a profile read from plugin.config: a look-up by name finds the latest one
    // of that name, while the list keeps showing the first.
    CProfileEntry* AddProfile(std::unique_ptr<CProfileEntry> entry);
    // Takes ownership only; the caller places the entry in the list and the map.
    CProfileEntry* AdoptProfile(std::unique_ptr<CProfileEntry> entry);
    // Takes the entry out of the list and the map and hands it back (null when this
    // category does not own it), so the caller decides when it is freed.
    std::unique_ptr<CProfileEntry> ReleaseProfile(CProfileEntry* entry);
    // The entry the map holds for the name, or null.
    CProfileEntry* FindProfile(const wxString& name) const;
    size_t GetOwnedCount() const { return m_owned.size(); }

    wxString m_name;
    std::vector<CProfileEntry*> m_profiles;          // the order shown to the user
    std::map<wxString, CProfileEntry*> m_profileMap; // by exact name

private:
    // The single owner of every entry: with duplicate names an entry may be in the
    // list but not the map, so neither of those can own them.
    std::vector<std::unique_ptr<CProfileEntry>> m_owned;
};
