// The media list file: what is written, what reads back, the encodings and line ends a list
// may come in, lines that cannot be paths, and a save that fails keeping the old list.
#include "convertlist/MediaListFile.h"
#include "tests/e2e/SystemFaults.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using qvtest::ReadBytes;
using qvtest::TempDir;
using qvtest::WriteBytes;
using qvtest::Wx;

// Converts each wxString to UTF-8 bytes, so the tests compare lines byte for byte and gtest prints
// failures as readable text.
std::vector<std::string> Utf8(const std::vector<wxString>& lines)
{
    std::vector<std::string> out;
    for (const wxString& line : lines)
        out.push_back(line.utf8_string());
    return out;
}

// Parses raw bytes as a list file's contents and keeps only the lines, dropping the skipped-line
// count.
std::vector<std::string> Parsed(const std::string& bytes)
{
    return Utf8(ParseMediaList(bytes).lines);
}

// The text in UTF-16 or UTF-32 of the given byte order, with its mark.
std::string Encode(const std::u32string& text, int unitSize, bool bigEndian)
{
    // For UTF-16, a code point at or above 0x10000 becomes two units: 0x10000 minus 0x10000 is 0,
    // giving 0xD800 from the high ten bits and 0xDC00 from the low ten. Lower code points are one
    // unit each.
    std::u32string units;
    if (unitSize == 2)
    {
        for (const char32_t c : text)
        {
            if (c >= 0x10000)
            {
                units.push_back(0xD800 + ((c - 0x10000) >> 10));
                units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
            {
                units.push_back(c);
            }
        }
    }
    else
    {
        // For UTF-32 every code point is already one unit.
        units = text;
    }
    std::string bytes;
    // Writes one unit as unitSize bytes. Big-endian puts the highest byte first: 0xFEFF with
    // unitSize 2 gives shift 8 then 0, so the bytes are FE, FF. Little-endian gives FF, FE.
    auto put = [&](char32_t unit)
    {
        for (int i = 0; i < unitSize; ++i)
        {
            const int shift = bigEndian ? 8 * (unitSize - 1 - i) : 8 * i;
            bytes.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    // The mark goes first and is encoded like every other unit, so its byte order is what tells
    // the parser the encoding.
    put(0xFEFF);
    for (const char32_t unit : units)
        put(unit);
    return bytes;
}

// Names that must survive a write and read unchanged: spaces inside, a '#', percent sequences,
// non-ASCII bytes, and a relative path with ".." and doubled and trailing spaces.
const std::vector<wxString> kAwkwardNames = {
    wxString::FromUTF8("/media/My Videos/holiday clip.mp4"),
    wxString::FromUTF8("/media/#1 take/a%20b%d%s.avi"),
    wxString::FromUTF8("/media/Gr\xC3\xBC\xC3\x9F"
                       "e/\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC.mkv"),
    wxString::FromUTF8("relative/../odd  spaces .wav"),
};

// Every name is followed by CR LF, including the last one, and nothing comes before the first.
TEST(MediaListFile, WritesUtf8LinesEndedByCrLfWithoutAMark)
{
    const std::string bytes = FormatMediaList({"/a/b.mp4", wxString::FromUTF8("/\xC3\xA9.avi")});
    EXPECT_EQ(bytes, "/a/b.mp4\r\n/\xC3\xA9.avi\r\n");
}

// Round trip through a real file. A skipped count of zero shows that no name was dropped along the
// way.
TEST(MediaListFile, AwkwardNamesReadBackAsWritten)
{
    const TempDir dir;
    const wxString path = Wx(dir / "list.mlt");
    ASSERT_TRUE(WriteMediaList(path, kAwkwardNames));
    MediaListContent content;
    ASSERT_TRUE(ReadMediaList(path, content));
    EXPECT_EQ(Utf8(content.lines), Utf8(kAwkwardNames));
    EXPECT_EQ(content.skippedLines, 0u);
}

// When the first name itself starts with U+FEFF, a mark is written ahead of it, unlike the plain
// list above. A reader that strips one leading mark then gets the name whole.
TEST(MediaListFile, AFirstNameThatLooksLikeAMarkKeepsIt)
{
    const wxString name = wxString(wxUniChar(0xFEFF)) + "/odd.mp4";
    const std::string bytes = FormatMediaList({name, "/b.mp4"});
    EXPECT_EQ(bytes, "\xEF\xBB\xBF\xEF\xBB\xBF/odd.mp4\r\n/b.mp4\r\n");
    EXPECT_EQ(ParseMediaList(bytes).lines, (std::vector<wxString>{name, "/b.mp4"}));
}

TEST(MediaListFile, NamesThatCannotBeLinesAreNotWritten)
{
    // An empty line would end the list; a name with a line break would read as two others.
    EXPECT_EQ(FormatMediaList({"/a.mp4", "", "/b\nc.mp4", "/d\re.mp4", "/f.mp4"}),
              "/a.mp4\r\n/f.mp4\r\n");
}

// The same two lines in six encodings must parse alike. The text mixes CR LF and LF ends and holds
// a code point above 0xFFFF, so the UTF-16 cases go through a surrogate pair.
TEST(MediaListFile, EncodingIsTakenFromTheMark)
{
    const std::u32string text = U"/m\u00FCsic/\u65E5.mp3\r\n/b \U0001F3AC.wav\n";
    const std::vector<std::string> expected = {"/m\xC3\xBCsic/\xE6\x97\xA5.mp3",
                                               "/b \xF0\x9F\x8E\xAC.wav"};
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf-8 with mark",
         "\xEF\xBB\xBF/m\xC3\xBCsic/\xE6\x97\xA5.mp3\r\n/b \xF0\x9F\x8E\xAC.wav\n"},
        {"utf-8 without mark", "/m\xC3\xBCsic/\xE6\x97\xA5.mp3\r\n/b \xF0\x9F\x8E\xAC.wav\n"},
        {"utf-16 le", Encode(text, 2, false)},
        {"utf-16 be", Encode(text, 2, true)},
        {"utf-32 le", Encode(text, 4, false)},
        {"utf-32 be", Encode(text, 4, true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parsed(c.bytes), expected) << c.name;
}

// CR, LF and CR LF each end a line. "a\r\rb" holds an empty line between its two CRs, so only "a"
// is read. A list that opens with an empty line gives nothing. Spaces and tabs are kept, not
// trimmed, and a lone mark gives no line.
TEST(MediaListFile, LinesEndAtAnyBreakAndTheListAtTheFirstEmptyLine)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\nb\r\n\r\nc\r\n", {"a", "b"}},
        {"a\n\nb", {"a"}},
        {"a\r\rb", {"a"}},
        {"\r\na", {}},
        {"", {}},
        {" a \t\r\n", {" a \t"}},
        {"\xEF\xBB\xBF", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parsed(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

// Each bad line sits between two good ones. Both good lines must come through, and the bad one
// counts once in skippedLines.
TEST(MediaListFile, LinesThatAreNotTextAreSkipped)
{
    struct Case
    {
        const char* name;
        std::string bad;
    };
    const Case cases[] = {
        {"lone continuation byte", "/a\x80.mp4"},
        {"overlong slash", "/a\xC0\xAF.mp4"},
        {"encoded surrogate", "/a\xED\xA0\x80.mp4"},
        {"beyond U+10FFFF", "/a\xF4\x90\x80\x80.mp4"},
        {"cut sequence", "/a\xE6\x97"},
        {"latin-1", "/caf\xE9.mp4"},
        {"NUL inside", std::string("/a\0b.mp4", 8)},
    };
    for (const Case& c : cases)
    {
        const MediaListContent content = ParseMediaList("/good1\n" + c.bad + "\n/good2\n");
        EXPECT_EQ(Utf8(content.lines), (std::vector<std::string>{"/good1", "/good2"})) << c.name;
        EXPECT_EQ(content.skippedLines, 1u) << c.name;
    }
    // UTF-16 with a lone surrogate, and a file that ends inside a code unit.
    std::string utf16 = Encode(U"/x\n", 2, false) + std::string("\x00\xD8/\x00\n\x00", 6);
    // The units appended after "/x" form a line with a lone surrogate, so only "/x" survives.
    EXPECT_EQ(Parsed(utf16), (std::vector<std::string>{"/x"}));
    // The single trailing byte leaves half a unit on the "/y" line, and that line is dropped with
    // it.
    EXPECT_EQ(Parsed(Encode(U"/x\n/y", 2, false) + "\x41"), (std::vector<std::string>{"/x"}));
}

// A line exactly kMediaListMaxLineChars long is kept, so the bound is inclusive. The 3 << 20 =
// 3,145,728-byte line is skipped and counted once, and reading goes on after it.
TEST(MediaListFile, HugeLinesAreSkippedAndTheRestIsRead)
{
    const std::string huge(3 << 20, 'x');
    const std::string longest(kMediaListMaxLineChars, 'y');
    const MediaListContent content =
        ParseMediaList("/before\n/" + huge + "\n" + longest + "\n/after\n");
    EXPECT_EQ(Utf8(content.lines), (std::vector<std::string>{"/before", longest, "/after"}));
    EXPECT_EQ(content.skippedLines, 1u);
}

// 70,000 bytes from a multiplicative formula. Reading them still succeeds, and no line that comes
// out may hold a NUL character.
TEST(MediaListFile, BinaryFilesGiveNoPathAndDoNotFail)
{
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7919) >> 3));
    const TempDir dir;
    WriteBytes(dir / "binary.mlt", binary);
    MediaListContent content;
    EXPECT_TRUE(ReadMediaList(Wx(dir / "binary.mlt"), content));
    for (const wxString& line : content.lines)
        EXPECT_EQ(line.find(wxUniChar(0)), wxString::npos);
}

// A missing file, a folder and an empty path each make ReadMediaList return false.
TEST(MediaListFile, ReadingMissingFilesOrFoldersFails)
{
    const TempDir dir;
    MediaListContent content;
    EXPECT_FALSE(ReadMediaList(Wx(dir / "missing.mlt"), content));
    EXPECT_FALSE(ReadMediaList(Wx(dir.Path()), content));
    EXPECT_FALSE(ReadMediaList(wxString(), content));
}

// Only regular files are read, and only up to the size bound: a device that never ends, a
// named pipe no one writes to, or a file far larger than any list would keep a reader busy or
// waiting for good.
TEST(MediaListFile, OnlyRegularFilesWithinTheBoundAreRead)
{
    // The fifo has no writer, so opening it for reading could block. huge is one byte over
    // kMediaListMaxBytes and largest is exactly at it; resize_file pads both with zero bytes after
    // the first line.
    const TempDir dir;
    const fs::path pipe = dir / "pipe.mlt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path huge = dir / "huge.mlt";
    WriteBytes(huge, "/first.mp4\r\n");
    fs::resize_file(huge, kMediaListMaxBytes + 1);
    const fs::path largest = dir / "largest.mlt";
    WriteBytes(largest, "/first.mp4\r\n");
    fs::resize_file(largest, kMediaListMaxBytes);

    struct Case
    {
        fs::path path;
        bool read;
    };
    // /dev/null is empty but not a regular file, so it is refused. /dev/zero never ends.
    const Case cases[] = {
        {"/dev/null", false}, {huge, false}, {largest, true}, {pipe, false}, {"/dev/zero", false},
    };
    for (const Case& c : cases)
    {
        MediaListContent content;
        // Success must match the case. A refused file leaves content.lines empty, and the zero
        // padding in largest adds no line.
        EXPECT_EQ(ReadMediaList(Wx(c.path), content), c.read) << c.path;
        EXPECT_EQ(Utf8(content.lines),
                  c.read ? std::vector<std::string>{"/first.mp4"} : std::vector<std::string>{})
            << c.path;
    }
}

// ".mlt" is added only when the last path component has no extension. A dot in a folder name does
// not count, and a trailing dot counts as an extension. A name starting with a dot, such as
// ".hidden", counts as having none. Other extensions and upper case are kept as typed.
TEST(MediaListFile, ANameWithoutExtensionIsSavedAsAListFile)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/lists/mylist", "/lists/mylist.mlt"},     {"/lists/mylist.mlt", "/lists/mylist.mlt"},
        {"/lists/mylist.MLT", "/lists/mylist.MLT"}, {"/lists/my.list", "/lists/my.list"},
        {"/lists/mylist.", "/lists/mylist."},       {"/lists/.hidden", "/lists/.hidden.mlt"},
        {"/lists.d/mylist", "/lists.d/mylist.mlt"}, {"mylist", "mylist.mlt"},
    };
    for (const auto& [chosen, saved] : cases)
        EXPECT_EQ(ListFilePathFor(chosen), saved) << chosen;
}

