#include "encsession/OutputFile.h"

extern "C"
{
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encsession
{
namespace
{
constexpr int kBufferSize = 32768;
} // namespace

HRESULT ResultFromAvError(int error)
{
    // FFmpeg passes a system error on as its negated number; its own codes are tags far below.
    if (error < 0 && error > -4096)
        return EncResultFromErrno(-error);
    return E_FAIL;
}

OutputFile::~OutputFile()
{
    Close();
}

HRESULT OutputFile::Open(const std::string& path, int64_t limit)
{
    Close();
    if (limit < 0)
    {
        const int opened = avio_open(&context_, path.c_str(), AVIO_FLAG_WRITE);
        return opened < 0 ? ResultFromAvError(opened) : S_OK;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return EncResultFromErrno(errno);
    limit_ = limit;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    context_ =
        buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Write, &Seek) : nullptr;
    if (!context_)
    {
        av_free(buffer);
        Close();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT OutputFile::Close()
{
    HRESULT hr = S_OK;
    if (context_)
    {
        // Closing drops what a failed flush reports, so the flush is checked first.
        avio_flush(context_);
        if (context_->error < 0)
            hr = ResultFromAvError(context_->error);
        if (fd_ < 0)
        {
            if (const int closed = avio_closep(&context_); closed < 0 && EncSucceeded(hr))
                hr = ResultFromAvError(closed);
        }
        else
        {
            av_freep(&context_->buffer);
            avio_context_free(&context_);
        }
    }
    if (fd_ >= 0)
    {
        if (::close(fd_) != 0 && EncSucceeded(hr))
            hr = EncResultFromErrno(errno);
        fd_ = -1;
    }
    context_ = nullptr;
    return hr;
}

int OutputFile::Write(void* opaque, uint8_t* data, int size)
{
    auto* file = static_cast<OutputFile*>(opaque);
    const off_t at = ::lseek(file->fd_, 0, SEEK_CUR);
    if (at < 0)
        return AVERROR(errno);
    const int64_t room = std::max<int64_t>(file->limit_ - at, 0);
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
