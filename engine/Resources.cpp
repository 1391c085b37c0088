#include "engine/Resources.h"

#include <memory>
#include <string>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/stream.h>

namespace
{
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
} // namespace

wxString& GetResPrefix()
{
    static wxString prefix;
    return prefix;
}

wxString MakeResPrefix(const wxString& archivePath)
{
    return wxFileSystem::FileNameToURL(wxFileName(archivePath)) + "#zip:";
}

wxString LoadCodecsText(const wxString& prefix)
{
    wxLogNull quiet;
    wxFileSystem fileSystem;
    const std::unique_ptr<wxFSFile> member(fileSystem.OpenFile(prefix + "codecs.txt"));
    if (!member || !member->GetStream())
        return wxString();

    // Read whole before converting, so no multibyte character is split between reads.
    wxInputStream& stream = *member->GetStream();
    std::string bytes;
    char buffer[4096];
    for (;;)
    {
        stream.Read(buffer, sizeof buffer);
        const size_t count = stream.LastRead();
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    return DecodeCodecsText(std::move(bytes));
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
