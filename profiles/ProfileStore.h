#pragma once
// Saving the profile grid under a name and deleting a profile: the .profile file, the plug-in's
// plugin.config and the category's records change together, disk first. Every file is written
// whole to a temporary file and renamed into place, so a failed or interrupted write keeps the
// previous file; the records change only once plugin.config says the same; and nothing is freed
// that a caller may still refer to. No windows: the output-settings panel asks the questions
// and updates the tree.

#include "engine/ProfileEntry.h"

#include <memory>
#include <wx/string.h>

class wxXmlDocument;
class wxXmlNode;

// A profile's file name: every / \ * : ? " < > | of the name becomes _, then ".profile".
wxString MakeProfileFileName(const wxString& name);

// The first category element of plugin.config (root, encoder, categories, category) whose
// name attribute equals the name exactly; null when none.
wxXmlNode* FindCategoryNode(const wxXmlDocument& config, const wxString& category);

// The record of the category's list with exactly that name, null when none.
CProfileEntry* FindListedProfile(const CProfileCategory& category, const wxString& name);

enum class ProfileStoreError
{
    None,
    ProfileNotWritten, // the .profile file could not be written
    ConfigUnreadable,  // plugin.config could not be read
    NotRegistered,     // plugin.config lists no such category or profile
    ConfigNotWritten,  // plugin.config could not be written
};

struct SavedProfile
{
    ProfileStoreError error = ProfileStoreError::None;
    CProfileEntry* entry = nullptr; // the profile written; a new one belongs to its category
    wxString path;                  // the file written, or the one that failed
};

// Writes the document over the file of an existing profile, the one its name finds in the
// category (the file that choosing that profile loads).
SavedProfile OverwriteProfile(CProfileEntry& existing, const wxXmlDocument& profile);

// A new profile of the selected profile's plug-in and category: its file goes beside the
// selected profile's file under a file name not yet in use, its element into plugin.config
// directly before the selected profile's element, and its record into the category (in the
// list before the record named currentName, taking that record's group). When plugin.config
// cannot be updated, the new file is removed again and the category is unchanged.
SavedProfile SaveNewProfile(const CProfileEntry& selected, const wxString& currentName,
                            const wxString& name, const wxXmlDocument& profile);

struct DeletedProfile
{
    ProfileStoreError error = ProfileStoreError::None;
    // The record taken out of its category; the caller keeps it while anything (a tree leaf,
    // a queued selection) may still point at it.
    std::unique_ptr<CProfileEntry> released;
};

// Takes the profile out of plugin.config; once that is written, out of its category, and then
// its file off the disk (kept when another record of the category uses the same file). On
// failure nothing changes, on disk or in memory.
DeletedProfile DeleteProfile(CProfileEntry& entry);

// A sentence for the user on why the command failed.
wxString DescribeProfileStoreError(ProfileStoreError error, const wxString& path,
                                   const wxString& configPath);
