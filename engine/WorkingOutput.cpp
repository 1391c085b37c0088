#include "engine/WorkingOutput.h"

#include "engine/AppUtils.h"
#include "platform/FileDescriptor.h"
#include "platform/text/WorkingName.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace
{
constexpr int kCreateTries = 100;
constexpr const char kMarkerName[] = "quorvex-working";
constexpr const char kMarkerText[] = "Quorvex working folder\n";

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes every entry of the open folder but its subfolders.
void EmptyFolder(int folder)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
    if (!dir)
    {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir.get()))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ::unlinkat(folder, entry->d_name, 0);
    }
}

// Whether the open marker file says it is ours.
bool HoldsMarkerText(int marker)
{
    char text[sizeof kMarkerText] = {};
    const ssize_t read = ::pread(marker, text, sizeof text, 0);
    return read == ssize_t(sizeof kMarkerText - 1) &&
           std::memcmp(text, kMarkerText, sizeof kMarkerText - 1) == 0;
}

// Removes the working folders in the output folder that killed runs left.
void RemoveStale(const wxString& outputFolder)
{
    const std::string native = NativePath(outputFolder);
    std::unique_ptr<DIR, DirCloser> dir(native.empty() ? nullptr : ::opendir(native.c_str()));
    if (!dir)
        return;
    const int parent = ::dirfd(dir.get());
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (!IsWorkingName(name))
            continue;
        struct stat info = {};
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != self)
            continue;
        FileDescriptor folder(
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0)
            continue;
        FileDescriptor marker(
            ::openat(folder.Get(), kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat markerInfo = {};
        if (marker.Get() < 0 || ::fstat(marker.Get(), &markerInfo) != 0 ||
            !S_ISREG(markerInfo.st_mode))
            continue;
        // A live run holds the lock from before it writes the marker's text until its folder
        // is gone: a lock we get over that text is one a killed run let go.
        if (::flock(marker.Get(), LOCK_EX | LOCK_NB) != 0 || !HoldsMarkerText(marker.Get()))
            continue;
        EmptyFolder(folder.Get());
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
}
} // namespace

int CWorkingOutput::Create(const wxString& outputFolder, const wxString& outputName)
{
    Discard();
    RemoveStale(outputFolder);
    const std::string folder = NativePath(outputFolder);
    const std::string name = NativePath(outputName);
    if (folder.empty() || name.empty())
        return EINVAL;
    const std::string prefix = (folder == "/" ? std::string() : folder) + "/";
    int error = EEXIST;
    for (int tries = 0; tries < kCreateTries && error == EEXIST; ++tries)
    {
        const std::string path = prefix + MakeWorkingName(name);
        if (::mkdir(path.c_str(), 0700) != 0)
        {
            error = errno;
            continue;
        }
        FileDescriptor marker(::open((path + "/" + kMarkerName).c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Locked before the text is written, so a clean-up never finds the text unlocked. On a
        // file system without locks no clean-up can lock it either, so it goes unlocked there.
        while (marker.Get() >= 0 && ::flock(marker.Get(), LOCK_EX) != 0 && errno == EINTR)
        {
        }
        if (marker.Get() < 0 || ::write(marker.Get(), kMarkerText, sizeof kMarkerText - 1) !=
                                    ssize_t(sizeof kMarkerText - 1))
        {
            error = errno ? errno : EIO;
            if (marker.Get() >= 0)
                ::unlink((path + "/" + kMarkerName).c_str());
            ::rmdir(path.c_str());
            return error;
        }
        m_folder = wxString(path.c_str(), wxConvFile);
        m_marker = marker.Release();
        return 0;
    }
    return error;
}

wxString CWorkingOutput::PathOf(const wxString& name) const
{
    return m_folder + "/" + name;
}

void CWorkingOutput::Discard()
{
    if (m_marker < 0)
        return;
    const std::string path = NativePath(m_folder);
    FileDescriptor folder(
        path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() >= 0)
    {
        EmptyFolder(folder.Get());
        ::rmdir(path.c_str());
    }
    ::close(m_marker);
    m_marker = -1;
    m_folder.clear();
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot refuse to replace in a rename; a new hard link can.
    if (::link(from.c_str(), to.c_str()) == 0)
    {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor can it link (a FAT stick): a look just before the rename is the best left.
    struct stat info = {};
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
