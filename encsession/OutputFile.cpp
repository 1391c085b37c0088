#include "encsession/OutputFile.h"
#include "platform/text/WorkingName.h"

extern "C"
{
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace encsession
{
namespace
{
constexpr int kBufferSize = 32768;
constexpr int kCreateTries = 100;

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open file begins as every file a job writes does, with the RealMedia header's
// tag: a file of that name without it is not one of ours.
bool BeginsAsOurs(int fd)
{
    char tag[4] = {};
    return ::pread(fd, tag, sizeof tag, 0) == ssize_t(sizeof tag) &&
           std::memcmp(tag, ".RMF", sizeof tag) == 0;
}

// Whether the path still names the file open on fd.
bool StillNamed(int fd, const std::string& path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(open, named);
}
} // namespace

HRESULT ResultFromAvError(int error)
{
    // FFmpeg passes a system error on as its negated number; its own codes are tags far below.
    if (error < 0 && error > -4096)
        return EncResultFromErrno(-error);
    return E_FAIL;
}

void RemoveStaleWorkingFiles(const std::string& folder)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (!IsWorkingName(name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info = {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != self)
            continue;
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A writer holds its lock until the file has its output name: a lock we get is one
        // that a killed process let go.
        if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (StillNamed(fd.Get(), path) && BeginsAsOurs(fd.Get()))
            ::unlink(path.c_str());
    }
}

OutputFile::~OutputFile()
{
    if (context_)
    {
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    Discard();
}

HRESULT OutputFile::CreateWorkingFile(const std::string& folder, const std::string& name)
{
    for (int tries = 0; tries < kCreateTries; ++tries)
    {
        const std::string working = folder + "/" + MakeWorkingName(name);
        Descriptor fd(
            ::open(working.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.Get() < 0)
        {
            if (errno == EEXIST)
                continue;
            return EncResultFromErrno(errno);
        }
        // The lock only keeps another run's clean-up off the file; on a file system without
        // locks that clean-up cannot lock it either, so the file is written unlocked there.
        while (::flock(fd.Get(), LOCK_EX) != 0 && errno == EINTR)
        {
        }
        // Another run's clean-up may have taken the file between its creation and the lock.
        if (!StillNamed(fd.Get(), working))
            continue;
        fd_ = fd.Release();
        working_ = working;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT OutputFile::Open(const std::string& path, int64_t limit)
{
    if (fd_ >= 0 || context_)
        return E_FAIL;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return EncResultFromErrno(EISDIR);
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EncResultFromErrno(EISDIR);

    RemoveStaleWorkingFiles(folder.empty() ? "/" : folder);
    if (HRESULT hr = CreateWorkingFile(folder, name); EncFailed(hr))
        return hr;
    path_ = path;
    limit_ = limit;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    context_ =
        buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Write, &Seek) : nullptr;
    if (!context_)
    {
        av_free(buffer);
        Discard();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT OutputFile::Flush()
{
    if (!context_)
        return S_OK;
    avio_flush(context_);
    const HRESULT hr = context_->error < 0 ? ResultFromAvError(context_->error) : S_OK;
    av_freep(&context_->buffer);
    avio_context_free(&context_);
    return hr;
}

std::FILE* OutputFile::Reopen() const
{
    if (fd_ < 0)
        return nullptr;
    // A second descriptor of the same open file: closing it keeps the first one's lock.
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    std::FILE* file = ::fdopen(copy, "r+b");
    if (!file)
        ::close(copy);
    return file;
}

HRESULT OutputFile::Publish()
{
    HRESULT hr = Flush();
    if (fd_ < 0)
        return hr;
    if (::rename(working_.c_str(), path_.c_str()) != 0)
    {
        if (EncSucceeded(hr))
            hr = EncResultFromErrno(errno);
        Discard();
        return hr;
    }
    working_.clear();
    if (::close(fd_) != 0 && EncSucceeded(hr))
        hr = EncResultFromErrno(errno);
    fd_ = -1;
    return hr;
}

void OutputFile::Discard()
{
    if (!working_.empty() && fd_ >= 0 && StillNamed(fd_, working_))
        ::unlink(working_.c_str());
    working_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int OutputFile::Write(void* opaque, uint8_t* data, int size)
{
    auto* file = static_cast<OutputFile*>(opaque);
    const off_t at = ::lseek(file->fd_, 0, SEEK_CUR);
    if (at < 0)
        return AVERROR(errno);
    const int64_t room = file->limit_ < 0 ? int64_t(size) : std::max<int64_t>(file->limit_ - at, 0);
    const int fits = int(std::min<int64_t>(size, room));
    for (int done = 0; done < fits;)
    {
        const ssize_t written = ::write(file->fd_, data + done, size_t(fits - done));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(written);
    }
    return fits < size ? AVERROR(ENOSPC) : size;
}

int64_t OutputFile::Seek(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<OutputFile*>(opaque);
    if (whence == AVSEEK_SIZE)
    {
        struct stat info = {};
        return ::fstat(file->fd_, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(file->fd_, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace encsession
