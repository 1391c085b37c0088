/*
 * Reads one path with stat, which follows symbolic links, and turns the result into display texts
 * in a FileFacts record. Name and folder come from the path alone, so a missing item still shows
 * where it was looked for. Type, size and times are filled only when stat succeeds.
 */
#include "mainwindow/shared/FileFacts.h"

#include <sys/stat.h>

#include <iterator>
#include <string>
#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
// Inserts a comma every three digits from the right: "2097152" becomes "2097,152" at position 4,
// then "2,097,152" at position 1.
wxString GroupThousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), 1, ',');
    return wxString::FromAscii(digits.c_str());
}

wxString FormatTime(time_t seconds)
{
    return wxDateTime(seconds).Format("%Y-%m-%d %H:%M:%S");
}

size_t CountEntries(const wxString& folder)
{
    // A folder that cannot be opened logs nothing and counts as 0 entries.
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return 0;
    size_t count = 0;
    wxString name;
    // Hidden entries are counted too.
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_DEFAULT | wxDIR_HIDDEN); found;
         found = dir.GetNext(&name))
        ++count;
    return count;
}

wxString TypeOf(const struct stat& info, const wxString& name)
{
    if (S_ISDIR(info.st_mode))
        return _("Folder");
    // Anything neither a folder nor a regular file, such as a device, socket or pipe, is a special
    // file.
    if (!S_ISREG(info.st_mode))
        return _("Special file");
    const wxString extension = wxFileName(name).GetExt();
    if (extension.empty())
        return _("File");
    return wxString::Format(_("%s file"), extension.Upper());
}
} // namespace

wxString FormatByteCount(uint64_t bytes)
{
    if (bytes < 1024)
        return wxString::Format(wxPLURAL("%llu byte", "%llu bytes", unsigned(bytes)),
                                static_cast<unsigned long long>(bytes));
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double scaled = double(bytes) / 1024;
    size_t unit = 0;
    // Divides by 1024 until below 1024 or out of units: 1536 gives 1.5 KB, and anything past the
    // exabyte range stays in EB.
    while (scaled >= 1024 && unit + 1 < std::size(kUnits))
    {
        scaled /= 1024;
        ++unit;
    }
    return wxString::Format(_("%.1f %s (%s bytes)"), scaled, kUnits[unit], GroupThousands(bytes));
}

FileFacts ReadFileFacts(const wxString& path)
{
    FileFacts facts;
    wxString trimmed = path;
    // Trailing slashes go, but never the last character: "/a/b//" becomes "/a/b", and "///"
    // becomes "/".
    while (trimmed.length() > 1 && trimmed.EndsWith("/"))
        trimmed.RemoveLast();
    if (trimmed == "/")
    {
        facts.name = trimmed;
    }
    else
    {
        const wxFileName name(trimmed);
        facts.name = name.GetFullName();
        facts.folder = name.GetPath();
        // A path right under the root can give an empty folder, which is shown as "/".
        if (facts.folder.empty() && trimmed.StartsWith("/"))
            facts.folder = "/";
    }

    struct stat info = {};
    const wxCharBuffer native = trimmed.fn_str();
    // A path that cannot be converted to the file system's encoding is treated as not found.
    if (!native.data() || ::stat(native.data(), &info) != 0)
    {
        facts.type = _("Not found");
        return facts;
    }
    facts.exists = true;
    facts.type = TypeOf(info, facts.name);
    if (S_ISDIR(info.st_mode))
    {
        const size_t entries = CountEntries(trimmed);
        facts.size =
            wxString::Format(wxPLURAL("%zu item", "%zu items", unsigned(entries)), entries);
    }
    else
        facts.size = FormatByteCount(uint64_t(info.st_size));
    facts.modified = FormatTime(info.st_mtime);
    facts.accessed = FormatTime(info.st_atime);
    facts.changed = FormatTime(info.st_ctime);
    return facts;
}
