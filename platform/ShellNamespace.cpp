/*
 * Builds the folder tree's namespace on POSIX calls: the root folders from the home folder and the
 * user-dirs file, folder listings through opendir and readdir with dot names dropped, and the
 * order of siblings. The anonymous-namespace helpers join and trim paths and read the desktop
 * setting; GetRootFolders without arguments only finds the home and config folders and passes them
 * on.
 */
#include "platform/ShellNamespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace shell
{
namespace
{

// Deleter that lets DirHandle close the directory on every return path.
struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Adds a slash only when the folder does not already end in one: "/" and "usr" give "/usr",
// "/home/a" and "b" give "/home/a/b", and an empty folder gives "/b".
std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
    {
        path += '/';
    }
    path += name;
    return path;
}

// Keeps a lone "/": "/home/a//" becomes "/home/a", while "/" stays "/".
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

// The desktop setting of a user-dirs file: an absolute path or one starting with "$HOME/".
std::optional<std::string> ReadDesktopSetting(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    // The first line carrying the key decides, even when its value is rejected; leading spaces and
    // tabs before the key are allowed.
    while (std::getline(in, line))
    {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
        {
            continue;
        }
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        {
            value = value.substr(1, value.size() - 2);
        }
        const std::string homeVar = "$HOME";
        if (value.compare(0, homeVar.size(), homeVar) == 0)
        {
            value = home + value.substr(homeVar.size());
        }
        // A relative value gives nullopt, so the caller falls back on home/Desktop.
        if (value.empty() || value.front() != '/')
        {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

// Only ASCII letters are folded; other bytes, such as those of multi-byte UTF-8 characters, are
// compared unchanged.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::vector<RootFolder> GetRootFolders(const std::string& home, const std::string& configHome)
{
    std::vector<RootFolder> roots;
    const std::string homePath = WithoutTrailingSlashes(home);
    if (!homePath.empty() && IsDirectory(homePath))
    {
        roots.push_back({RootKind::Home, homePath});
        // A setting of "$HOME/" gives "/home/a/", trimmed to "/home/a", which equals home and so
        // adds no desktop entry.
        const std::string desktop = WithoutTrailingSlashes(
            ReadDesktopSetting(JoinPath(configHome, "user-dirs.dirs"), homePath)
                .value_or(JoinPath(homePath, "Desktop")));
        if (desktop != homePath && IsDirectory(desktop))
        {
            roots.push_back({RootKind::Desktop, desktop});
        }
    }
    // "/" is added in every case, also when home is empty or not a folder.
    roots.push_back({RootKind::FileSystem, "/"});
    return roots;
}

std::vector<RootFolder> GetRootFolders()
{
    std::string home;
    // HOME is used only when it is absolute; otherwise the password database entry for the real
    // user id. When that lookup fails, home stays empty and home and desktop are left out.
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/')
    {
        home = env;
    }
    else
    {
        passwd entry;
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        {
            home = found->pw_dir;
        }
    }
    std::string configHome;
    // Same rule as for HOME: only an absolute value is taken, else home/.config, else nothing.
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env != nullptr && env[0] == '/')
    {
        configHome = env;
    }
    else if (!home.empty())
    {
        configHome = JoinPath(home, ".config");
    }
    return GetRootFolders(home, configHome);
}

bool IsHiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

std::optional<std::vector<ShellItem>> ListFolder(const std::string& folder)
{
    DirHandle dir(opendir(folder.c_str()));
    if (!dir)
    {
        return std::nullopt;
    }
    // The directory's descriptor lets fstatat resolve each name relative to the open folder
    // instead of rebuilding the path.
    const int dirFd = dirfd(dir.get());
    std::vector<ShellItem> items;
    while (const dirent* entry = readdir(dir.get()))
    {
        const std::string_view name = entry->d_name;
        // This also skips "." and "..", since they start with a dot.
        if (IsHiddenName(name))
        {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave d_type as DT_UNKNOWN, so the type is then asked of stat as well.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
        {
            // Follows a symbolic link; a broken one is shown as a plain entry.
            struct stat info;
            isFolder = fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        items.push_back({std::string(name), JoinPath(folder, name), isFolder});
    }
    return items;
}

bool HasSubEntries(const std::string& folder, std::chrono::milliseconds limit)
{
    DirHandle dir(opendir(folder.c_str()));
    if (!dir)
    {
        return false;
    }
    // The limit is checked only after hidden entries, since the first visible entry answers at
    // once; an unreadable folder answers false.
    const auto start = std::chrono::steady_clock::now();
    while (const dirent* entry = readdir(dir.get()))
    {
        if (!IsHiddenName(entry->d_name))
        {
            return true;
        }
        if (std::chrono::steady_clock::now() - start > limit)
        {
            return true;
        }
    }
    return false;
}

// Worked cases: "abc" against "ABD" gives -1 at c against d; "ab" against "abc" gives -1 by
// length; "Readme" against "readme" folds equal, so the bytes decide and 'R' sorts before 'r',
// giving -1.
int CompareItems(bool firstIsFolder, std::string_view first, bool secondIsFolder,
                 std::string_view second)
{
    if (firstIsFolder != secondIsFolder)
    {
        return firstIsFolder ? -1 : 1;
    }
    const std::size_t common = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        const char a = FoldAscii(first[i]);
        const char b = FoldAscii(second[i]);
        if (a != b)
        {
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
        }
    }
    if (first.size() != second.size())
    {
        return first.size() < second.size() ? -1 : 1;
    }
    const int bytes = first.compare(second);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

} // namespace shell
