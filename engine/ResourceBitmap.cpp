/*
 * Loads PNG pictures from a member of the resource archive or from a plain file, never more than
 * kMaxPictureBytes, and decodes only bytes whose header states an allowed size and whose chunks
 * are whole. LoadResBitmap builds on LoadResImage; each loader returns an invalid image, or the
 * null bitmap, on any failure.
 */
#include "engine/ResourceBitmap.h"

#include "engine/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <wx/log.h>
#include <wx/mstream.h>

namespace
{
wxImage DecodePng(const std::string& bytes)
{
    if (!IsPngWithinLimits(bytes) || !IsWholePng(bytes))
        return wxImage();
    // Keeps the toolkit from logging a picture that fails to decode, for as long as this object
    // lives.
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG))
        return wxImage();
    return image;
}

// At most maxBytes of a regular file, opened without blocking (a named pipe in its place
// cannot hang the start); false for anything else.
bool ReadSmallFile(const wxString& path, std::size_t maxBytes, std::string& bytes)
{
    const wxCharBuffer native = path.fn_str();
    if (!native.data())
        return false;
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    const int fd = ::open(native.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info = {};
    // The checks run on the opened descriptor rather than the path, so the file checked is the
    // file read; an oversized file is refused before any byte is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > maxBytes)
        return false;
    char buffer[65536];
    for (;;)
    {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        // The file may have grown since fstat, so the bound is checked again on every read.
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}
} // namespace

wxImage LoadResImage(const wxString& prefix, const wxString& name)
{
    std::string bytes;
    if (ReadResMember(prefix, name, kMaxPictureBytes, bytes) != ResMemberStatus::Read)
        return wxImage();
    return DecodePng(bytes);
}

wxImage LoadPictureFile(const wxString& path)
{
    std::string bytes;
    if (!ReadSmallFile(path, kMaxPictureBytes, bytes))
        return wxImage();
    return DecodePng(bytes);
}

wxBitmap LoadResBitmap(const wxString& prefix, const wxString& name)
{
    const wxImage image = LoadResImage(prefix, name);
    if (!image.IsOk())
        return wxNullBitmap;
    return wxBitmap(image);
}
