#include "engine/Resources.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/stream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

wxString DecodeCodecsText(std::string bytes)
{
    // Editors on other systems may leave a byte order mark; it is not part of the first name.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // A file that is not UTF-8 still gives its ASCII entries rather than no menu at all.
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

wxString& GetResPrefix()
{
    static wxString prefix;
    return prefix;
}

wxString MakeResPrefix(const wxString& archivePath)
{
    return wxFileSystem::FileNameToURL(wxFileName(archivePath)) + "#zip:";
}

namespace
{
// The members of the archive, read once. A window asks for some hundred pictures while it is
// built, and going through the virtual file system opens and searches the archive anew for
// each, which costs more than reading all of them. Only what the file system would give the
// same way is answered here: members of a plain file URL read whole and without error, under a
// name that needs no normalising. Everything else, and any archive that does not read cleanly,
// goes the file system's way. An archive changed on disk is read again.
class ArchiveCache
{
public:
    std::optional<ResMemberStatus> Read(const wxString& prefix, const wxString& name,
                                        std::size_t maxBytes, std::string& bytes)
    {
        static const wxString kZip = "#zip:";
        if (!prefix.EndsWith(kZip) || !IsPlainName(name))
            return std::nullopt;
        const wxString url = prefix.Left(prefix.length() - kZip.length());
        if (!url.StartsWith("file:"))
            return std::nullopt;
        const wxCharBuffer path = wxFileSystem::URLToFileName(url).GetFullPath().fn_str();
        if (path.data() == nullptr)
            return std::nullopt;

        std::error_code error;
        const std::filesystem::path file(path.data());
        const auto size = std::filesystem::file_size(file, error);
        if (error)
            return std::nullopt;
        const auto time = std::filesystem::last_write_time(file, error);
        if (error)
            return std::nullopt;

        std::lock_guard lock(m_lock);
        if (file != m_file || size != m_size || time != m_time)
        {
            m_file = file;
            m_size = size;
            m_time = time;
            m_clean = Load();
        }
        if (!m_clean)
            return std::nullopt;
        const auto member = m_members.find(name.utf8_string());
        if (member == m_members.end())
            return ResMemberStatus::Missing;
        if (!member->second)
            return std::nullopt;
        if (member->second->size() > maxBytes)
            return ResMemberStatus::TooLarge;
        bytes = *member->second;
        return ResMemberStatus::Read;
    }

private:
    // The largest member any reader accepts; and all members together, far above a real archive.
    static constexpr std::size_t kMemberLimit = std::max(kMaxPictureBytes, kMaxCodecsTextBytes);
    static constexpr std::size_t kTotalLimit = std::size_t{64} << 20;

    static bool IsPlainName(const wxString& name)
    {
        return !name.empty() && !name.StartsWith("/") && !name.Contains("./") &&
               !name.Contains("\\") && !name.Contains("#") && !name.Contains(":");
    }

    // Reads every member; false when the archive does not read cleanly. A member left empty
    // (no value) is one the file system must give: a folder, a name found twice, or one too
    // large to keep.
    bool Load()
    {
        m_members.clear();
        wxLogNull quiet;
        wxFFileInputStream file(wxString(m_file.c_str(), *wxConvFileName));
        if (!file.IsOk())
            return false;
        wxZipInputStream zip(file);
        std::size_t total = 0;
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
             entry.reset(zip.GetNextEntry()))
        {
            const std::string key = entry->GetInternalName().utf8_string();
            const auto [slot, added] = m_members.try_emplace(key);
            if (!added || entry->IsDir())
            {
                slot->second.reset();
                continue;
            }
            std::string bytes;
            char buffer[16384];
            bool tooLarge = false;
            for (;;)
            {
                zip.Read(buffer, sizeof buffer);
                if (zip.LastRead() == 0)
                    break;
                bytes.append(buffer, zip.LastRead());
                if (bytes.size() > kMemberLimit || total + bytes.size() > kTotalLimit)
                {
                    tooLarge = true;
                    break;
                }
            }
            if (zip.GetLastError() == wxSTREAM_READ_ERROR)
                return false;
            if (!tooLarge)
            {
                total += bytes.size();
                slot->second = std::move(bytes);
            }
        }
        return zip.GetLastError() == wxSTREAM_EOF || zip.GetLastError() == wxSTREAM_NO_ERROR;
    }

    std::mutex m_lock;
    std::filesystem::path m_file;
    std::uintmax_t m_size = 0;
    std::filesystem::file_time_type m_time;
    bool m_clean = false;
    std::unordered_map<std::string, std::optional<std::string>> m_members;
};

ArchiveCache& TheArchiveCache()
{
    static ArchiveCache cache;
    return cache;
}
} // namespace

