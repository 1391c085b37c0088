/*
 * Gives rows unique names within a scope by adding "#n" suffixes. It keeps a next number for each
 * scope and name, and a lazily filled set of held names for each scope.
 */
#include "profiles/RowNames.h"

wxString CRowNames::Unique(const void* scope, const wxString& name, const Taken& taken)
{
    // A new scope and name pair starts at 2. Example: with "x#2" taken, the first call returns
    // "x#3", and the next call starts at 4.
    int& next = m_next.try_emplace({scope, name}, 2).first->second;
    for (;; ++next)
    {
        const wxString candidate = wxString::Format("%s#%d", name, next);
        if (!taken(candidate))
        {
            ++next;
            return candidate;
        }
    }
}

bool CRowNames::Holds(const void* scope, const wxString& name,
                      const std::function<std::set<wxString>()>& known)
{
    auto held = m_held.find(scope);
    if (held == m_held.end())
        held = m_held.emplace(scope, known()).first;
    return held->second.count(name) != 0;
}

void CRowNames::Add(const void* scope, const wxString& name)
{
    m_held[scope].insert(name);
}

void CRowNames::Clear()
{
    m_next.clear();
    m_held.clear();
}
