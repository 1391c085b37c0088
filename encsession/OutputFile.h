#pragma once

#include "encsession/EncResult.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct AVIOContext;

namespace encsession
{

// The result for an FFmpeg error code: a system error passed on by FFmpeg keeps its cause
// (a full disk, a folder without write permission); anything else is E_FAIL.
HRESULT ResultFromAvError(int error);

// The file a job writes, as libavformat's I/O context. It is written under a hidden working
// name in the output's folder and takes the output's name only once it is finished, so a
// process that is killed half-way never leaves what looks like a finished file. The working
// file stays locked while it is written; a working file of ours that nobody holds is what a
// killed process left, and the next output opened in its folder removes it.
//
// With a size limit (the QV_ENCSDK_DISK_SPACE switch) it behaves as a file on a disk that is
// full at that size: a write that does not fit stores what does and fails with ENOSPC.
class OutputFile
{
public:
    OutputFile() = default;
    // An output that was never published is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // limit < 0: no limit. The result carries the system's cause when the file cannot be
    // created.
    HRESULT Open(const std::string& path, int64_t limit);
    AVIOContext* Context() const { return context_; }
    // Where the file is while it is written.
    const std::string& WorkingPath() const { return working_; }

    // Writes what is buffered and ends the I/O context; the file stays open. The first write
    // failure, or S_OK. Later calls answer S_OK.
    HRESULT Flush();
    // The written file for reading and changing in place, or null; the caller closes it.
    std::FILE* Reopen() const;
    // Gives the file its output name and closes it: the first failure, or S_OK. Later calls
    // answer S_OK.
    HRESULT Publish();

private:
    static int Write(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    HRESULT CreateWorkingFile(const std::string& folder, const std::string& name);
    void Discard();

    AVIOContext* context_ = nullptr;
    int fd_ = -1;
    int64_t limit_ = -1;
    std::string path_;
    std::string working_;
};

// Removes the working files of ours in the folder that no process holds any more: only files
// with a working name that begin with what a job writes first.
void RemoveStaleWorkingFiles(const std::string& folder);

} // namespace encsession
