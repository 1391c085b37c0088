/*
 * Converts between wide text and UTF-8 one code point at a time, with the Utf8Rule deciding which
 * code points have a form and what becomes of a fault. Encoding tests each wide unit against the
 * escape range, then against the form, and otherwise writes U+FFFD or fails. Decoding reads a lead
 * byte and its continuation bytes, and keeps the result only when the sequence is complete, not
 * overlong and has a form.
 */
#include "platform/text/Utf8.h"

namespace
{
constexpr uint32_t kReplacement = 0xFFFD;

bool IsSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

bool HasForm(uint32_t c, bool widerForm)
{
    return widerForm ? c <= 0x7FFFFFFF : c <= 0x10FFFF && !IsSurrogate(c);
}

bool IsEscapedByte(uint32_t c)
{
    return c >= kUtf8ByteEscapeBase + 0x80 && c <= kUtf8ByteEscapeBase + 0xFF;
}

// Writes a code point that has a form: standard code points take the lengths of standard
// UTF-8, the wider ones five or six bytes.
void Append(std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += char(c);
        return;
    }
    // Each continuation byte carries six bits, so the width decides the count. For U+00E9, extra
    // is 1: the lead is 0xC0 | (0xE9 >> 6) = 0xC3, and the loop adds 0x80 | (0xE9 & 0x3F) = 0xA9.
    int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
    static constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    out += char(kLead[extra] | (c >> (6 * extra)));
    while (extra-- > 0)
        out += char(0x80 | ((c >> (6 * extra)) & 0x3F));
}

// Continuation bytes a lead byte announces; -1 for a byte that cannot begin a sequence.
int ExtraBytes(unsigned char lead, bool widerForm)
{
    if (lead < 0x80)
        return 0;
    if (lead < 0xC0)
        return -1;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (!widerForm)
        return -1;
    if (lead < 0xFC)
        return 4;
    return lead < 0xFE ? 5 : -1;
}
} // namespace

std::optional<std::string> Utf8FromWide(std::wstring_view text, Utf8Rule rule)
{
    std::string out;
    for (const wchar_t unit : text)
    {
        const uint32_t c = uint32_t(unit);
        // Escape code points are tested first because they have a form under both rules. Without
        // this test they would be written as four-byte sequences instead of their one original
        // byte.
        if (rule.fault == Utf8Fault::Escape && IsEscapedByte(c))
            out += char(c - kUtf8ByteEscapeBase);
        else if (HasForm(c, rule.widerForm))
            Append(out, c);
        else if (rule.fault == Utf8Fault::Replace)
            Append(out, kReplacement);
        else
            return std::nullopt;
    }
    return out;
}

std::optional<std::string> Utf8FromWide(const wchar_t* text, Utf8Rule rule)
{
    return Utf8FromWide(text ? std::wstring_view(text) : std::wstring_view(), rule);
}

std::optional<std::wstring> WideFromUtf8(std::string_view bytes, Utf8Rule rule)
{
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    std::wstring out;
    size_t at = 0;
    while (at < bytes.size())
    {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const int extra = ExtraBytes(lead, rule.widerForm);
        // The lead keeps only its payload bits. With one extra byte the mask is 0x3F >> 1 = 0x1F,
        // so 0xC3 gives 0x03. ASCII and invalid leads stay whole.
        uint32_t c = extra > 0 ? lead & (0x3F >> extra) : lead;
        int taken = 0;
        // Gathering stops at the end of the input or at a byte that is not a continuation byte;
        // that byte is not consumed here.
        while (taken < extra && at + 1 + taken < bytes.size() &&
               (static_cast<unsigned char>(bytes[at + 1 + taken]) & 0xC0) == 0x80)
        {
            c = (c << 6) | (static_cast<unsigned char>(bytes[at + 1 + taken]) & 0x3F);
            ++taken;
        }
        // kLeast rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80, so it is a
        // fault and not a second way to write NUL.
        if (extra >= 0 && taken == extra && c >= kLeast[extra] && HasForm(c, rule.widerForm))
        {
            out += wchar_t(c);
            at += 1 + extra;
            continue;
        }
        switch (rule.fault)
        {
        case Utf8Fault::Refuse:
            return std::nullopt;
        case Utf8Fault::Replace:
            out += wchar_t(kReplacement);
            // A lead and the continuation bytes it gathered give one U+FFFD. A stray continuation
            // byte (ExtraBytes -1) covers only itself.
            at += 1 + taken;
            break;
        case Utf8Fault::Escape:
            // Byte by byte, so the name's bytes come back exactly.
            out += wchar_t(kUtf8ByteEscapeBase + lead);
            // Only the lead is consumed, so each gathered continuation byte is escaped on its own
            // on a later pass.
            ++at;
            break;
        }
    }
    return out;
}

std::optional<std::wstring> WideFromUtf8(const char* bytes, Utf8Rule rule)
{
    return WideFromUtf8(bytes ? std::string_view(bytes) : std::string_view(), rule);
}
