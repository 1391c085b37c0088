#pragma once
// Real failures of the system for tests: a disk that fills up (a small tmpfs), a disk that
// cannot be written (a read-only tmpfs), and file permissions that hold for the calling
// thread even when the tests run as root.

#include "tests/support/TestSupport.h"

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qvtest
{
// A tmpfs of the given size mounted on a fresh folder for the length of a scope. Mounting
// needs the privilege to mount; Mounted() says whether it worked and Why() why not.
class ScopedTmpfs
{
public:
    explicit ScopedTmpfs(size_t bytes, bool readOnly = false)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        m_mounted = ::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", flags, options.c_str()) == 0;
        m_error = m_mounted ? 0 : errno;
    }
    ~ScopedTmpfs()
    {
        if (m_mounted)
            ::umount2(m_dir.Path().c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Why() const { return std::strerror(m_error); }
    const fs::path& Path() const { return m_dir.Path(); }

private:
    TempDir m_dir{"qv-tmpfs"};
    bool m_mounted = false;
    int m_error = 0;
};

// While alive, the calling thread (and only it) no longer overrides file permissions, so a
// file without read permission cannot be opened and a folder without write permission cannot
// be written into, as for any user, also when the tests run as root.
class ScopedFilePermissions
{
public:
    ScopedFilePermissions()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~ScopedFilePermissions()
    {
        if (!m_changed)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }
    ScopedFilePermissions(const ScopedFilePermissions&) = delete;
    ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;

private:
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};
} // namespace qvtest