ResMemberStatus ReadResMember(const wxString& prefix, const wxString& name, std::size_t maxBytes,
                              std::string& bytes)
{
    bytes.clear();
    if (const auto status = TheArchiveCache().Read(prefix, name, maxBytes, bytes))
        return *status;
    wxLogNull quiet;
    wxFileSystem fileSystem;
    const std::unique_ptr<wxFSFile> member(fileSystem.OpenFile(prefix + name));
    if (!member || !member->GetStream())
        return ResMemberStatus::Missing;

    // One byte past the bound is asked for, so a member of exactly maxBytes is still read.
    wxInputStream& stream = *member->GetStream();
    char buffer[16384];
    for (;;)
    {
        const std::size_t room = maxBytes - bytes.size() + 1;
        stream.Read(buffer, std::min(sizeof buffer, room));
        const std::size_t count = stream.LastRead();
        if (count == 0)
            break;
        if (count >= room)
        {
            bytes.clear();
            return ResMemberStatus::TooLarge;
        }
        bytes.append(buffer, count);
    }
    if (stream.GetLastError() == wxSTREAM_READ_ERROR)
    {
        bytes.clear();
        return ResMemberStatus::Missing;
    }
    return ResMemberStatus::Read;
}

wxString LoadCodecsText(const wxString& prefix)
{
    // Read whole before converting, so no multibyte character is split between reads.
    std::string bytes;
    if (ReadResMember(prefix, "codecs.txt", kMaxCodecsTextBytes, bytes) != ResMemberStatus::Read)
        return wxString();
    return DecodeCodecsText(std::move(bytes));
}

bool IsPngWithinLimits(std::string_view bytes)
{
    // The signature, then the IHDR chunk: length 13, type, width and height big-endian.
    static constexpr std::string_view signature("\x89PNG\r\n\x1A\n", 8);
    static constexpr std::string_view header("\0\0\0\x0DIHDR", 8);
    if (bytes.size() < 24 || bytes.substr(0, 8) != signature || bytes.substr(8, 8) != header)
        return false;
    auto bigEndian = [&](std::size_t at)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const std::uint32_t width = bigEndian(16);
    const std::uint32_t height = bigEndian(20);
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           std::uint64_t{width} * height <= kMaxPicturePixels;
}

bool IsWholePng(std::string_view bytes)
{
    static constexpr std::string_view signature("\x89PNG\r\n\x1A\n", 8);
    if (bytes.substr(0, 8) != signature)
        return false;
    // Each chunk: its length, its four-letter type, the data and a checksum.
    std::size_t at = 8;
    while (bytes.size() - at >= 12)
    {
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
        const std::string_view type = bytes.substr(at + 4, 4);
        const bool letters =
            std::all_of(type.begin(), type.end(),
                        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
        if (!letters || length > 0x7FFFFFFFu || length > bytes.size() - at - 12)
            return false;
        if (type == "IEND")
            return true;
        at += 12 + length;
    }
    return false;
}

std::vector<CodecMenuItem> SplitCodecsText(const wxString& text)
{
    std::vector<CodecMenuItem> items;
    size_t start = 0;
    while (start <= text.length())
    {
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        const wxString line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;

        CodecMenuItem item;
        const size_t equals = line.find('=');
        if (equals == wxString::npos)
        {
            item.separator = true;
        }
        else
        {
            item.name = line.substr(0, equals);
            item.address = line.substr(equals + 1);
        }
        items.push_back(std::move(item));
    }
    return items;
}
