/*
 * Finds the files one conversion attempt created under a source's output names, so they can be
 * deleted. Begin sets the naming rule and records each matching regular file's identity in
 * m_before. Created then rescans the folder and reports every matching name that is new or whose
 * identity differs from the one recorded. The overload that takes written paths keeps only files
 * with the same identity as one of those paths. RemoveCreated unlinks what either Created reports.
 * The watch shares m_rule and m_before between calls, so Begin must run before the attempt writes
 * anything.
 */
#include "engine/OutputWatch.h"

#include "engine/AppUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

void COutputWatch::Clear()
{
    m_active = false;
    m_rule = COutputNameRule();
    m_before.clear();
}

void COutputWatch::Begin(IMMAVParameter& params, const wxString& sourcePath)
{
    // Starting from Clear means a failed Begin never leaves the baseline of an earlier source
    // behind.
    Clear();
    // A null text from the parameter set, which is how an empty value comes back, becomes an empty
    // string.
    const wxString folder(params.GetOutFolder() ? params.GetOutFolder() : L"");
    const wxString ext(params.GetExt() ? params.GetExt() : L"");
    const wxString pattern(params.GetFilename() ? params.GetFilename() : L"");
    if (m_rule.Set(folder, pattern, ext, sourcePath) != OutputNameError::None)
    {
        // Clearing again drops anything Set may have stored before it refused, so an inactive
        // watch has an empty rule.
        Clear();
        return;
    }
    m_active = true;
    m_before = Scan();
}

COutputWatch::NameKind COutputWatch::Classify(const wxString& fileName) const
{
    if (m_rule.IsOutputName(fileName))
        return NameKind::Output;
    if (m_rule.IsThumbnailName(fileName))
        return NameKind::Thumbnail;
    return NameKind::None;
}

bool COutputWatch::IdentityOf(int folder, const char* path, Identity& identity)
{
    struct statx info = {};
    // AT_SYMLINK_NOFOLLOW makes a symbolic link report itself rather than its target, so S_ISREG
    // turns links away.
    if (::statx(folder, path, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) !=
            0 ||
        !S_ISREG(info.stx_mode))
        return false;
    // Reset first so that an identity reused across calls keeps no birth time from an earlier
    // file.
    identity = Identity{};
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.inode = info.stx_ino;
    // When the file system gives no birth time, both birth fields stay 0, and identities then
    // compare by device and inode alone.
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
    const std::string folder = NativePath(m_rule.Folder());
    // If the folder cannot be opened, the map is empty; in Begin that means every later matching
    // file counts as created.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const wxString name = wxString(entry->d_name, *wxConvFileName);
        // Names outside the naming rule are dropped here, so unrelated files in a shared folder
        // never reach the baseline or Created.
        if (name.empty() || name == "." || name == ".." || Classify(name) == NameKind::None)
            continue;
        Identity identity;
        // dirfd makes the lookup relative to the directory being read, so the entry is resolved in
        // the same folder as the listing.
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
        // A name present before is skipped only when its identity is unchanged. A file deleted and
        // written again under that name gets a new inode or birth time, so it counts as created.
        if (before != m_before.end() && before->second == identity)
            continue;
        const wxString& folder = m_rule.Folder();
        // For the root folder the empty prefix gives "/name" rather than "//name".
        const wxString path = (folder == "/" ? wxString() : folder) + "/" + name;
        (Classify(name) == NameKind::Output ? outputs : thumbnails).push_back(path);
    }
    // The map iterates in name order, so each group stays sorted and thumbnails follow all
    // outputs.
    outputs.insert(outputs.end(), thumbnails.begin(), thumbnails.end());
    return outputs;
}

std::vector<wxString> COutputWatch::Created(const std::vector<wxString>& written) const
{
    std::vector<Identity> identities;
    for (const wxString& path : written)
    {
        Identity identity;
        const std::string native = NativePath(path);
        // Written paths that are missing or not regular files add no identity and so match
        // nothing.
        if (!native.empty() && IdentityOf(AT_FDCWD, native.c_str(), identity))
            identities.push_back(identity);
    }
    std::vector<wxString> created;
    for (const wxString& path : Created())
    {
        Identity identity;
        const std::string native = NativePath(path);
        // Matching by identity, not by text, finds the same file under a relative path or a
        // different spelling.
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
        const std::string native = NativePath(path);
        // ENOENT counts as removed because the file is already gone, for example if something
        // deleted it between the scan and this call.
        if (::unlink(native.c_str()) == 0 || errno == ENOENT)
            removed.push_back(path);
        else if (failed)
            failed->push_back(path);
    }
    return removed;
}
