#include "realmedia_plugin/AnsiText.h"

#include "engine/interfaces/MMFileNames.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace
{
// Bytes of the UTF-8 form of one code point, 0 when it has none.
size_t Utf8Length(uint32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    if (cp < 0x10000)
        return 3;
    if (cp <= 0x10FFFF)
        return 4;
    return 0;
}
} // namespace

HRESULT ToAnsi(const wchar_t* text, std::unique_ptr<char[]>* ansi)
{
    if (!text || !ansi)
        return E_INVALIDARG;

    size_t bytes = 0;
    for (const wchar_t* p = text; *p; ++p)
    {
        const size_t length = Utf8Length(static_cast<uint32_t>(*p));
        if (length == 0)
            return ENC_E_NO_UNICODE_TRANSLATION;
        bytes += length;
    }

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bytes + 1]);
    if (!buffer)
        return E_OUTOFMEMORY;

    char* out = buffer.get();
    for (const wchar_t* p = text; *p; ++p)
    {
        const uint32_t cp = static_cast<uint32_t>(*p);
        switch (Utf8Length(cp))
        {
        case 1:
            *out++ = static_cast<char>(cp);
            break;
        case 2:
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
            break;
        case 3:
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
            break;
        default:
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
            break;
        }
    }
    *out = '\0';
    *ansi = std::move(buffer);
    return S_OK;
}

HRESULT ToAnsiFileName(const wchar_t* path, std::unique_ptr<char[]>* ansi)
{
    if (!path || !ansi)
        return E_INVALIDARG;
    // What has no UTF-8 form stays refused: the SDK takes UTF-8 texts.
    for (const wchar_t* p = path; *p; ++p)
    {
        if (Utf8Length(static_cast<uint32_t>(*p)) == 0)
            return ENC_E_NO_UNICODE_TRANSLATION;
    }
    const std::string bytes = MMNameToBytes(path);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bytes.size() + 1]);
    if (!buffer)
        return E_OUTOFMEMORY;
    std::memcpy(buffer.get(), bytes.c_str(), bytes.size() + 1);
    *ansi = std::move(buffer);
    return S_OK;
}
