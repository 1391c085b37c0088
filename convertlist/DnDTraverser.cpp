#include "convertlist/DnDTraverser.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <wx/log.h>

#include "platform/ShellNamespace.h"

namespace
{
bool StatPath(const wxString& path, struct stat& info)
{
    const wxCharBuffer native = path.fn_str();
    const std::string name = native.data() ? std::string(native.data()) : path.utf8_string();
    return !name.empty() && ::stat(name.c_str(), &info) == 0;
}
} // namespace

bool IsRegularFile(const wxString& path)
{
    struct stat info = {};
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(const wxString& path)
{
    struct stat info = {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

DnDTraverser::DnDTraverser(wxArrayString* files) : m_files(files) {}

wxDirTraverseResult DnDTraverser::OnFile(const wxString& path)
{
    if (IsRegularFile(path))
        m_files->Add(path);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult DnDTraverser::OnDir(const wxString& path)
{
    struct stat info = {};
    if (!StatPath(path, info))
        return wxDIR_IGNORE;
    return m_entered.insert({info.st_dev, info.st_ino}).second ? wxDIR_CONTINUE : wxDIR_IGNORE;
}

bool DnDTraverser::EnterRoot(const wxString& path)
{
    return OnDir(path) == wxDIR_CONTINUE;
}

namespace
{
// Component by component: a file before a folder at the same level, names as the explorer
// compares them.
bool InNameOrder(const std::string& a, const std::string& b)
{
    size_t startA = 0;
    size_t startB = 0;
    for (;;)
    {
        const size_t endA = a.find('/', startA);
        const size_t endB = b.find('/', startB);
        const std::string_view partA =
            std::string_view(a).substr(startA, endA == std::string::npos ? endA : endA - startA);
        const std::string_view partB =
            std::string_view(b).substr(startB, endB == std::string::npos ? endB : endB - startB);
        const bool fileA = endA == std::string::npos;
        const bool fileB = endB == std::string::npos;
        if (fileA != fileB)
            return fileA;
        if (partA != partB)
            return shell::CompareItems(false, partA, false, partB) < 0;
        if (fileA)
            return false;
        startA = endA + 1;
        startB = endB + 1;
    }
}

// Sorts the paths from first on in name order, keeping the order of equal names; each name
// is converted to UTF-8 once, not at every comparison.
void SortTailInNameOrder(wxArrayString& paths, size_t first)
{
    std::vector<std::pair<std::string, wxString>> named;
    named.reserve(paths.size() - first);
    for (size_t i = first; i < paths.size(); ++i)
        named.emplace_back(paths[i].utf8_string(), paths[i]);
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return InNameOrder(a.first, b.first); });
    for (size_t i = 0; i < named.size(); ++i)
        paths[first + i] = std::move(named[i].second);
}
} // namespace

void SortInNameOrder(wxArrayString& paths)
{
    SortTailInNameOrder(paths, 0);
}

wxArrayString CollectDroppedFiles(const wxArrayString& names)
{
    wxArrayString files;
    DnDTraverser traverser(&files);
    for (const wxString& name : names)
    {
        if (IsFolder(name))
        {
            if (!traverser.EnterRoot(name))
                continue;
            // A folder that cannot be read is skipped without a message, as below it.
            wxLogNull quiet;
            wxDir folder(name);
            const size_t first = files.size();
            if (folder.IsOpened())
                folder.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
            // The walk finds names in the order the disk keeps them.
            SortTailInNameOrder(files, first);
        }
        else if (IsRegularFile(name))
        {
            files.Add(name);
        }
    }
    return files;
}
