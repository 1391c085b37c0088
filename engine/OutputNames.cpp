#include "engine/OutputNames.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <vector>
#include <wx/filename.h>

namespace
{
const wchar_t* const kInFile = L"${INFILE}";

// Width and precision beyond this cannot be part of a usable file name.
constexpr size_t kMaxDigits = 999;

bool ReadNumber(const wxString& pattern, size_t& j, std::wstring& conversion)
{
    size_t value = 0;
    while (j < pattern.length() && pattern[j] >= '0' && pattern[j] <= '9')
    {
        value = value * 10 + static_cast<size_t>(pattern[j].GetValue() - '0');
        if (value > kMaxDigits)
            return false;
        conversion += static_cast<wchar_t>(pattern[j++].GetValue());
    }
    return true;
}

// The conversion starting at pattern[i] (a '%' that is not "%%"); i is left on its last
// character. False for anything but one integer conversion within the limits.
bool ReadConversion(const wxString& pattern, size_t& i, std::wstring& conversion)
{
    conversion = L"%";
    size_t j = i + 1;
    while (j < pattern.length() && wxString("-+ 0").Find(pattern[j]) != wxNOT_FOUND)
        conversion += static_cast<wchar_t>(pattern[j++].GetValue());
    if (!ReadNumber(pattern, j, conversion))
        return false;
    if (j < pattern.length() && pattern[j] == '.')
    {
        conversion += L'.';
        ++j;
        if (!ReadNumber(pattern, j, conversion))
            return false;
    }
    if (j >= pattern.length() || wxString("diu").Find(pattern[j]) == wxNOT_FOUND)
        return false;
    conversion += static_cast<wchar_t>(pattern[j].GetValue());
    i = j;
    return true;
}

// Splits a G_Filename at its one integer conversion, with "%%" read as "%"; only that
// conversion ever goes through the formatter, so nothing else in the name can act as one.
bool SplitPattern(const wxString& pattern, wxString& before, wxString& after,
                  std::wstring& conversion)
{
    before.clear();
    after.clear();
    conversion.clear();
    wxString* literal = &before;
    for (size_t i = 0; i < pattern.length(); ++i)
    {
        const wxUniChar c = pattern[i];
        if (c != '%')
        {
            *literal += c;
            continue;
        }
        if (i + 1 < pattern.length() && pattern[i + 1] == '%')
        {
            *literal += '%';
            ++i;
            continue;
        }
        if (!conversion.empty() || !ReadConversion(pattern, i, conversion))
            return false;
        literal = &after;
    }
    return true;
}

wxString FormatNumber(const std::wstring& conversion, int number)
{
    if (conversion.empty())
        return wxString();
    wchar_t buffer[2 * kMaxDigits + 64];
    const int written = conversion.back() == L'u'
                            ? std::swprintf(buffer, std::size(buffer), conversion.c_str(),
                                            static_cast<unsigned>(number))
                            : std::swprintf(buffer, std::size(buffer), conversion.c_str(), number);
    return written < 0 ? wxString() : wxString(buffer);
}

// Reads the integer printf wrote with flags, width and precision: spaces, one sign, digits.
bool ReadFormattedNumber(const wxString& text, int64_t& value)
{
    size_t i = 0;
    while (i < text.length() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t digits = 0;
    value = 0;
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        // An int never needs more; leading zeros come from a precision or the '0' flag.
        if (value > INT64_MAX / 100)
            return false;
        value = value * 10 + (text[i].GetValue() - '0');
        ++digits;
    }
    while (i < text.length() && text[i] == ' ')
        ++i;
    if (negative)
        value = -value;
    return digits > 0 && i == text.length();
}
} // namespace

bool IsPlainFileName(const wxString& name)
{
    return !name.empty() && name != "." && name != ".." && !name.Contains("/");
}

wxString OutputThumbnailPath(const wxString& path)
{
    const size_t nameStart = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t first = nameStart == wxString::npos ? 0 : nameStart + 1;
    if (dot == wxString::npos || dot <= first)
        return path + ".THM";
    return path.substr(0, dot + 1) + "THM";
}

OutputNameError COutputNameRule::Set(const wxString& folder, const wxString& pattern,
                                     const wxString& ext, const wxString& sourcePath)
{
    m_kind = Kind::None;
    m_folder.clear();
    m_prefix.clear();
    m_suffix.clear();
    m_conversion.clear();
    if (folder.empty())
        return OutputNameError::NoFolder;

    const wxString base = wxFileName(sourcePath).GetName();
    Kind kind = Kind::Plain;
    if (!pattern.empty())
    {
        if (!SplitPattern(pattern, m_prefix, m_suffix, m_conversion))
            return OutputNameError::InvalidPattern;
        if (m_prefix.Contains("/") || m_suffix.Contains("/"))
            return OutputNameError::OutsideFolder;
        // One pass: a base name that itself holds "${INFILE}" stays as it is.
        m_prefix.Replace(kInFile, base);
        m_suffix.Replace(kInFile, base);
        kind = Kind::Numbered;
    }
    else if (ext.Contains(kInFile))
    {
        if (ext.Contains("/"))
            return OutputNameError::OutsideFolder;
        m_prefix = ext;
        m_prefix.Replace(kInFile, base);
        kind = Kind::InFile;
    }
    else
    {
        if (ext.Contains("/"))
            return OutputNameError::OutsideFolder;
        m_prefix = base;
        m_suffix = ext;
    }
    m_folder = folder;
    m_kind = kind;
    return OutputNameError::None;
}

