#pragma once

#include "encsession/EncResult.h"

#include <cstdint>
#include <string>

struct AVIOContext;

namespace encsession
{

// The result for an FFmpeg error code: a system error passed on by FFmpeg keeps its cause
// (a full disk, a folder without write permission); anything else is E_FAIL.
HRESULT ResultFromAvError(int error);

// The file a job writes, as libavformat's I/O context. With a size limit (the
// QV_ENCSDK_DISK_SPACE switch) it behaves as a file on a disk that is full at that size: a
// write that does not fit stores what does and fails with ENOSPC.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // limit < 0: no limit. The result carries the system's cause when the file cannot be
    // created.
    HRESULT Open(const std::string& path, int64_t limit);
    AVIOContext* Context() const { return context_; }
    // Writes what is buffered and closes the file; the first write or close failure, or S_OK.
    // Later calls answer S_OK.
    HRESULT Close();

private:
    static int Write(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    AVIOContext* context_ = nullptr;
    int fd_ = -1; // only with a limit: the context is then our own
    int64_t limit_ = -1;
};

} // namespace encsession
