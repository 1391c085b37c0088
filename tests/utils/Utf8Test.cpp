// The one conversion between wide text and UTF-8, rule by rule: each case names the rule and
// the caller that takes it, so a caller's behaviour is stated as data.
#include "platform/text/Utf8.h"
#include "tests/support/ByteFileNames.h"

#include <gtest/gtest.h>

namespace
{
// A wide text from code points, for the ones a literal cannot hold (surrogates, beyond U+10FFFF).
std::wstring Wide(std::initializer_list<uint32_t> points)
{
    std::wstring text;
    for (const uint32_t c : points)
        text += wchar_t(c);
    return text;
}

constexpr uint32_t Escaped(unsigned char byte)
{
    return kUtf8ByteEscapeBase + byte;
}

struct EncodeCase
{
    const char* name;
    Utf8Rule rule;
    std::wstring wide;
    std::optional<std::string> bytes; // nothing: the rule fails the text
};

struct DecodeCase
{
    const char* name;
    Utf8Rule rule;
    std::string bytes;
    std::optional<std::wstring> wide;
};

std::string RuleText(Utf8Rule rule)
{
    return std::string(rule.widerForm ? "wider " : "standard ") +
           (rule.fault == Utf8Fault::Refuse    ? "refuse"
            : rule.fault == Utf8Fault::Replace ? "replace"
                                               : "escape");
}
} // namespace

