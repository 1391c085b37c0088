/*
 * Table tests of the time, number, folder and file-writing helpers: each row pairs an input with
 * the exact result, and each loop streams the input into the failure message so a failing row
 * names itself. ParseTime is also fed FormatTime's output. MakeDir and WriteFileAtomically run in
 * a fresh temporary folder per test. The last test checks that wxWidgets' file-name converter and
 * the UTF-8 mapping give the same bytes.
 */
#include "engine/AppUtils.h"
#include "platform/text/Utf8.h"
#include "tests/support/ByteFileNames.h"
#include "tests/support/TestSupport.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/strconv.h>

namespace fs = std::filesystem;

namespace
{
// One row of the time tables: a time in microseconds and its text, which is FormatTime's output in
// one table and ParseTime's input in the other.
struct TimeText
{
    int64_t microseconds;
    const char* text;
};

TEST(FormatTime, Table)
{
    // Each part comes from whole seconds by truncating division, so the sub-second rest is dropped
    // and a negative time signs every nonzero part: -61'000'000 is -61 s, so hours 0, minutes -1,
    // seconds -1, giving 00:-1:-1.
    const TimeText cases[] = {
        {3'723'000'000, "01:02:03"},
        {360'000'000'000, "100:00:00"},
        {INT64_MIN, "N/A"},
        {999'999, "00:00:00"},
        {0, "00:00:00"},
        {59'999'999, "00:00:59"},
        {-61'000'000, "00:-1:-1"},
        {-3'723'000'000, "-1:-2:-3"},
        // More seconds than a 32-bit int holds.
        {3'000'000'000'000'000, "833333:20:00"},
        {INT64_MAX, "2562047788:00:54"},
        {INT64_MIN + 1, "-2562047788:00:-54"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTime(c.microseconds), c.text) << c.microseconds;
}

TEST(ParseTime, Table)
{
    // Parts are read from the right as seconds, minutes, hours, and a part that is not a plain
    // decimal number counts 0: "1:x:05" is 3600 + 0 + 5 = 3605 s and "+1:-1:0" is 3600 - 60 = 3540
    // s, while "5 " and "0x10" give 0.
    const TimeText cases[] = {
        {3'723'000'000, "1:02:03"},
        {150'000'000, "2:30"},
        {75'000'000, "75"},
        {3'605'000'000, "1:x:05"},
        {0, ""},
        {0, ":"},
        {0, "::"},
        {5'000'000, " 5"},
        {0, "5 "},
        {0, "0x10"},
        {3'540'000'000, "+1:-1:0"},
        {-3'723'000'000, "-1:-2:-3"},
        // With three separators the hours part "1:2" is not a number and counts 0.
        {184'000'000, "1:2:3:4"},
        // Products beyond 32 bits.
        {2'160'000'000'000'000, "600000:00:00"},
        {3'000'000'000'000'000, "833333:20:00"},
        {9'223'372'036'854'000'000, "2562047788:00:54"},
        // A part beyond int64 is not a number; a total beyond int64 is clamped and never
        // becomes the absent-time value.
        {0, "99999999999999999999"},
        {INT64_MAX, "9999999999999:00:00"},
        {INT64_MIN + 1, "-9999999999999:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTime(c.text), c.microseconds) << '"' << c.text << '"';
}

TEST(ParseTime, ReadsWhatFormatTimeWrites)
{
    // The round trip gives the time cut to whole seconds: 86'399'500'000 comes back as
    // 86'399'000'000.
    for (int64_t t : {int64_t{0}, int64_t{59'999'999}, int64_t{86'399'500'000},
                      int64_t{2'147'483'648'000'001}, INT64_MAX})
        EXPECT_EQ(ParseTime(FormatTime(t)), t / 1'000'000 * 1'000'000) << t;
}

TEST(StrToLong, Table)
{
    // StrToLong reads a leading decimal number after spaces and an optional sign, ignores the
    // rest, gives 0 when none is there, and clamps to the int32 range rather than wrapping.
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"-3", -3},
        {"", 0},
        {"  42", 42},
        {"+7 items", 7},
        {"0x1A", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"9999999999999999999999", INT32_MAX},
        {"-9999999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToLong(c.text), c.value) << '"' << c.text << '"';
}

class MakeDirTest : public testing::Test
{
protected:
    qvtest::TempDir m_tempDir{"qv-utils"};
    // Declared after m_tempDir, so the folder exists before this reference is bound to its path.
    const fs::path& m_dir = m_tempDir.Path();
};

TEST_F(MakeDirTest, CreatesMissingParents)
{
    const fs::path deep = m_dir / "out put" / "level two";
    EXPECT_EQ(MakeDir(qvtest::Wx(deep)), 0);
    EXPECT_TRUE(fs::is_directory(deep));
}

TEST_F(MakeDirTest, ExistingFolderSucceeds)
{
    EXPECT_EQ(MakeDir(qvtest::Wx(m_dir)), 0);
    // A trailing slash names the same folder and still succeeds.
    EXPECT_EQ(MakeDir(wxString::FromUTF8(m_dir.string() + "/")), 0);
}

TEST_F(MakeDirTest, FailsWhereNoFolderCanBe)
{
    const fs::path file = m_dir / "file";
    qvtest::WriteBytes(file, "x");
    // MakeDir answers -1 when a file sits at the path or above it, and for an empty path.
    EXPECT_EQ(MakeDir(qvtest::Wx(file)), -1);
    EXPECT_EQ(MakeDir(qvtest::Wx(file / "below")), -1);
    EXPECT_EQ(MakeDir(""), -1);
}

// A file kept elsewhere and linked into place (settings in a dotfiles folder, say) is written at
// its target: the link stays a link and now leads to the new bytes.
class WriteFileTest : public MakeDirTest
{
};

TEST_F(WriteFileTest, WritingALinkedFileWritesItsTarget)
{
    fs::create_directories(m_dir / "kept" / "deeper");
    fs::create_directories(m_dir / "program");
    struct Case
    {
        const char* name;
        fs::path link;
        fs::path target;
        std::function<void()> make;
    };
    const fs::path program = m_dir / "program";
    const Case cases[] = {
        {"absolute link", program / "a.cfg", m_dir / "kept/a.cfg",
         [&] { fs::create_symlink(m_dir / "kept/a.cfg", program / "a.cfg"); }},
        {"relative link", program / "b.cfg", m_dir / "kept/b.cfg",
         [&] { fs::create_symlink("../kept/b.cfg", program / "b.cfg"); }},
        {"link to a link", program / "c.cfg", m_dir / "kept/deeper/c.cfg",
         [&]
         {
             fs::create_symlink("deeper/c.cfg", m_dir / "kept/c.cfg");
             fs::create_symlink(m_dir / "kept/c.cfg", program / "c.cfg");
         }},
        {"link to a file not there yet", program / "d.cfg", m_dir / "kept/d.cfg",
         [&] { fs::create_symlink("../kept/d.cfg", program / "d.cfg"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last case's link is left dangling, so the write has to create the target through the
        // link instead of putting a plain file in its place.
        if (c.target.filename() != "d.cfg")
            qvtest::WriteBytes(c.target, "old");
        c.make();
        ASSERT_TRUE(WriteFileAtomically(qvtest::Wx(c.link), "new"));
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(qvtest::ReadBytes(c.link), "new");
        EXPECT_EQ(qvtest::ReadBytes(c.target), "new");
    }
    // Nothing but the links is left in the program's folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator()), 4);
}

TEST(GetAppDir, IsTheTestProgramsFolder)
{
    // The folder must be the same on every call, end without a slash and match the canonical test
    // binary folder.
    const wxString first = GetAppDir();
    EXPECT_EQ(first, GetAppDir());
    EXPECT_FALSE(first.EndsWith("/"));
    EXPECT_EQ(fs::path(first.utf8_string()), fs::canonical(QV_TEST_BINARY_DIR));
}

TEST(SETranslator, ThrowsTheTextForTheCode)
{
    const struct
    {
        unsigned int code;
        const char* text;
    } cases[] = {
        {0xC0000005u, "Access violation exception, please check your output settings."},
        {0xC0000094u, "Unexpected exception, please check your output settings."},
        {0u, "Unexpected exception, please check your output settings."},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(SEExceptionText(c.code), c.text);
        // SETranslator must not return: it throws the same const char* text that SEExceptionText
        // gives, and codes without a text of their own share the generic one.
        try
        {
            SETranslator(c.code, nullptr);
            ADD_FAILURE() << "SETranslator returned";
        }
        catch (const char* thrown)
        {
            EXPECT_STREQ(thrown, c.text);
        }
    }
}
// The names wxWidgets reads from the file system and the names the plug-ins open are one:
// every byte name survives wx's file-name conversion and the contract's mapping both ways.
TEST(ByteExactFileNames, WxAndTheContractAgree)
{
    wxInitializer wx;
    // UseByteExactFileNames swaps wx's global file-name converter, so the previous one is kept
    // here and put back at the end for the tests that run later.
    wxMBConv* const previous = wxConvFileName;
    UseByteExactFileNames();
    for (const std::string& bytes : qvtest::ByteFileNames())
    {
        const wxString name = FileNameFromBytes(bytes);
        ASSERT_FALSE(name.empty()) << bytes;
        // Each name must give back its exact bytes through wx's fn_str and through Utf8FromWide
        // under the file-name rule, and those bytes must decode to the same wide text wx made.
        EXPECT_EQ(std::string(name.fn_str().data()), bytes);
        EXPECT_EQ(Utf8FromWide(name.wc_str(), kFileNameUtf8), bytes);
        EXPECT_EQ(WideFromUtf8(bytes, kFileNameUtf8), name.ToStdWstring()) << bytes;
    }
    wxConvFileName = previous;
}
} // namespace
