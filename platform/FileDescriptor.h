#pragma once
// An open file descriptor that is closed when its owner goes.

#include <unistd.h>

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // -1 when the open failed or the descriptor was handed on.
    int Get() const { return m_fd; }
    // Hands the descriptor on: it is no longer closed here.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes it now; false when close reports an error (a write that did not reach the file).
    bool Close() { return ::close(Release()) == 0; }

private:
    int m_fd;
};