wxString COutputNameRule::PathOf(const wxString& name) const
{
    return m_folder + "/" + name;
}

wxString COutputNameRule::NameOf(int number) const
{
    switch (m_kind)
    {
    case Kind::Numbered:
        return m_prefix + FormatNumber(m_conversion, number) + m_suffix;
    case Kind::InFile:
        return m_prefix;
    case Kind::Plain:
        return number == 0 ? m_prefix + m_suffix
                           : wxString::Format("%s[%d]%s", m_prefix, number, m_suffix);
    case Kind::None:
        break;
    }
    return wxString();
}

OutputNameChoice
COutputNameRule::Choose(bool overwrite, int& counter, int maxTries,
                        const std::function<bool(const wxString& path)>& exists) const
{
    OutputNameChoice choice;
    if (m_kind == Kind::None)
    {
        choice.error = OutputNameError::NoFolder;
        return choice;
    }
    for (int tries = 0; tries < maxTries; ++tries)
    {
        int number = tries;
        if (m_kind == Kind::Numbered)
        {
            if (counter == INT_MAX)
                break;
            number = ++counter;
        }
        const wxString name = NameOf(number);
        if (!IsPlainFileName(name))
        {
            choice.error = OutputNameError::OutsideFolder;
            choice.name = name;
            return choice;
        }
        const wxString path = PathOf(name);
        if (overwrite || m_kind == Kind::InFile || !exists(path))
        {
            choice.found = true;
            choice.name = name;
            choice.path = path;
            return choice;
        }
        // Without a number every further try would give the same name.
        if (m_kind == Kind::Numbered && m_conversion.empty())
            break;
    }
    return choice;
}

bool COutputNameRule::FormatsAsNumber(const wxString& middle) const
{
    // Precision 0 prints nothing (or only the width's spaces) for the number 0.
    if (FormatNumber(m_conversion, 0) == middle)
        return true;
    int64_t value = 0;
    if (!ReadFormattedNumber(middle, value))
        return false;
    const bool isUnsigned = m_conversion.back() == L'u';
    if (isUnsigned ? (value < 0 || value > UINT32_MAX) : (value < INT_MIN || value > INT_MAX))
        return false;
    const int number =
        isUnsigned ? static_cast<int>(static_cast<uint32_t>(value)) : static_cast<int>(value);
    return FormatNumber(m_conversion, number) == middle;
}

bool COutputNameRule::IsOutputName(const wxString& fileName) const
{
    if (m_kind == Kind::None || !IsPlainFileName(fileName) ||
        fileName.length() < m_prefix.length() + m_suffix.length() ||
        !fileName.StartsWith(m_prefix) || !fileName.EndsWith(m_suffix))
        return false;
    const wxString middle = fileName.substr(
        m_prefix.length(), fileName.length() - m_prefix.length() - m_suffix.length());
    switch (m_kind)
    {
    case Kind::Numbered:
        return m_conversion.empty() ? middle.empty() : FormatsAsNumber(middle);
    case Kind::InFile:
        return middle.empty();
    case Kind::Plain:
    {
        if (middle.empty())
            return true;
        // "[n]" with n from 1, as the search writes it.
        if (middle.length() < 3 || middle[0] != '[' || middle.Last() != ']' || middle[1] == '0')
            return false;
        for (size_t i = 1; i + 1 < middle.length(); ++i)
        {
            if (middle[i] < '0' || middle[i] > '9')
                return false;
        }
        return true;
    }
    case Kind::None:
        break;
    }
    return false;
}

bool COutputNameRule::IsThumbnailName(const wxString& fileName) const
{
    if (m_kind == Kind::None || !fileName.EndsWith(".THM"))
        return false;
    // The output's name is this one with some extension, or none, in place of "THM". The
    // varying part never holds a dot, so that extension is the last of the fixed text after it
    // or, when that has none, runs from the last dot of the fixed text before it.
    const wxString stem = fileName.substr(0, fileName.length() - 4);
    if (stem.empty())
        return false;
    std::vector<wxString> outputs = {stem};
    const size_t dot = m_suffix.find_last_of('.');
    if (dot != wxString::npos)
        outputs.push_back(stem + m_suffix.substr(dot));
    else if (m_prefix.StartsWith(stem + ".") && !m_prefix.substr(stem.length() + 1).Contains("."))
        outputs.push_back(NameOf(m_kind == Kind::Numbered ? 1 : 0));
    for (const wxString& output : outputs)
    {
        if (IsOutputName(output) && OutputThumbnailPath(output) == fileName)
            return true;
    }
    return false;
}
