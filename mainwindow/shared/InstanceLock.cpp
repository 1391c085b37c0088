#include "mainwindow/shared/InstanceLock.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A real folder (not a link to one) owned by this user; private also shuts out others.
bool IsOwnFolder(const std::string& path, bool mustBePrivate)
{
    struct stat info
    {
    };
    if (path.empty() || path.front() != '/' || lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return !mustBePrivate || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
} // namespace

InstanceLockPlace FindInstanceLockPlace(const char* runtimeDir, const std::string& tempDir,
                                        const std::string& homeDir)
{
    if (runtimeDir && IsOwnFolder(runtimeDir, false))
        return {runtimeDir, kInstanceName};

    if (!tempDir.empty())
    {
        const std::string folder = tempDir + "/quorvex-" + std::to_string(getuid());
        // An existing entry of that name is used only when it passes the check below.
        mkdir(folder.c_str(), S_IRWXU);
        if (IsOwnFolder(folder, true))
            return {folder, kInstanceName};
    }
    return {homeDir, std::string(".") + kInstanceName + ".lock"};
}

InstanceLockPlace InstanceLockPlaceHere()
{
    const char* temp = std::getenv("TMPDIR");
    const char* home = std::getenv("HOME");
    return FindInstanceLockPlace(std::getenv("XDG_RUNTIME_DIR"),
                                 temp && *temp == '/' ? temp : "/tmp", home ? home : "");
}
