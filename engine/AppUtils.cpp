/*
 * Helpers for the application: finding its own folder, converting file names between wxString and
 * native bytes, formatting and parsing hour:minute:second times, creating folders, reading regular
 * files within a size cap, and replacing files atomically. File I/O uses raw POSIX calls, with a
 * FileDescriptor holding each descriptor. A write goes to a temporary file beside the
 * link-resolved target, which is synced and renamed over the target before the folder is synced.
 * Times are microseconds, and INT64_MIN stands for no time.
 */
#include "engine/AppUtils.h"

#include "platform/FileDescriptor.h"
#include "platform/text/Utf8.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/translation.h>

namespace
{
// Reads the running executable's path from /proc/self/exe and returns its folder; the result is
// empty when the link cannot be read or has no slash.
wxString ReadAppDir()
{
    // Grow the buffer until the whole link fits, so deep install paths are never cut.
    std::vector<char> buffer(512);
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return wxString();
        // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
        // cut: a 600-byte path read into 512 bytes returns 512, the buffer grows to 1024, and the
        // next read returns 600.
        if (static_cast<size_t>(length) < buffer.size())
        {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::string exe(buffer.begin(), buffer.end());
    const std::string::size_type slash = exe.rfind('/');
    if (slash == std::string::npos)
        return wxString();
    // "/opt/app/bin/tool" gives "/opt/app/bin"; "/tool" gives "/" rather than an empty folder.
    const std::string folder = slash == 0 ? std::string("/") : exe.substr(0, slash);
    wxString result(folder.c_str(), *wxConvFileName);
    // A failed conversion yields an empty wxString, so UTF-8 decoding is tried instead.
    if (result.empty())
        result = wxString::FromUTF8(folder.c_str());
    return result;
}

// A part of a typed time counts only when it is wholly a decimal number.
int64_t ReadTimePart(const wxString& part)
{
    if (part.empty())
        return 0;
    const wchar_t* begin = part.wc_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    // "12x" and "x" give 0, as does a value beyond the range of long long.
    if (end == begin || errno == ERANGE || end != begin + part.length())
        return 0;
    return value;
}


bool WriteAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the first unwritten byte; a
    // signal interruption retries, and any other error fails.
    while (written < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// The path a write lands on: symbolic links of the last component are followed (relative ones
// from their own folder), so a linked settings file or list is replaced at its target and the
// link stays a link. A chain too long to be real is left as it is.
std::string FollowLinks(std::string path)
{
    // Forty hops bound a cycle of links.
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat info = {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        // A target that fills PATH_MAX may be cut, so the path is kept as it is.
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return path;
        target.resize(static_cast<size_t>(length));
        const std::string::size_type slash = path.rfind('/');
        // "/etc/app/a.conf" linking to "shared/a.conf" becomes "/etc/app/shared/a.conf".
        if (target[0] != '/' && slash != std::string::npos)
            target = path.substr(0, slash + 1) + target;
        path = target;
    }
    return path;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the write.
void SyncFolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}
} // namespace

void UseByteExactFileNames()
{
    // The converter is static, so the global pointer stays valid for the whole run; bytes that are
    // not UTF-8 map to private-use characters and back, so such names round-trip.
    static wxMBConvUTF8 byteExact(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &byteExact;
}

std::string NativePath(const wxString& path)
{
    const wxCharBuffer converted = path.fn_str();
    // A name that cannot be converted gives an empty string.
    return converted.data() ? std::string(converted.data()) : std::string();
}

wxString FileNameFromBytes(const std::string& bytes)
{
    wxString name(bytes.c_str(), *wxConvFileName);
    // Non-empty bytes that wxConvFileName turns into nothing are decoded again with WideFromUtf8.
    if (name.empty() && !bytes.empty())
        name = wxString(*WideFromUtf8(bytes, kFileNameUtf8));
    return name;
}

wxString GetAppDir()
{
    // Read once, on the first call; later calls return the same value.
    static const wxString appDir = ReadAppDir();
    return appDir;
}

wxString FormatTime(int64_t microseconds)
{
    if (microseconds == INT64_MIN)
        return "N/A";
    // 3723000000 gives 01:02:03; hours do not wrap at a day, so 90000 seconds gives 25:00:00.
    const long long seconds = microseconds / 1000000;
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 - hours * 60;
    return wxString::Format("%02lld:%02lld:%02lld", hours, minutes, seconds % 60);
}

int64_t ParseTime(const wxString& text)
{
    // The separator may be translated; an empty translation falls back to a colon.
    wxString separator = wxGetTranslation(":");
    if (separator.empty())
        separator = ":";

    wxString rest = text;
    wxString secondsPart = rest;
    wxString minutesPart;
    wxString hoursPart;
    // Parts are split from the right: "5" is seconds only, "2:05" is minutes and seconds, and
    // "1:02:03" gives 3723 seconds, that is 3723000000 microseconds.
    size_t at = rest.rfind(separator);
    if (at != wxString::npos)
    {
        secondsPart = rest.substr(at + separator.length());
        rest = rest.substr(0, at);
        minutesPart = rest;
        at = rest.rfind(separator);
        if (at != wxString::npos)
        {
            minutesPart = rest.substr(at + separator.length());
            hoursPart = rest.substr(0, at);
        }
    }

    // 128-bit sums cannot overflow for any int64 parts; the result is clamped afterwards.
    const __int128 seconds = static_cast<__int128>(ReadTimePart(secondsPart)) +
                             static_cast<__int128>(ReadTimePart(minutesPart)) * 60 +
                             static_cast<__int128>(ReadTimePart(hoursPart)) * 3600;
    const __int128 microseconds = seconds * 1000000;
    if (microseconds > INT64_MAX)
        return INT64_MAX;
    // The lower clamp stops one above INT64_MIN, which FormatTime shows as N/A.
    if (microseconds <= INT64_MIN)
        return INT64_MIN + 1;
    return static_cast<int64_t>(microseconds);
}

int MakeDir(const wxString& path, wxString* reason)
{
    if (reason)
        reason->clear();
    if (path.empty())
    {
        if (reason)
            *reason = _("No folder was given.");
        return -1;
    }
    // Returns 0 when the folder exists, -1 with a reason otherwise.
    if (wxDirExists(path))
        return 0;
    std::error_code error;
    // Success is judged by whether the folder exists afterwards, not by the error code, so a
    // folder another process created meanwhile still counts.
    std::filesystem::create_directories(std::filesystem::path(path.fn_str().data()), error);
    if (wxDirExists(path))
        return 0;
    if (reason)
        *reason =
            error ? wxString(error.message()) : wxString(_("A file of that name is in the way."));
    return -1;
}

int32_t StrToLong(const wxString& text)
{
    // wcstol saturates at the 64-bit limits, which the clamp below then maps to 32 bits.
    const long value = std::wcstol(text.wc_str(), nullptr, 10);
    // Text that does not begin with a number gives 0.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

FileReadResult ReadRegularFile(const wxString& path, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    const wxCharBuffer native = path.fn_str();
    if (!native.data() || native.data()[0] == '\0')
        return FileReadResult::Unreadable;
    // O_NONBLOCK keeps opening a FIFO from blocking before fstat turns it away.
    const int fd = ::open(native.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return FileReadResult::Unreadable;
    FileDescriptor file(fd);
    struct stat info = {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileReadResult::Unreadable;
    // The stated size is checked first; the running total is checked again while reading because
    // the file may grow.
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return FileReadResult::TooLarge;

    char buffer[65536];
    for (;;)
    {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            bytes.clear();
            return FileReadResult::Unreadable;
        }
        if (count == 0)
            return FileReadResult::Read;
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes)
        {
            bytes.clear();
            return FileReadResult::TooLarge;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

bool WriteFileAtomically(const wxString& path, const std::string& bytes)
{
    const wxCharBuffer converted = path.fn_str();
    if (!converted.data() || converted.data()[0] == '\0')
        return false;
    // The temporary file goes beside the link's target, so the rename replaces the target and
    // leaves the link in place.
    const std::string target = FollowLinks(converted.data());

    struct stat previous = {};
    const bool hadFile = ::stat(target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode);

    // The process id and counter make each temporary name distinct; O_EXCL refuses an existing
    // file, and up to 100 names are tried before giving up.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    FileDescriptor file(fd);
    bool ok = WriteAll(file.Get(), bytes);
    if (ok && hadFile)
        ok = ::fchmod(file.Get(), previous.st_mode & 07777) == 0;
    // Data is synced before the rename, so the target name never points at unwritten content. A
    // failed close also fails the write. On any failure the temporary file is removed and the
    // target is left as it was.
    ok = ok && ::fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolderOf(target);
    return true;
}

const char* SEExceptionText(unsigned int code)
{
    // One code gets its own message; every other code gets the general one.
    if (code == 0xC0000005u)
        return "Access violation exception, please check your output settings.";
    return "Unexpected exception, please check your output settings.";
}

void SETranslator(unsigned int code, void* /*info*/)
{
    // The message is thrown as a const char*, so only a handler for that type catches it.
    throw SEExceptionText(code);
}

void InstallSETranslator() {}
