/*
 * Turns wide texts into new NUL-terminated UTF-8 buffers; ToAnsi and ToAnsiFileName share Copy and
 * differ only in the Utf8Rule they pass.
 */
#include "realmedia_plugin/AnsiText.h"

#include "platform/text/Utf8.h"

#include <cstring>
#include <new>

namespace
{
HRESULT Copy(const wchar_t* text, Utf8Rule rule, std::unique_ptr<char[]>* ansi)
{
    if (!text || !ansi)
        return E_INVALIDARG;
    std::optional<std::string> bytes;
    try
    {
        bytes = Utf8FromWide(text, rule);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // An empty result, not an exception, means that a character has no form under the rule.
    if (!bytes)
        return ENC_E_NO_UNICODE_TRANSLATION;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bytes->size() + 1]);
    if (!buffer)
        return E_OUTOFMEMORY;
    // size()+1 copies the terminator too; *ansi is replaced only on success.
    std::memcpy(buffer.get(), bytes->c_str(), bytes->size() + 1);
    *ansi = std::move(buffer);
    return S_OK;
}
} // namespace

HRESULT ToAnsi(const wchar_t* text, std::unique_ptr<char[]>* ansi)
{
    return Copy(text, kValidUtf8, ansi);
}

HRESULT ToAnsiFileName(const wchar_t* path, std::unique_ptr<char[]>* ansi)
{
    return Copy(path, kSdkFileNameUtf8, ansi);
}
