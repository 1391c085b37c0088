#include "convertlist/MediaListFile.h"

#include "engine/AppUtils.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
enum class Encoding
{
    Utf8,
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
};

size_t UnitSize(Encoding encoding)
{
    switch (encoding)
    {
    case Encoding::Utf8:
        return 1;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        return 2;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be:
        return 4;
    }
    return 1;
}

// The encoding a byte-order mark names, and the mark's length; UTF-8 without one.
std::pair<Encoding, size_t> DetectEncoding(std::string_view head)
{
    auto starts = [&](std::initializer_list<unsigned char> mark)
    {
        if (head.size() < mark.size())
            return false;
        size_t i = 0;
        for (const unsigned char byte : mark)
        {
            if (static_cast<unsigned char>(head[i++]) != byte)
                return false;
        }
        return true;
    };
    // UTF-32's little-endian mark begins with UTF-16's, so it is tested first.
    if (starts({0xFF, 0xFE, 0x00, 0x00}))
        return {Encoding::Utf32Le, 4};
    if (starts({0x00, 0x00, 0xFE, 0xFF}))
        return {Encoding::Utf32Be, 4};
    if (starts({0xEF, 0xBB, 0xBF}))
        return {Encoding::Utf8, 3};
    if (starts({0xFF, 0xFE}))
        return {Encoding::Utf16Le, 2};
    if (starts({0xFE, 0xFF}))
        return {Encoding::Utf16Be, 2};
    return {Encoding::Utf8, 0};
}

bool IsScalarValue(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// A list line must be valid UTF-8 as a whole, or it is skipped.
bool DecodeUtf8(const std::vector<uint32_t>& units, std::wstring& text)
{
    const std::string bytes(units.begin(), units.end());
    std::optional<std::wstring> decoded = WideFromUtf8(std::string_view(bytes), kValidUtf8);
    if (!decoded)
        return false;
    text = std::move(*decoded);
    return true;
}

bool DecodeUtf16(const std::vector<uint32_t>& units, std::wstring& text)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            text.push_back(
                static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            return false;
        }
        else
        {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
    return true;
}

bool DecodeUtf32(const std::vector<uint32_t>& units, std::wstring& text)
{
    for (const uint32_t unit : units)
    {
        if (!IsScalarValue(unit))
            return false;
        text.push_back(static_cast<wchar_t>(unit));
    }
    return true;
}

// Splits the file into lines as its bytes arrive, keeping at most one line's units.
class LineReader
{
public:
    LineReader(Encoding encoding, MediaListContent& content)
        : m_encoding(encoding), m_unitSize(UnitSize(encoding)),
          // A character takes at most four UTF-8 bytes, two UTF-16 units or one UTF-32 unit.
          m_maxUnits(kMediaListMaxLineChars * (m_unitSize == 1   ? 4
                                               : m_unitSize == 2 ? 2
                                                                 : 1)),
          m_content(content)
    {
    }

    // False once the list has ended at an empty line.
    bool Feed(std::string_view bytes)
    {
        for (const char byte : bytes)
        {
            m_partial[m_partialSize++] = static_cast<unsigned char>(byte);
            if (m_partialSize < m_unitSize)
                continue;
            m_partialSize = 0;
            if (!OnUnit(AssembleUnit()))
                return false;
        }
        return true;
    }

    void Finish()
    {
        if (m_partialSize != 0)
        {
            // The file ends inside a code unit: the last line is not whole text.
            m_invalid = true;
            m_partialSize = 0;
        }
        if (!m_units.empty() || m_tooLong || m_invalid)
            EndLine();
    }

private:
    uint32_t AssembleUnit() const
    {
        switch (m_encoding)
        {
        case Encoding::Utf8:
            return m_partial[0];
        case Encoding::Utf16Le:
            return m_partial[0] | (uint32_t(m_partial[1]) << 8);
        case Encoding::Utf16Be:
            return (uint32_t(m_partial[0]) << 8) | m_partial[1];
        case Encoding::Utf32Le:
            return m_partial[0] | (uint32_t(m_partial[1]) << 8) | (uint32_t(m_partial[2]) << 16) |
                   (uint32_t(m_partial[3]) << 24);
        case Encoding::Utf32Be:
            return (uint32_t(m_partial[0]) << 24) | (uint32_t(m_partial[1]) << 16) |
                   (uint32_t(m_partial[2]) << 8) | m_partial[3];
        }
        return 0;
    }

    bool OnUnit(uint32_t unit)
    {
        const bool afterCr = m_afterCr;
        m_afterCr = false;
        if (unit == '\n' && afterCr)
            return true; // the LF of a CR LF
        if (unit == '\r' || unit == '\n')
        {
            m_afterCr = unit == '\r';
            return EndLine();
        }
        if (unit == 0)
            m_invalid = true;
        if (m_units.size() < m_maxUnits)
            m_units.push_back(unit);
        else
            m_tooLong = true;
        return true;
    }

    // False when the line was empty, which ends the list.
    bool EndLine()
    {
        if (m_units.empty() && !m_tooLong && !m_invalid)
            return false;
        std::wstring text;
        bool ok = !m_tooLong && !m_invalid;
        if (ok)
        {
            switch (m_encoding)
            {
            case Encoding::Utf8:
                ok = DecodeUtf8(m_units, text);
                break;
            case Encoding::Utf16Le:
            case Encoding::Utf16Be:
                ok = DecodeUtf16(m_units, text);
                break;
            case Encoding::Utf32Le:
            case Encoding::Utf32Be:
                ok = DecodeUtf32(m_units, text);
                break;
            }
        }
        if (ok && text.size() <= kMediaListMaxLineChars)
            m_content.lines.emplace_back(text);
        else
            ++m_content.skippedLines;
        m_units.clear();
        m_tooLong = false;
        m_invalid = false;
        return true;
    }

    const Encoding m_encoding;
    const size_t m_unitSize;
    const size_t m_maxUnits;
    MediaListContent& m_content;
    std::array<unsigned char, 4> m_partial{};
    size_t m_partialSize = 0;
    std::vector<uint32_t> m_units;
    bool m_afterCr = false;
    bool m_tooLong = false;
    bool m_invalid = false;
};
} // namespace