TEST(Utf8, EncodesUnderEachRule)
{
    const EncodeCase cases[] = {
        // Valid UTF-8 or nothing: the encoding SDK's texts.
        {"empty", kValidUtf8, L"", ""},
        {"ascii", kValidUtf8, L"plain.rm", "plain.rm"},
        {"two bytes", kValidUtf8, L"D\u00EDa",
         "D\xC3\xAD"
         "a"},
        {"three bytes", kValidUtf8, L"\u20AC", "\xE2\x82\xAC"},
        {"four bytes", kValidUtf8, Wide({0x1F600}), "\xF0\x9F\x98\x80"},
        {"low surrogate refused", kValidUtf8, Wide({'a', 0xD800}), std::nullopt},
        {"high surrogate refused", kValidUtf8, Wide({'a', 0xDFFF}), std::nullopt},
        {"beyond U+10FFFF refused", kValidUtf8, Wide({'a', 0x110000}), std::nullopt},
        {"negative unit refused", kValidUtf8, Wide({'a', 0xFFFFFFFF}), std::nullopt},
        {"escape stays a code point", kValidUtf8, Wide({'b', Escaped(0xFF)}), "b\xF4\x80\x83\xBF"},

        // The SDK's file names: escapes become their bytes, the rest stays refused.
        {"sdk name bytes back", kSdkFileNameUtf8,
         Wide({'b', Escaped(0xFF), Escaped(0xFE), '.', 'r', 'm'}), "b\xFF\xFE.rm"},
        {"sdk name UTF-8", kSdkFileNameUtf8, L"D\u00EDa.rm",
         "D\xC3\xAD"
         "a.rm"},
        {"sdk name surrogate refused", kSdkFileNameUtf8, Wide({'a', 0xD800}), std::nullopt},
        {"sdk name beyond refused", kSdkFileNameUtf8, Wide({'a', 0x110000}), std::nullopt},

        // Shown text (the failed file's box): never fails, U+FFFD stands in.
        {"shown", kShownTextUtf8, L"Can't open the decoder \u00e9",
         "Can't open the decoder \xc3\xa9"},
        {"shown surrogate", kShownTextUtf8, Wide({'a', 0xD800, 'b'}),
         "a\xEF\xBF\xBD"
         "b"},
        {"shown beyond U+10FFFF", kShownTextUtf8, Wide({0x110000}), "\xEF\xBF\xBD"},
        {"shown negative unit", kShownTextUtf8, Wide({0xFFFFFFFF}), "\xEF\xBF\xBD"},
        {"shown escape stays a code point", kShownTextUtf8, Wide({Escaped(0xFF)}),
         "\xF4\x80\x83\xBF"},

        // File names for the system and FFmpeg: wxWidgets' wider form, escapes as bytes.
        {"name bytes back", kFileNameUtf8, Wide({'b', Escaped(0x80), Escaped(0xFF)}), "b\x80\xFF"},
        {"name escaped ASCII is no escape", kFileNameUtf8, Wide({Escaped('A')}),
         "\xF4\x80\x81\x81"},
        {"name surrogate", kFileNameUtf8, Wide({0xD800}), "\xED\xA0\x80"},
        {"name beyond U+10FFFF", kFileNameUtf8, Wide({0x110000}), "\xF4\x90\x80\x80"},
        {"name five bytes", kFileNameUtf8, Wide({0x200000}), "\xF8\x88\x80\x80\x80"},
        {"name widest", kFileNameUtf8, Wide({0x7FFFFFFF}), "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {"name beyond the wider form", kFileNameUtf8, Wide({'a', 0x80000000}), std::nullopt},
    };
    for (const EncodeCase& c : cases)
    {
        EXPECT_EQ(Utf8FromWide(c.wide.c_str(), c.rule), c.bytes) << c.name;
        EXPECT_EQ(Utf8FromWide(std::wstring_view(c.wide), c.rule), c.bytes) << c.name;
    }
}

TEST(Utf8, DecodesUnderEachRule)
{
    const DecodeCase cases[] = {
        // File names read from the system: every byte that is not UTF-8 is escaped alone.
        {"name plain", kFileNameUtf8,
         "D\xC3\xAD"
         "a.mkv",
         L"D\u00EDa.mkv"},
        {"name bad bytes", kFileNameUtf8, "b\xff\xfe", Wide({'b', Escaped(0xFF), Escaped(0xFE)})},
        {"name cut sequence", kFileNameUtf8, "\xe2\x82.",
         Wide({Escaped(0xE2), Escaped(0x82), '.'})},
        {"name overlong", kFileNameUtf8, "\xc0\xaf", Wide({Escaped(0xC0), Escaped(0xAF)})},
        {"name surrogate", kFileNameUtf8, "\xed\xa0\x80", Wide({0xD800})},
        {"name beyond U+10FFFF", kFileNameUtf8, "\xf4\x90\x80\x80", Wide({0x110000})},
        {"name five bytes", kFileNameUtf8, "\xf8\x88\x80\x80\x80", Wide({0x200000})},
        {"name overlong three", kFileNameUtf8,
         "\xe0\x80\x80"
         "f",
         Wide({Escaped(0xE0), Escaped(0x80), Escaped(0x80), 'f'})},

        // Text FFmpeg reports, to be shown: one U+FFFD for each broken sequence.
        {"shown plain", kShownTextUtf8, "h264", L"h264"},
        {"shown UTF-8", kShownTextUtf8,
         "D\xC3\xAD"
         "a",
         L"D\u00EDa"},
        {"shown cut at the end", kShownTextUtf8, "\xC3", L"\uFFFD"},
        {"shown cut sequence", kShownTextUtf8,
         "\xe2\x82"
         "A",
         L"\uFFFDA"},
        {"shown stray continuations", kShownTextUtf8, "\x80\xbf", L"\uFFFD\uFFFD"},
        {"shown overlong", kShownTextUtf8, "\xc0\xaf", L"\uFFFD"},
        {"shown surrogate", kShownTextUtf8, "\xed\xa0\x80", L"\uFFFD"},
        {"shown beyond U+10FFFF", kShownTextUtf8, "\xf4\x90\x80\x80", L"\uFFFD"},
        {"shown no wider form", kShownTextUtf8, "\xf8\x88", L"\uFFFD\uFFFD"},

        // Valid UTF-8 or nothing: a media list's lines.
        {"valid", kValidUtf8, "\xE2\x82\xAC", L"\u20AC"},
        {"valid refuses a bad byte", kValidUtf8, "a\xff", std::nullopt},
        {"valid refuses a surrogate", kValidUtf8, "\xed\xa0\x80", std::nullopt},
        {"valid refuses a stray continuation", kValidUtf8, "a\x80", std::nullopt},
        {"valid refuses an overlong form", kValidUtf8, "\xc0\xaf", std::nullopt},
        {"valid refuses beyond U+10FFFF", kValidUtf8, "\xf4\x90\x80\x80", std::nullopt},
        {"valid refuses a cut sequence", kValidUtf8, "a\xe6\x97", std::nullopt},
        {"valid refuses the wider form", kValidUtf8, "\xf8\x88\x80\x80\x80", std::nullopt},
    };
    for (const DecodeCase& c : cases)
    {
        EXPECT_EQ(WideFromUtf8(c.bytes.c_str(), c.rule), c.wide) << c.name;
        EXPECT_EQ(WideFromUtf8(std::string_view(c.bytes), c.rule), c.wide) << c.name;
    }
}

TEST(Utf8, NullTextIsEmpty)
{
    for (const Utf8Rule rule : {kValidUtf8, kShownTextUtf8, kFileNameUtf8, kSdkFileNameUtf8})
    {
        EXPECT_EQ(Utf8FromWide(static_cast<const wchar_t*>(nullptr), rule), "") << RuleText(rule);
        EXPECT_EQ(WideFromUtf8(static_cast<const char*>(nullptr), rule), L"") << RuleText(rule);
    }
}

// Any bytes a file name may have come back from their wide form exactly.
TEST(Utf8, FileNamesTurnBackIntoTheirBytes)
{
    for (const std::string& bytes : qvtest::ByteFileNames())
    {
        const std::optional<std::wstring> name = WideFromUtf8(bytes, kFileNameUtf8);
        ASSERT_TRUE(name) << bytes;
        EXPECT_EQ(Utf8FromWide(*name, kFileNameUtf8), bytes) << bytes;
    }
}
