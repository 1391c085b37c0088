// Narrow texts for the SDK: UTF-8 whatever the locale, and the documented failures.
#include "realmedia_plugin/AnsiText.h"

#include <gtest/gtest.h>

// The conversion's cases are tests/utils/Utf8Test.cpp's, under kValidUtf8; here, that the SDK's
// texts take it.
TEST(AnsiTextTest, ConvertsToUtf8)
{
    std::unique_ptr<char[]> narrow;
    ASSERT_EQ(ToAnsi(L"D\u00EDa \u20AC", &narrow), S_OK);
    EXPECT_EQ(std::string(narrow.get()), "D\xC3\xAD"
                                         "a \xE2\x82\xAC");
}

TEST(AnsiTextTest, RefusesWhatItCannotConvert)
{
    std::unique_ptr<char[]> narrow;
    EXPECT_EQ(ToAnsi(nullptr, &narrow), E_INVALIDARG);
    EXPECT_EQ(ToAnsi(L"x", nullptr), E_INVALIDARG);
    for (wchar_t bad : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)})
    {
        const wchar_t text[] = {L'a', bad, L'\0'};
        EXPECT_EQ(ToAnsi(text, &narrow), ENC_E_NO_UNICODE_TRANSLATION) << int(bad);
        EXPECT_EQ(narrow, nullptr);
    }
}

// A file name's bytes that are not UTF-8 arrive escaped and leave as they were.
TEST(AnsiTextTest, FileNamesKeepTheirBytes)
{
    const wchar_t escaped[] = {L'b', wchar_t(0x1000FF), wchar_t(0x1000FE), L'.', L'r', L'm', 0};
    std::unique_ptr<char[]> narrow;
    ASSERT_EQ(ToAnsiFileName(escaped, &narrow), S_OK);
    EXPECT_EQ(std::string(narrow.get()), "b\xFF\xFE.rm");
    ASSERT_EQ(ToAnsiFileName(L"D\u00EDa.rm", &narrow), S_OK);
    EXPECT_EQ(std::string(narrow.get()), "D\xC3\xAD" "a.rm");
    EXPECT_EQ(ToAnsiFileName(nullptr, &narrow), E_INVALIDARG);
    const wchar_t surrogate[] = {L'a', wchar_t(0xD800), 0};
    EXPECT_EQ(ToAnsiFileName(surrogate, &narrow), ENC_E_NO_UNICODE_TRANSLATION);
}
