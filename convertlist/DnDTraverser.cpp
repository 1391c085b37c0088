#include "convertlist/DnDTraverser.h"

#include <sys/stat.h>

#include <string>
#include <wx/log.h>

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
            if (folder.IsOpened())
                folder.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        }
        else if (IsRegularFile(name))
        {
            files.Add(name);
        }
    }
    return files;
}
