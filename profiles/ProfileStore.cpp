/*
 * Keeps a plug-in's profiles consistent across three places: the .profile files on disk, the
 * plugin.config XML and the in-memory category records. Lookups walk the config tree from the root
 * through encoder, categories and category elements. A profile element is matched by its name and
 * by the path its file attribute resolves to. Saving a new profile writes the .profile first, then
 * the config, and changes the records only after both writes succeed. Deleting writes the config
 * first, then releases the record and removes the file. A failure is returned as a
 * ProfileStoreError, which DescribeProfileStoreError turns into a sentence for the user.
 */
#include "profiles/ProfileStore.h"

#include "engine/PluginEntry.h"
#include "engine/XmlFile.h"
#include "profiles/core/ProfileFormat.h"

#include <algorithm>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace
{
// Puts exactly one slash between the parts when the folder lacks one: "a/" with "b" and "a" with
// "b" both give "a/b". An empty name gives the folder unchanged.
wxString JoinPath(const wxString& folder, const wxString& name)
{
    if (name.empty())
        return folder;
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

// Everything before the last slash, without the slash: "x/y/z.profile" gives "x/y". A path without
// a slash gives an empty string.
wxString FolderOf(const wxString& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == wxString::npos ? wxString() : path.substr(0, slash);
}

// The profile element of the category element for the record: the first of its name whose
// file is the record's file, or else the first of its name.
wxXmlNode* FindProfileNode(wxXmlNode& category, const CProfileEntry& entry)
{
    // The element's file attribute is joined to the owner's folder plus the category's path
    // attribute. A record without an owner is joined to an empty folder.
    const wxString folder =
        entry.m_owner ? JoinPath(entry.m_owner->GetFolder(), category.GetAttribute("path", ""))
                      : wxString();
    wxXmlNode* firstOfName = nullptr;
    for (wxXmlNode* node = category.GetChildren(); node; node = node->GetNext())
    {
        if (!IsProfileElement(node, "profile") || node->GetAttribute("name", "") != entry.m_name)
            continue;
        // The paths are compared as strings, so a match needs the same spelling and the same
        // separators as the record's m_file.
        if (JoinPath(folder, node->GetAttribute("file", "")) == entry.m_file)
            return node;
        // Remembers the first name match, so that a record whose file resolves differently still
        // finds an element.
        if (!firstOfName)
            firstOfName = node;
    }
    return firstOfName;
}

// A file name in the folder that no file has yet: the name's own, or with " (2)", " (3)", ...
wxString UnusedFileName(const wxString& folder, const wxString& name)
{
    // Example: for "Fast", when "Fast.profile" exists, the loop tries "Fast (2).profile", then
    // "Fast (3).profile", and so on. A folder of that name counts as taken too.
    const wxString first = MakeProfileFileName(name);
    if (!wxFileExists(JoinPath(folder, first)) && !wxDirExists(JoinPath(folder, first)))
        return first;
    for (int n = 2;; ++n)
    {
        const wxString candidate = MakeProfileFileName(wxString::Format("%s (%d)", name, n));
        if (!wxFileExists(JoinPath(folder, candidate)) && !wxDirExists(JoinPath(folder, candidate)))
            return candidate;
    }
}

bool IsFileOfAnother(const CProfileCategory& category, const CProfileEntry& entry)
{
    // Another record, whether in the list or only in the name map, with exactly the same file
    // string; the entry itself and null slots are ignored.
    auto other = [&entry](const CProfileEntry* p)
    { return p && p != &entry && p->m_file == entry.m_file; };
    return std::any_of(category.m_profiles.begin(), category.m_profiles.end(), other) ||
           std::any_of(category.m_profileMap.begin(), category.m_profileMap.end(),
                       [&other](const auto& named) { return other(named.second); });
}
} // namespace

wxString MakeProfileFileName(const wxString& name)
{
    wxString fileName = name;
    // Example: "a/b:c" becomes "a_b_c.profile"; every other character is kept.
    for (const char c : {'/', '\\', '*', ':', '?', '"', '<', '>', '|'})
        fileName.Replace(wxString(c), "_");
    return fileName + ".profile";
}

wxXmlNode* FindCategoryNode(const wxXmlDocument& config, const wxString& category)
{
    const wxXmlNode* root = config.GetRoot();
    if (!root)
        return nullptr;
    // Searches the categories lists of every encoder in document order and returns the first
    // match, so a name repeated under two encoders finds the first.
    for (wxXmlNode* encoder = root->GetChildren(); encoder; encoder = encoder->GetNext())
    {
        if (!IsProfileElement(encoder, "encoder"))
            continue;
        for (wxXmlNode* list = encoder->GetChildren(); list; list = list->GetNext())
        {
            if (!IsProfileElement(list, "categories"))
                continue;
            for (wxXmlNode* node = list->GetChildren(); node; node = node->GetNext())
            {
                if (IsProfileElement(node, "category") &&
                    node->GetAttribute("name", "") == category)
                    return node;
            }
        }
    }
    return nullptr;
}

CProfileEntry* FindListedProfile(const CProfileCategory& category, const wxString& name)
{
    const auto found =
        std::find_if(category.m_profiles.begin(), category.m_profiles.end(),
                     [&name](const CProfileEntry* p) { return p && p->m_name == name; });
    return found == category.m_profiles.end() ? nullptr : *found;
}

SavedProfile OverwriteProfile(CProfileEntry& existing, const wxXmlDocument& profile)
{
    SavedProfile saved;
    // When the category finds a record by this name, that record's file is written instead of the
    // one passed in, which is the same file that choosing the profile would load.
    CProfileEntry* target = &existing;
    if (existing.m_category)
    {
        if (CProfileEntry* named = existing.m_category->FindProfile(existing.m_name))
            target = named;
    }
    saved.entry = target;
    // The path is set before the write so that an error message can name the file that failed.
    saved.path = target->m_file;
    if (!SaveXmlFile(profile, target->m_file))
        saved.error = ProfileStoreError::ProfileNotWritten;
    return saved;
}

SavedProfile SaveNewProfile(const CProfileEntry& selected, const wxString& currentName,
                            const wxString& name, const wxXmlDocument& profile)
{
    SavedProfile saved;
    if (!selected.m_owner || !selected.m_category)
    {
        saved.error = ProfileStoreError::NotRegistered;
        return saved;
    }
    const wxString configPath = selected.m_owner->m_configPath;
    wxXmlDocument config;
    // plugin.config is read from disk on every call, and the write below replaces the whole file
    // with this copy plus the new element.
    if (LoadXmlFile(configPath, config) != XmlStatus::Loaded || !config.GetRoot())
    {
        saved.error = ProfileStoreError::ConfigUnreadable;
        return saved;
    }
    wxXmlNode* category = FindCategoryNode(config, selected.m_category->m_name);
    // The selected profile's element is the anchor; without it there is no place in the config for
    // the new element.
    wxXmlNode* anchor = category ? FindProfileNode(*category, selected) : nullptr;
    if (!anchor)
    {
        saved.error = ProfileStoreError::NotRegistered;
        return saved;
    }

    const wxString folder = FolderOf(selected.m_file);
    const wxString fileName = UnusedFileName(folder, name);
    saved.path = JoinPath(folder, fileName);
    // The new record takes the group of the record named currentName; when there is no such
    // record, the group is empty.
    CProfileEntry* before = FindListedProfile(*selected.m_category, currentName);
    const wxString group = before ? before->m_group : wxString();

    // The file attribute keeps the selected profile's sub-folder, so the next start finds the
    // file where it was written.
    const wxString anchorFile = anchor->GetAttribute("file", "");
    const size_t slash = anchorFile.find_last_of('/');
    // Example: anchor file "hq/Fast.profile" and file name "New.profile" give "hq/New.profile". An
    // anchor file without a slash gives plain "New.profile".
    const wxString fileAttribute =
        slash == wxString::npos ? fileName : anchorFile.substr(0, slash + 1) + fileName;
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, "profile");
    element->AddAttribute("name", name);
    element->AddAttribute("group", group);
    element->AddAttribute("file", fileAttribute);
    // InsertChild places the element directly before the anchor, and from here the category node
    // owns it.
    category->InsertChild(element, anchor);

    // The profile is written before the config, so plugin.config is only changed to list a file
    // that has already been written.
    if (!SaveXmlFile(profile, saved.path))
    {
        saved.error = ProfileStoreError::ProfileNotWritten;
        return saved;
    }
    if (!SaveXmlFile(config, configPath))
    {
        // Removes the new file so that the disk matches the unchanged config; the records have not
        // been touched yet.
        wxRemoveFile(saved.path);
        saved.error = ProfileStoreError::ConfigNotWritten;
        return saved;
    }

    CProfileCategory& records = *selected.m_category;
    // The records change only after both writes succeed. The name map entry replaces any earlier
    // record of the same name. The new record goes into the list, before the currentName record,
    // only when that record was found.
    CProfileEntry* entry = records.AdoptProfile(
        std::make_unique<CProfileEntry>(selected.m_owner, &records, name, group, saved.path));
    records.m_profileMap[name] = entry;
    if (before)
    {
        records.m_profiles.insert(
            std::find(records.m_profiles.begin(), records.m_profiles.end(), before), entry);
    }
    saved.entry = entry;
    return saved;
}

