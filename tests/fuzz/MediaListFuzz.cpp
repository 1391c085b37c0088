// The media list file (.mlt): any bytes read without harm into lines that can be paths, the
// file read piecewise as from memory, and what was read written and read back the same.
#include "convertlist/MediaListFile.h"
#include "tests/fuzz/FuzzDriver.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Each parsed line must be non-empty, within kMediaListMaxLineChars, free of NUL, CR and LF, and
// made only of Unicode scalar values (at most 0x10FFFF, no surrogates); an ASSERT here ends only
// this helper, and RunFuzzTarget still sees the failure.
void CheckLines(const MediaListContent& content)
{
    for (const wxString& line : content.lines)
    {
        ASSERT_FALSE(line.empty());
        ASSERT_LE(line.length(), kMediaListMaxLineChars);
        for (const wxUniChar c : line)
        {
            const uint32_t value = c.GetValue();
            ASSERT_NE(value, 0u);
            ASSERT_NE(value, uint32_t('\r'));
            ASSERT_NE(value, uint32_t('\n'));
            ASSERT_TRUE(value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) << value;
        }
    }
}

TEST(Fuzz, MediaListFile)
{
    const FuzzScratchDir dir("qv-fuzz-mlt");
    const wxString path = qvtest::Wx(dir / "list.mlt");
    FuzzTarget target;
    target.name = "media-list";
    // Seeds range from a list written by FormatMediaList to mixed line endings, hand-made byte
    // sequences and one path of over 10,000 bytes.
    target.seeds = {
        FormatMediaList({"/media/My Videos/holiday clip.mp4", "/media/#1 take/a%20b%d.avi",
                         wxString::FromUTF8("/media/Gr\xC3\xBC\xC3\x9F"
                                            "e/\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC.mkv")}),
        "\xEF\xBB\xBF/a.mp4\n/b.mp4\r/c.mp4\r\n\r\n/after-the-end.mp4\n",
        std::string("\xFF\xFE/\0a\0\n\0=\xD8\0\xDC\n\0", 14),
        std::string("\x00\x00\xFE\xFF\x00\x00\x00/\x00\x00\x00\n", 12),
        "/caf\xE9.mp4\n/\xC0\xAF\n/\xED\xA0\x80\n",
        "/" + hostile::Repeat("long/", 2000) + "x.mp4\n/short.mp4\n",
    };
    target.tokens = {"\r\n",
                     "\n",
                     "\r",
                     "\xEF\xBB\xBF",
                     "\xFF\xFE",
                     "\xFE\xFF",
                     std::string("\xFF\xFE\0\0", 4),
                     std::string("\0\0\xFE\xFF", 4),
                     "\xF0\x9F\x8E\xAC",
                     "\xE6\x97\xA5",
                     "\xC3",
                     "\x80",
                     std::string(1, '\0'),
                     "/media/",
                     ".mlt",
                     ".mp4"};
    // One mebibyte, four times the default limit, so repetition can build much larger files.
    target.maxInputBytes = std::size_t{1} << 20;
    target.run = [&](const std::string& input)
    {
        const MediaListContent parsed = ParseMediaList(input);
        CheckLines(parsed);

        // The same bytes go through the file reader, which must agree with the in-memory parse on
        // the lines and on how many were skipped.
        qvtest::WriteBytes(dir / "list.mlt", input);
        MediaListContent read;
        EXPECT_TRUE(ReadMediaList(path, read));
        EXPECT_EQ(read.lines, parsed.lines);
        EXPECT_EQ(read.skippedLines, parsed.skippedLines);

        // Every line read is a path the list can write and read back unchanged.
        const MediaListContent again = ParseMediaList(FormatMediaList(parsed.lines));
        EXPECT_EQ(again.lines, parsed.lines);
        // A skipped line here would mean FormatMediaList wrote something the parser refuses.
        EXPECT_EQ(again.skippedLines, 0u);
        // Only inputs that yield at least one line count as accepted and feed the corpus.
        return !parsed.lines.empty();
    };
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment());
    // At least one accepted input shows that the mutations reached the parser's path that produces
    // lines.
    EXPECT_GT(report.accepted, 0u);
}
} // namespace