MediaListContent ParseMediaList(std::string_view bytes)
{
    MediaListContent content;
    const auto [encoding, markLength] = DetectEncoding(bytes);
    LineReader reader(encoding, content);
    if (reader.Feed(bytes.substr(markLength)))
        reader.Finish();
    return content;
}

bool ReadMediaList(const wxString& path, MediaListContent& content)
{
    content = MediaListContent();
    std::string bytes;
    if (ReadRegularFile(path, kMediaListMaxBytes, bytes) != FileReadResult::Read)
        return false;
    content = ParseMediaList(bytes);
    return true;
}

namespace
{
// An empty line would end the list for a reader, and a line break inside a name would read
// back as two other names.
bool IsListable(const wxString& path)
{
    return !path.empty() && path.find_first_of("\r\n") == wxString::npos;
}
} // namespace

size_t UnlistablePaths(const std::vector<wxString>& paths)
{
    return static_cast<size_t>(std::count_if(
        paths.begin(), paths.end(), [](const wxString& path) { return !IsListable(path); }));
}

std::string FormatMediaList(const std::vector<wxString>& paths)
{
    std::string bytes;
    for (const wxString& path : paths)
    {
        if (!IsListable(path))
            continue;
        // A first name that begins with U+FEFF would be read as a byte-order mark and lose
        // it; behind a real mark it stays.
        if (bytes.empty() && path[0] == wxUniChar(0xFEFF))
            bytes = "\xEF\xBB\xBF";
        bytes += path.utf8_string();
        bytes += "\r\n";
    }
    return bytes;
}

bool WriteMediaList(const wxString& path, const std::vector<wxString>& paths)
{
    return WriteFileAtomically(path, FormatMediaList(paths));
}

wxString ListFilePathFor(const wxString& chosen)
{
    const size_t slash = chosen.find_last_of('/');
    const wxString name = slash == wxString::npos ? chosen : chosen.Mid(slash + 1);
    // A dot that only starts the name (a hidden file's) is no extension.
    if (name.empty() || name.find('.', 1) != wxString::npos)
        return chosen;
    return chosen + ".mlt";
}
