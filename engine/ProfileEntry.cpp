/*
 * Each category keeps its profiles three ways: m_owned holds and frees them, m_profiles gives the
 * shown order and m_profileMap finds one by exact name. AddProfile fills all three, AdoptProfile
 * only the first, and ReleaseProfile takes an entry out of all three and hands its ownership back.
 */
#include "engine/ProfileEntry.h"

#include "engine/UserMessages.h"
#include "platform/UserTexts.h"

#include <algorithm>
#include <wx/defs.h>

void ShowUnreadableProfile(const wxString& name, void* parent)
{
    ShowUserMessage(wxString::FromUTF8(UnreadableProfileText(name.utf8_string())), "Quorvex",
                    wxOK | wxICON_ERROR, parent);
}

CProfileEntry::CProfileEntry(CPluginEntry* owner, CProfileCategory* category, const wxString& name,
                             const wxString& group, const wxString& file)
    : m_owner(owner), m_category(category), m_name(name), m_group(group), m_file(file)
{
}

CProfileCategory::CProfileCategory(const wxString& name) : m_name(name) {}

CProfileEntry* CProfileCategory::AddProfile(std::unique_ptr<CProfileEntry> entry)
{
    CProfileEntry* added = AdoptProfile(std::move(entry));
    if (!added)
        return nullptr;
    // With a repeated name the map is pointed at the new entry while the list keeps the earlier
    // one, which stays owned: two "HQ" profiles leave one listed and the other mapped.
    auto [it, isNew] = m_profileMap.insert_or_assign(added->m_name, added);
    if (isNew)
        m_profiles.push_back(added);
    return added;
}

CProfileEntry* CProfileCategory::AdoptProfile(std::unique_ptr<CProfileEntry> entry)
{
    // A null entry stores nothing and returns null, which AddProfile passes on.
    if (!entry)
        return nullptr;
    m_owned.push_back(std::move(entry));
    return m_owned.back().get();
}

std::unique_ptr<CProfileEntry> CProfileCategory::ReleaseProfile(CProfileEntry* entry)
{
    auto owned = std::find_if(m_owned.begin(), m_owned.end(),
                              [entry](const auto& p) { return p.get() == entry; });
    if (owned == m_owned.end())
        return nullptr;
    std::erase(m_profiles, entry);
    auto mapped = m_profileMap.find(entry->m_name);
    // The map entry goes only when it points at this profile, so releasing the listed "HQ" of two
    // leaves the map on the other.
    if (mapped != m_profileMap.end() && mapped->second == entry)
        m_profileMap.erase(mapped);
    std::unique_ptr<CProfileEntry> released = std::move(*owned);
    m_owned.erase(owned);
    return released;
}

CProfileEntry* CProfileCategory::FindProfile(const wxString& name) const
{
    auto it = m_profileMap.find(name);
    return it == m_profileMap.end() ? nullptr : it->second;
}