DeletedProfile DeleteProfile(CProfileEntry& entry)
{
    DeletedProfile deleted;
    if (!entry.m_owner || !entry.m_category)
    {
        deleted.error = ProfileStoreError::NotRegistered;
        return deleted;
    }
    const wxString configPath = entry.m_owner->m_configPath;
    wxXmlDocument config;
    if (LoadXmlFile(configPath, config) != XmlStatus::Loaded || !config.GetRoot())
    {
        deleted.error = ProfileStoreError::ConfigUnreadable;
        return deleted;
    }
    wxXmlNode* category = FindCategoryNode(config, entry.m_category->m_name);
    wxXmlNode* element = category ? FindProfileNode(*category, entry) : nullptr;
    if (!element)
    {
        deleted.error = ProfileStoreError::NotRegistered;
        return deleted;
    }
    // RemoveChild only unlinks the node, so it is deleted here; the config copy is then written
    // back whole.
    category->RemoveChild(element);
    delete element;
    if (!SaveXmlFile(config, configPath))
    {
        deleted.error = ProfileStoreError::ConfigNotWritten;
        return deleted;
    }

    CProfileCategory& records = *entry.m_category;
    // Worked out before ReleaseProfile, which changes the category lists this check reads; the
    // path is copied first as well.
    const bool fileShared = IsFileOfAnother(records, entry);
    const wxString file = entry.m_file;
    deleted.released = records.ReleaseProfile(&entry);
    if (!fileShared && wxFileExists(file))
    {
        // wxLogNull silences the log during the removal; a failed removal is not reported, and the
        // result still carries no error.
        wxLogNull quiet;
        wxRemoveFile(file);
    }
    return deleted;
}

wxString DescribeProfileStoreError(ProfileStoreError error, const wxString& path,
                                   const wxString& configPath)
{
    switch (error)
    {
    case ProfileStoreError::None:
        return wxString();
    case ProfileStoreError::ProfileNotWritten:
        return wxString::Format("The file '%s' could not be written.", path);
    case ProfileStoreError::ConfigUnreadable:
        return wxString::Format("The plug-in's list of profiles '%s' could not be read.",
                                configPath);
    case ProfileStoreError::NotRegistered:
        return wxString::Format("The plug-in's list of profiles '%s' does not list the profile.",
                                configPath);
    case ProfileStoreError::ConfigNotWritten:
        return wxString::Format("The plug-in's list of profiles '%s' could not be written.",
                                configPath);
    }
    // Reached only for a value outside the enumerators.
    return wxString();
}
