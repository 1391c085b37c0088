#include "engine/Resources.h"

#include <algorithm>
#include <memory>
#include <string>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/stream.h>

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

ResMemberStatus ReadResMember(const wxString& prefix, const wxString& name, std::size_t maxBytes,
                              std::string& bytes)
{
    bytes.clear();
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
