#pragma once
// File names cross the filter contract as wide text, but a Linux file name is bytes and need
// not be UTF-8. Every byte of a name that is not part of a valid UTF-8 sequence travels as the
// private-use code point MM_NAME_BYTE_BASE + byte, as wxWidgets' file-name conversion maps it
// (wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA), so host and plug-ins turn a shown name back into
// the very bytes it was read from.

#include <cstdint>
#include <string>

constexpr uint32_t MM_NAME_BYTE_BASE = 0x100000;

// wxWidgets reads names as the original, wider UTF-8 did: surrogates and code points up to
// 0x7FFFFFFF in sequences of up to six bytes; only overlong forms are not valid. Both functions
// below follow it, so a name read by either turns back into its bytes.

// The bytes of a wide name: each code point in that UTF-8, each escaped byte restored. Empty
// when a code point is beyond 0x7FFFFFFF and so has no such form.
inline std::string MMNameToBytes(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text)
    {
        const uint32_t c = uint32_t(*text);
        // Only bytes 0x80..0xFF are ever escaped: an escaped ASCII byte would smuggle a '/'.
        if (c >= MM_NAME_BYTE_BASE + 0x80 && c <= MM_NAME_BYTE_BASE + 0xFF)
        {
            out += char(c - MM_NAME_BYTE_BASE);
            continue;
        }
        if (c < 0x80)
        {
            out += char(c);
            continue;
        }
        if (c > 0x7FFFFFFF)
            return std::string();
        int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
        static constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        out += char(kLead[extra] | (c >> (6 * extra)));
        while (extra-- > 0)
            out += char(0x80 | ((c >> (6 * extra)) & 0x3F));
    }
    return out;
}

// The wide form of a name's bytes: valid sequences decode, every other byte is escaped.
inline std::wstring MMBytesToName(const char* text)
{
    std::wstring out;
    if (!text)
        return out;
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        const unsigned char lead = *p;
        int extra = lead < 0x80   ? 0
                    : lead < 0xC0 ? -1
                    : lead < 0xE0 ? 1
                    : lead < 0xF0 ? 2
                    : lead < 0xF8 ? 3
                    : lead < 0xFC ? 4
                    : lead < 0xFE ? 5
                                  : -1;
        uint32_t c = extra > 0 ? lead & (0x3F >> extra) : lead;
        int taken = 0;
        while (taken < extra && (p[1 + taken] & 0xC0) == 0x80)
        {
            c = (c << 6) | (p[1 + taken] & 0x3F);
            ++taken;
        }
        if (extra < 0 || taken < extra || c < kLeast[extra])
        {
            out += wchar_t(MM_NAME_BYTE_BASE + lead);
            ++p;
            continue;
        }
        out += wchar_t(c);
        p += 1 + extra;
    }
    return out;
}