// Empty names and names holding CR or LF are counted: three of the five here.
TEST(MediaListFile, NamesALineCannotHoldAreCounted)
{
    EXPECT_EQ(UnlistablePaths({"/a.mp4", "/b\nc.mp4", "", "/d\r.mp4", "/e.mp4"}), 3u);
    EXPECT_EQ(UnlistablePaths({"/a.mp4"}), 0u);
}

// Saving through a symlink rewrites the file it points to, and the link stays a link.
TEST(MediaListFile, ALinkedListIsSavedAtItsTarget)
{
    const TempDir dir;
    fs::create_directory(dir / "lists");
    WriteBytes(dir / "lists/kept.mlt", "/old/one.mp4\r\n");
    fs::create_symlink("lists/kept.mlt", dir / "linked.mlt");
    ASSERT_TRUE(WriteMediaList(Wx(dir / "linked.mlt"), {"/new/two.mp4"}));
    EXPECT_TRUE(fs::is_symlink(dir / "linked.mlt"));
    EXPECT_EQ(ReadBytes(dir / "lists/kept.mlt"), "/new/two.mp4\r\n");
}

// With the folder at 0555 no file can be created in it, so the save must fail. Once write access
// is restored, the old bytes must still be there.
TEST(MediaListFile, AFailedSaveKeepsTheOldListByteForByte)
{
    const TempDir dir;
    const auto folder = dir / "lists";
    fs::create_directory(folder);
    const std::string old = "/old/one.mp4\r\n/old/two.avi\r\n";
    WriteBytes(folder / "list.mlt", old);
    ::chmod(folder.c_str(), 0555);
    {
        const qvtest::ScopedFilePermissions asAnyUser;
        EXPECT_FALSE(WriteMediaList(Wx(folder / "list.mlt"), {"/new/three.mp4"}));
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadBytes(folder / "list.mlt"), old);
    // Nor is a temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A 64 << 10 = 65,536-byte tmpfs. 20,000 lines of 36 characters plus CR LF come to 760,000 bytes,
// far more than it holds, so the write runs out of space.
TEST(MediaListFile, AFullDiskKeepsTheOldList)
{
    const qvtest::ScopedTmpfs disk(64 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << disk.Why();
    const std::string old = "/old/one.mp4\r\n";
    WriteBytes(disk.Path() / "list.mlt", old);
    const std::vector<wxString> many(20000, wxString("/a/rather/long/path/to/some/clip.mp4"));
    EXPECT_FALSE(WriteMediaList(Wx(disk.Path() / "list.mlt"), many));
    EXPECT_EQ(ReadBytes(disk.Path() / "list.mlt"), old);
}
} // namespace
