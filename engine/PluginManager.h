#pragma once
// Finds the filter plug-ins under the Plugins folder, loads their libraries, collects
// the encoding profiles they offer into categories and picks a decoder for a file.
// Loaded and unloaded on the GUI thread; read without a lock in between.

#include "engine/PluginEntry.h"
#include "engine/ProfileEntry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include <wx/string.h>

class wxXmlNode;

class CPluginManager
{
public:
    // The process-wide manager, created empty on first use; null only without memory.
    static CPluginManager* Instance();
    // Frees the process-wide manager (after UnloadPlugins at exit).
    static void DeleteInstance();

    CPluginManager();
    ~CPluginManager();
    CPluginManager(const CPluginManager&) = delete;
    CPluginManager& operator=(const CPluginManager&) = delete;

    // Loads every plug-in folder (unloading first when already loaded) and sorts the
    // categories and profiles; 0, or -1 when the plug-ins folder does not exist.
    int LoadPlugins();
    // Frees every entry, category and profile and unloads the libraries.
    void UnloadPlugins();
    // Reads <folder>/plugin.config and loads its library; 0 when the entry was added.
    int LoadPluginConfig(const wxString& folder);
    // The entry to probe the file with: with nothing tried, the decoder giving the
    // file's extension the highest priority (the first loaded on a tie); otherwise the
    // first decoder not tried yet. Null when none fits.
    CPluginEntry* FindDecoder(const wxString& path, const std::vector<CPluginEntry*>& tried) const;

    wxString m_pluginsDir; // set by the application: program folder + "/Plugins"
    std::vector<std::unique_ptr<CPluginEntry>> m_plugins; // load order
    std::vector<wxString> m_categoryNames;                // sorted after loading
    std::map<wxString, std::unique_ptr<CProfileCategory>> m_categories;

private:
    bool LoadPluginLibrary(CPluginEntry& entry, const wxString& folder, const wxString& libName);
    void ReadDecoderSection(CPluginEntry& entry, const wxXmlNode& decoder);
    void ReadEncoderSection(CPluginEntry& entry, const wxString& folder, const wxXmlNode& encoder);
    void ReadCategories(CPluginEntry& entry, const wxString& folder, const wxXmlNode& categories);
    void ReadProfiles(CPluginEntry& entry, const wxString& folder, const wxString& path,
                      CProfileCategory& category, const wxXmlNode& categoryNode);
    CProfileCategory& GetOrAddCategory(const wxString& name);
    void SortCategories();
};

// Reads an extension list ("avi=5|mkv=3|*=0"); empty items and empty keys are skipped,
// a later item replaces an earlier one of the same key.
ExtensionTable ParseExtensionList(const wxString& list);
// The priority of an extension for one plug-in ("*" counts too); -1 when not listed.
int32_t GetExtensionPriority(const ExtensionTable& table, const wxString& extension);

// Orders of the profiles in a category, as "less than" for std::sort.
bool CompareProfilesByGroup(const CProfileEntry* a, const CProfileEntry* b);
bool CompareProfilesByNumbers(const CProfileEntry* a, const CProfileEntry* b);
// Three-way form of the numbers order: negative when a sorts before b.
int CompareProfileNamesByNumbers(const wxString& a, const wxString& b);
