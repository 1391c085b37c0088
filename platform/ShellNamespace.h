#pragma once
// The namespace the folder tree shows: a virtual root holding the user's home folder, the
// desktop folder where one exists and the file-system root, and below them the file system
// itself with hidden (dot) entries left out. Paths are the file system's bytes.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell
{

enum class RootKind
{
    Home,
    Desktop,
    FileSystem,
};

struct RootFolder
{
    RootKind kind;
    std::string path;
};

// The folders under the virtual root, in the order shown: home, the desktop when it is an
// existing folder other than home itself, and "/". `home` empty leaves home and desktop out.
// The desktop is the user-dirs setting XDG_DESKTOP_DIR from `configHome`/user-dirs.dirs when
// present, else home/Desktop.
std::vector<RootFolder> GetRootFolders(const std::string& home, const std::string& configHome);
// The same for the running user: $HOME (or the password database) and $XDG_CONFIG_HOME (or
// home/.config).
std::vector<RootFolder> GetRootFolders();

struct ShellItem
{
    std::string name;
    // The folder's path joined with the name, exactly as reached (symbolic links kept).
    std::string path;
    // A folder, or a symbolic link to one.
    bool isFolder = false;
};

// Entries whose names start with a dot are hidden.
bool IsHiddenName(std::string_view name);

// The visible entries of a folder in the order the file system gives them; nullopt when the
// folder cannot be read.
std::optional<std::vector<ShellItem>> ListFolder(const std::string& folder);

// Whether a folder has a visible entry. A listing that takes longer than `limit` stops there
// and answers yes, so that a huge folder still gets its expand button quickly.
bool HasSubEntries(const std::string& folder,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// Sibling order: folders first, then names compared without regard to ASCII case, then
// byte by byte. Negative, zero or positive like strcmp.
int CompareItems(bool firstIsFolder, std::string_view first, bool secondIsFolder,
                 std::string_view second);

} // namespace shell
