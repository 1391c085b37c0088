#include "engine/OutputWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <wx/filename.h>

namespace
{
const wchar_t* const kInFile = L"${INFILE}";

std::string Native(const wxString& path)
{
    const wxCharBuffer converted = path.fn_str();
    return converted.data() ? std::string(converted.data()) : std::string();
}

// A G_Filename split at its one integer conversion, with "%%" read as "%"; false for a
// pattern the converter refuses (another conversion, or a second one).
bool SplitPattern(const wxString& pattern, wxString& before, wxString& after, bool& numbered)
{
    before.clear();
    after.clear();
    numbered = false;
    wxString* literal = &before;
    for (size_t i = 0; i < pattern.length(); ++i)
    {
        if (pattern[i] != '%')
        {
            *literal += pattern[i];
            continue;
        }
        if (i + 1 < pattern.length() && pattern[i + 1] == '%')
        {
            *literal += '%';
            ++i;
            continue;
        }
        if (numbered)
            return false;
        size_t j = i + 1;
        while (j < pattern.length() && wxString("-+ 0123456789.").Find(pattern[j]) != wxNOT_FOUND)
            ++j;
        if (j >= pattern.length() || wxString("diu").Find(pattern[j]) == wxNOT_FOUND)
            return false;
        numbered = true;
        literal = &after;
        i = j;
    }
    return true;
}

// What printf makes of one integer with flags, width and precision: signs, spaces, digits.
bool IsFormattedNumber(const wxString& text)
{
    bool digit = false;
    for (const wxUniChar c : text)
    {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ' && c != '+' && c != '-')
            return false;
    }
    return digit;
}

bool IsBracketNumber(const wxString& text)
{
    if (text.length() < 3 || text[0] != '[' || text.Last() != ']')
        return false;
    for (size_t i = 1; i + 1 < text.length(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}
} // namespace

void COutputWatch::Clear()
{
    m_active = false;
    m_folder.clear();
    m_prefix.clear();
    m_suffix.clear();
    m_numbered = false;
    m_bracketed = false;
    m_before.clear();
}

void COutputWatch::Begin(IMMAVParameter& params, const wxString& sourcePath)
{
    Clear();
    if (!SetNameRule(params, sourcePath))
    {
        Clear();
        return;
    }
    m_active = true;
    m_before = Scan();
}

bool COutputWatch::SetNameRule(IMMAVParameter& params, const wxString& sourcePath)
{
    const wxString folder(params.GetOutFolder() ? params.GetOutFolder() : L"");
    if (folder.empty())
        return false;
    const wxString name = wxFileName(sourcePath).GetName();
    const wxString ext(params.GetExt() ? params.GetExt() : L"");
    const wxString pattern(params.GetFilename() ? params.GetFilename() : L"");

    // The whole path up to the varying part, and what follows it.
    wxString head;
    wxString tail;
    if (!pattern.empty())
    {
        wxString literal = pattern;
        literal.Replace(kInFile, name);
        wxString before;
        if (!SplitPattern(literal, before, tail, m_numbered))
            return false;
        head = folder + "/" + before;
    }
    else if (ext.Contains(kInFile))
    {
        head = ext;
        head.Replace(kInFile, folder + "/" + name);
    }
    else
    {
        head = folder + "/" + name;
        tail = ext;
        m_bracketed = true;
    }
    // The varying part must lie in the file's own name, not in a folder above it.
    if (tail.Contains("/"))
        return false;
    const size_t slash = head.find_last_of('/');
    m_folder = head.substr(0, slash);
    m_prefix = head.substr(slash + 1);
    m_suffix = tail;
    if (m_folder.empty())
        m_folder = "/";
    return !(m_prefix.empty() && m_suffix.empty() && !m_numbered);
}

bool COutputWatch::IsOutputName(const wxString& fileName) const
{
    if (fileName.length() < m_prefix.length() + m_suffix.length() ||
        !fileName.StartsWith(m_prefix) || !fileName.EndsWith(m_suffix))
        return false;
    const wxString middle = fileName.substr(
        m_prefix.length(), fileName.length() - m_prefix.length() - m_suffix.length());
    if (m_numbered)
        return IsFormattedNumber(middle);
    if (m_bracketed)
        return middle.empty() || IsBracketNumber(middle);
    return middle.empty();
}

COutputWatch::NameKind COutputWatch::Classify(const wxString& fileName) const
{
    if (IsOutputName(fileName))
        return NameKind::Output;
    if (!fileName.EndsWith(".THM"))
        return NameKind::None;
    // A thumbnail takes its output's name with the last extension replaced (or added), so
    // the output's name is this one with some extension, or with none, in place of "THM".
    const wxString stem = fileName.substr(0, fileName.length() - 4);
    if (IsOutputName(stem))
        return NameKind::Thumbnail;
    if (m_suffix.Contains("."))
    {
        const wxString extension = m_suffix.substr(m_suffix.find_last_of('.'));
        if (!extension.Contains("/") && IsOutputName(stem + extension))
            return NameKind::Thumbnail;
    }
    return NameKind::None;
}

bool COutputWatch::IdentityOf(int folder, const char* path, Identity& identity)
{
    struct statx info = {};
    if (::statx(folder, path, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) !=
            0 ||
        !S_ISREG(info.stx_mode))
        return false;
    identity = Identity{};
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME)
    {
        identity.birthSeconds = info.stx_btime.tv_sec;
        identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    return true;
}

std::map<wxString, COutputWatch::Identity> COutputWatch::Scan() const
{
    std::map<wxString, Identity> files;
    const std::string folder = Native(m_folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const wxString name = wxString(entry->d_name, *wxConvFileName);
        if (name.empty() || name == "." || name == ".." || Classify(name) == NameKind::None)
            continue;
        Identity identity;
        if (IdentityOf(::dirfd(dir.get()), entry->d_name, identity))
            files[name] = identity;
    }
    return files;
}

std::vector<wxString> COutputWatch::Created() const
{
    std::vector<wxString> outputs;
    std::vector<wxString> thumbnails;
    if (!m_active)
        return outputs;
    for (const auto& [name, identity] : Scan())
    {
        const auto before = m_before.find(name);
        if (before != m_before.end() && before->second == identity)
            continue;
        const wxString path = (m_folder == "/" ? wxString() : m_folder) + "/" + name;
        (Classify(name) == NameKind::Output ? outputs : thumbnails).push_back(path);
    }
    outputs.insert(outputs.end(), thumbnails.begin(), thumbnails.end());
    return outputs;
}

std::vector<wxString> COutputWatch::Created(const std::vector<wxString>& written) const
{
    std::vector<Identity> identities;
    for (const wxString& path : written)
    {
        Identity identity;
        const std::string native = Native(path);
        if (!native.empty() && IdentityOf(AT_FDCWD, native.c_str(), identity))
            identities.push_back(identity);
    }
    std::vector<wxString> created;
    for (const wxString& path : Created())
    {
        Identity identity;
        const std::string native = Native(path);
        if (IdentityOf(AT_FDCWD, native.c_str(), identity) &&
            std::find(identities.begin(), identities.end(), identity) != identities.end())
            created.push_back(path);
    }
    return created;
}

std::vector<wxString> COutputWatch::RemoveCreated(const std::vector<wxString>& written,
                                                  std::vector<wxString>* failed) const
{
    return Remove(Created(written), failed);
}

std::vector<wxString> COutputWatch::RemoveCreated(std::vector<wxString>* failed) const
{
    return Remove(Created(), failed);
}

std::vector<wxString> COutputWatch::Remove(const std::vector<wxString>& paths,
                                           std::vector<wxString>* failed)
{
    std::vector<wxString> removed;
    for (const wxString& path : paths)
    {
        const std::string native = Native(path);
        if (::unlink(native.c_str()) == 0 || errno == ENOENT)
            removed.push_back(path);
        else if (failed)
            failed->push_back(path);
    }
    return removed;
}
