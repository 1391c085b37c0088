#pragma once
// The names of a profile's rows within their scope (the top of a page, or a parent row): the
// grid cannot hold two rows of one name in a scope, so a repeated name becomes "name#2",
// "name#3", ... Each name remembers the number to try next and each scope the names it holds,
// so a profile with thousands of rows of one name is read in time that grows with its rows,
// not with their square.

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <wx/string.h>

class CRowNames
{
public:
    using Taken = std::function<bool(const wxString& name)>;

    // The first of name#2, name#3, ... that taken() refuses, counting on from the last one
    // given for this name in this scope (the grid may hold some of them already).
    wxString Unique(const void* scope, const wxString& name, const Taken& taken);

    // The names of one scope that are not in the grid's index of names: a parent row's
    // children. known() lists the names the scope held before this object saw it; it is asked
    // once per scope.
    bool Holds(const void* scope, const wxString& name,
               const std::function<std::set<wxString>()>& known);
    void Add(const void* scope, const wxString& name);

    // Forgets everything: the grid was cleared, and its rows' addresses may come back.
    void Clear();

private:
    std::map<std::pair<const void*, wxString>, int> m_next;
    std::map<const void*, std::set<wxString>> m_held;
};
