#pragma once
// The one conversion between wide (UTF-32) text and UTF-8 for the programs and the plug-ins.
// Callers differ only in what becomes of what has no form on the other side, so each names its
// Utf8Rule; the rules more than one caller takes are kept here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Byte b (0x80..0xFF) of a file name that is not UTF-8 travels as the private-use code point
// kUtf8ByteEscapeBase + b, as wxWidgets' file-name conversion maps it
// (wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA). ASCII bytes are never escaped: an escaped '/' would
// smuggle a folder into a name.
inline constexpr uint32_t kUtf8ByteEscapeBase = 0x100000;

// What stands for a byte that is not part of a valid sequence, or for a code point that has no
// form in the UTF-8 chosen.
enum class Utf8Fault
{
    // The conversion fails.
    Refuse,
    // U+FFFD: one for each code point without a form, and one for each broken sequence (a lead
    // byte and the continuation bytes that follow it, or a stray continuation byte).
    Replace,
    // Each such byte becomes its escape code point, and each escape code point its byte again;
    // a code point without a form still fails the conversion.
    Escape,
};

struct Utf8Rule
{
    // The original, wider UTF-8 that wxWidgets reads names in: surrogate halves and code points
    // up to 0x7FFFFFFF, in sequences of up to six bytes (only overlong forms are not valid).
    // Otherwise standard UTF-8: up to U+10FFFF, no surrogate halves.
    bool widerForm = false;
    Utf8Fault fault = Utf8Fault::Refuse;
};

// File names: what wxWidgets reads from the system turns back into the very bytes it was read
// from, whatever they are; only a code point beyond 0x7FFFFFFF fails.
inline constexpr Utf8Rule kFileNameUtf8{true, Utf8Fault::Escape};

// File names the encoding SDK opens: escaped bytes turn back into bytes, the rest standard UTF-8.
inline constexpr Utf8Rule kSdkFileNameUtf8{false, Utf8Fault::Escape};

// Text that must be valid UTF-8 (the encoding SDK's texts, a media list's lines): a fault fails
// the conversion, so the caller learns the text cannot be used.
inline constexpr Utf8Rule kValidUtf8{false, Utf8Fault::Refuse};

// Text a user reads: always valid UTF-8 and always shown, so a fault becomes U+FFFD.
inline constexpr Utf8Rule kShownTextUtf8{false, Utf8Fault::Replace};

// The UTF-8 form of a wide text under the rule; nothing when the rule fails it. A null text is
// empty.
std::optional<std::string> Utf8FromWide(std::wstring_view text, Utf8Rule rule);
std::optional<std::string> Utf8FromWide(const wchar_t* text, Utf8Rule rule);

// The wide form of UTF-8 bytes under the rule; nothing when the rule fails them. A null text is
// empty.
std::optional<std::wstring> WideFromUtf8(std::string_view bytes, Utf8Rule rule);
std::optional<std::wstring> WideFromUtf8(const char* bytes, Utf8Rule rule);
