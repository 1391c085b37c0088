/*
 * Checks how resource members are found, bounded and decoded. Each test writes a fresh ZIP through
 * TestArchiveFolder, makes a prefix from its path with MakeResPrefix, and reads members through
 * that prefix: as raw bytes with a bound and a status, or as the codecs list decoded to text and
 * split into menu items. The PNG screens take hand-built headers and chunks with no archive at
 * all. Where the expected answer is whatever the toolkit's file system gives, a direct read
 * through wxFileSystem serves as the reference. Only the archive handler is registered, so these
 * tests need no display.
 */
#include "engine/Resources.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include "tests/resources/TestArchive.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
class WxEnvironment : public testing::Environment
{
public:
    // Without this handler, locations containing "#zip:" would not open members inside the
    // archive.
    void SetUp() override { wxFileSystem::AddHandler(new wxArchiveFSHandler); }
};
const auto* const g_wx = testing::AddGlobalTestEnvironment(new WxEnvironment);

// The euro sign as its three UTF-8 bytes.
const std::string kEuro = "\xE2\x82\xAC";

// Over 1023 bytes, with a three-byte character at bytes 1022 to 1024 and more of them
// spread so that one straddles any boundary a piecewise reader might cut at.
std::string LongCodecsText()
{
    // "Name=" takes 5 bytes, so the 1017 letters end at byte 1021 and the euro sign fills bytes
    // 1022 to 1024.
    std::string text = "Name=" + std::string(1017, 'a');
    text += kEuro + "\n";
    for (int i = 0; i < 200; ++i)
        text += "Gr\xC3\xBC" + kEuro + std::to_string(i) + "=http://example.org/" + kEuro + "\n";
    return text;
}

TEST(ResourcePrefix, OneProcessWideTextStartingEmpty)
{
    wxString& prefix = GetResPrefix();
    EXPECT_EQ(&prefix, &GetResPrefix());
    // The prefix is empty only while no earlier test in the same process has assigned it.
    EXPECT_TRUE(prefix.empty());
    // Writing through the returned reference changes what every later call sees.
    prefix = "file:///opt/quorvex/Res.dat#zip:";
    EXPECT_EQ(GetResPrefix(), "file:///opt/quorvex/Res.dat#zip:");
}

class CodecsFromFolder : public testing::TestWithParam<const char*>
{
};

TEST_P(CodecsFromFolder, LongTextIsReadWhole)
{
    const TestArchiveFolder folder(GetParam());
    const std::string text = LongCodecsText();
    ASSERT_GT(text.size(), 1023u);
    // Confirms that the euro sign spans the 1023-byte mark before the archive is written.
    ASSERT_EQ(text.compare(1022, 3, kEuro), 0);
    const auto archive = folder.WriteArchive({{"codecs.txt", text}, {"other.txt", "x"}});

    const wxString prefix = MakeResPrefix(qvtest::Wx(archive));
    ASSERT_TRUE(prefix.EndsWith("#zip:")) << prefix;
    // Drops the five characters of "#zip:" and leaves the escaped archive location, which must
    // hold no raw '#' or space.
    const wxString location = prefix.substr(0, prefix.length() - 5);
    EXPECT_EQ(location.Find('#'), wxNOT_FOUND) << prefix;
    EXPECT_EQ(location.Find(' '), wxNOT_FOUND) << prefix;

    const wxString loaded = LoadCodecsText(prefix);
    // Comparing lengths in characters first catches a multi-byte character that was split or
    // dropped while reading.
    EXPECT_EQ(loaded.length(), wxString::FromUTF8(text).length());
    EXPECT_EQ(loaded, wxString::FromUTF8(text));
}

INSTANTIATE_TEST_SUITE_P(Folders, CodecsFromFolder,
                         testing::Values("plain", "with space", "hash#and space", "percent%41",
                                         "\xC3\xBC"
                                         "ber"),
                         FolderParamName);

TEST(LoadCodecsText, MissingMemberOrArchiveGivesEmptyText)
{
    const TestArchiveFolder folder("res");
    const auto archive = folder.WriteArchive({{"add1.png", "not really"}});
    // A missing member and a missing archive both give empty text.
    EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(archive))), "");
    const auto absent = folder.Folder() / "Absent.dat";
    EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(absent))), "");
}

TEST(LoadCodecsText, Decoding)
{
    const struct
    {
        const char* label;
        std::string bytes;
        wxString expected;
    } cases[] = {
        {"utf8", "A=\xC3\xA9\n", wxString::FromUTF8("A=\xC3\xA9\n")},
        {"byte order mark dropped",
         "\xEF\xBB\xBF"
         "A=x\n",
         "A=x\n"},
        {"not UTF-8 read as Latin-1", "A=caf\xE9\n", wxString::FromUTF8("A=caf\xC3\xA9\n")},
        {"empty member", "", ""},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // Each case has its own archive: the file system keeps opened archives' directories.
        const TestArchiveFolder folder("case" + std::to_string(index++));
        const auto archive = folder.WriteArchive({{"codecs.txt", c.bytes}});
        EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(archive))), c.expected) << c.label;
    }
}

TEST(ReadResMember, ReadsUpToTheBoundAndRefusesBeyond)
{
    // Bounds below, at and above the reader's own buffer, with members around each.
    const std::size_t bounds[] = {1000, 16384, 40000};
    int index = 0;
    for (const std::size_t bound : bounds)
        for (const std::size_t size : {std::size_t{0}, bound - 1, bound, bound + 1, 3 * bound})
        {
            SCOPED_TRACE("bound " + std::to_string(bound) + ", member " + std::to_string(size));
            const TestArchiveFolder folder("case" + std::to_string(index++));
            const std::string content = hostile::RandomBytes(unsigned(size), size);
            const wxString prefix =
                MakeResPrefix(qvtest::Wx(folder.WriteArchive({{"m.bin", content}})));
            // The string starts with other text to show that a read replaces its contents rather
            // than appending, and clears it on refusal.
            std::string bytes = "left over";
            const ResMemberStatus status = ReadResMember(prefix, "m.bin", bound, bytes);
            // A member exactly at the bound is read. With bound 1000, a 1000-byte member gives
            // Read and a 1001-byte member gives TooLarge.
            if (size <= bound)
            {
                EXPECT_EQ(status, ResMemberStatus::Read);
                EXPECT_EQ(bytes, content);
            }
            else
            {
                EXPECT_EQ(status, ResMemberStatus::TooLarge);
                EXPECT_TRUE(bytes.empty());
            }
            // A missing member also leaves the string empty, even after it held content from the
            // read above.
            EXPECT_EQ(ReadResMember(prefix, "absent.bin", bound, bytes), ResMemberStatus::Missing);
            EXPECT_TRUE(bytes.empty());
        }
}

// What the toolkit's file system gives for a member, read whole: the reference for what
// ReadResMember gives without a bound.
std::optional<std::string> ReadThroughFileSystem(const wxString& prefix, const wxString& name)
{
    // Silences the toolkit's error log while missing members are opened.
    wxLogNull quiet;
    wxFileSystem fileSystem;
    // Owning the wxFSFile closes the member's stream when the function returns.
    const std::unique_ptr<wxFSFile> member(fileSystem.OpenFile(prefix + name));
    if (!member || !member->GetStream())
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    wxInputStream& stream = *member->GetStream();
    // The loop reads until a read yields no bytes, and each partial buffer is appended before
    // LastRead is tested.
    do
    {
        stream.Read(buffer, sizeof buffer);
        bytes.append(buffer, stream.LastRead());
    } while (stream.LastRead() > 0);
    // End of stream is not a read error, so only a real error makes the member unreadable.
    if (stream.GetLastError() == wxSTREAM_READ_ERROR)
        return std::nullopt;
    return bytes;
}

TEST(ReadResMember, FindsMembersAsTheFileSystemDoes)
{
    // A folder name with a space and '#' tests member lookup through an escaped prefix.
    const TestArchiveFolder folder("res #1");
    const wxString prefix = MakeResPrefix(qvtest::Wx(folder.WriteArchive(
        {{"m.bin", "plain"}, {"sub/x.png", "in a folder"}, {"Case.txt", "upper"}})));
    // The names cover dot segments, a leading slash, other letter case, a folder and trailing
    // slashes; ReadResMember must agree with the file system on each, whatever the file system
    // does.
    for (const char* name : {"m.bin", "sub/x.png", "./m.bin", "/m.bin", "sub/../m.bin", "M.BIN",
                             "case.txt", "Case.txt", "sub", "sub/", "absent", "m.bin/"})
    {
        SCOPED_TRACE(name);
        const auto expected = ReadThroughFileSystem(prefix, name);
        std::string bytes;
        // kMaxPictureBytes is used only as a bound large enough for every member here.
        const ResMemberStatus status = ReadResMember(prefix, name, kMaxPictureBytes, bytes);
        EXPECT_EQ(status == ResMemberStatus::Read, expected.has_value());
        // A refused read must leave the bytes empty, matching the empty reference.
        EXPECT_EQ(bytes, expected.value_or(""));
    }
}

TEST(ReadResMember, AnArchiveChangedOnDiskIsReadAgain)
{
    const TestArchiveFolder folder("res");
    const auto archive = folder.WriteArchive({{"m.bin", "first"}});
    const wxString prefix = MakeResPrefix(qvtest::Wx(archive));
    std::string bytes;
    ASSERT_EQ(ReadResMember(prefix, "m.bin", 100, bytes), ResMemberStatus::Read);
    EXPECT_EQ(bytes, "first");

    // The same size and a later time, then another size.
    const auto written = std::filesystem::last_write_time(archive);
    folder.WriteArchive({{"m.bin", "again"}});
    std::filesystem::last_write_time(archive, written + std::chrono::seconds(1));
    ASSERT_EQ(ReadResMember(prefix, "m.bin", 100, bytes), ResMemberStatus::Read);
    EXPECT_EQ(bytes, "again");

    // A different size and a new member must also be noticed.
    folder.WriteArchive({{"m.bin", "third and longer"}, {"new.bin", "n"}});
    ASSERT_EQ(ReadResMember(prefix, "m.bin", 100, bytes), ResMemberStatus::Read);
    EXPECT_EQ(bytes, "third and longer");
    EXPECT_EQ(ReadResMember(prefix, "new.bin", 100, bytes), ResMemberStatus::Read);

    // Once the archive is deleted, a member it held before reads as Missing.
    std::filesystem::remove(archive);
    EXPECT_EQ(ReadResMember(prefix, "m.bin", 100, bytes), ResMemberStatus::Missing);
}

TEST(LoadCodecsText, LargestListIsReadWhole)
{
    const TestArchiveFolder folder("res");
    // The repeated line is 26 bytes, so this many repeats stay within the bound, and the 'x'
    // padding brings the text to exactly kMaxCodecsTextBytes.
    std::string text = hostile::Repeat("Name=https://example.org/\n", kMaxCodecsTextBytes / 26);
    text += std::string(kMaxCodecsTextBytes - text.size(), 'x');
    ASSERT_EQ(text.size(), kMaxCodecsTextBytes);
    const auto archive = folder.WriteArchive({{"codecs.txt", text}});
    EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(archive))), wxString::FromUTF8(text));
}

// Whatever the archive holds, reading ends with the list or with nothing, within the bound.
TEST(LoadCodecsText, HostileArchives)
{
    const std::string good = "A=x\nB=y\n";
    const struct
    {
        const char* label;
        std::function<std::filesystem::path(const TestArchiveFolder&)> write;
        wxString expected;
    } cases[] = {
        {"one byte over the bound",
         [](const TestArchiveFolder& f) {
             return f.WriteArchive({{"codecs.txt", std::string(kMaxCodecsTextBytes + 1, 'x')}});
         },
         ""},
        {"inflates to 200 MB",
         [](const TestArchiveFolder& f) { return f.WriteZeroMember("codecs.txt", 200u << 20); },
         ""},
        {"NUL bytes",
         [](const TestArchiveFolder& f) {
             // The explicit length 10 keeps the embedded NUL bytes, which must survive into the
             // text.
             return f.WriteArchive({{"codecs.txt", std::string("A=x\0\nB=\0y\n", 10)}});
         },
         wxString::FromUTF8(std::string("A=x\0\nB=\0y\n", 10))},
        {"random bytes as the archive",
         [](const TestArchiveFolder& f)
         {
             const auto path = f.Folder() / "Res.dat";
             qvtest::WriteBytes(path, hostile::RandomBytes(5, 65536));
             return path;
         },
         ""},
        {"a folder as the archive",
         [](const TestArchiveFolder& f)
         {
             const auto path = f.Folder() / "Res.dat";
             // A directory at the archive path cannot be opened as a ZIP.
             std::filesystem::create_directory(path);
             return path;
         },
         ""},
        {"archive cut before the member's data",
         [&good](const TestArchiveFolder& f)
         {
             const auto path = f.WriteArchive({{"codecs.txt", good}});
             // 40 bytes is the 30-byte fixed ZIP local header plus the 10-byte name "codecs.txt",
             // so the cut falls just before the member's data.
             std::filesystem::resize_file(path, 40);
             return path;
         },
         ""},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const TestArchiveFolder folder("case" + std::to_string(index++));
        EXPECT_EQ(LoadCodecsText(MakeResPrefix(qvtest::Wx(c.write(folder)))), c.expected);
    }
}

std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    // The 8-byte PNG signature, then the IHDR length 13 and its type, make 16 bytes; the explicit
    // length keeps the embedded NULs.
    std::string bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    // The five remaining IHDR bytes bring the header to 29 bytes with no CRC, so the check must
    // accept a header that has no checksum.
    return bytes + std::string("\x08\x06\0\0\0", 5);
}

TEST(IsPngWithinLimits, ChecksTheStatedSizeBeforeDecoding)
{
    const struct
    {
        const char* label;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"button picture", PngHeader(16, 16), true},
        {"longest side", PngHeader(kMaxPictureSide, 1), true},
        {"most pixels", PngHeader(4096, 4096), true},
        {"side too long", PngHeader(kMaxPictureSide + 1, 1), false},
        {"too many pixels", PngHeader(4097, 4096), false},
        {"huge both ways", PngHeader(0xFFFFFFFF, 0xFFFFFFFF), false},
        {"zero width", PngHeader(0, 16), false},
        {"zero height", PngHeader(16, 0), false},
        {"header cut short", PngHeader(16, 16).substr(0, 23), false},
        {"no signature", "GIF89a" + PngHeader(16, 16).substr(6), false},
        {"another chunk first", PngHeader(16, 16).replace(12, 4, "tEXt"), false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPngWithinLimits(c.bytes), c.accepted) << c.label;
}

// A chunk: its length, type, data and a checksum (not checked here, so any four bytes).
std::string Chunk(const std::string& type, const std::string& data)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((data.size() >> shift) & 0xFF);
    return bytes + type + data + "CRC!";
}

TEST(IsWholePng, EveryChunkLiesWithinTheBytes)
{
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    const std::string header = Chunk("IHDR", std::string(13, '\1'));
    const std::string end = Chunk("IEND", "");
    const struct
    {
        const char* label;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"header, data and end", signature + header + Chunk("IDAT", "pixels") + end, true},
        {"bytes after the end", signature + header + end + std::string(100, '\0'), true},
        {"letters after the header", signature + header + std::string(1400, 'g'), false},
        {"a chunk longer than the rest", signature + header + Chunk("IDAT", "pixels").substr(0, 12),
         false},
        {"no end chunk", signature + header + Chunk("IDAT", "pixels"), false},
        {"a type that is no letters", signature + header + Chunk("ID 1", "x") + end, false},
        {"a length beyond 31 bits", signature + header + std::string("\x80\0\0\0IDAT", 8) + end,
         false},
        {"no signature", header + end, false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWholePng(c.bytes), c.whole) << c.label;
}

// The fields are, in order, the separator flag, the name and the address.
CodecMenuItem Entry(const wxString& name, const wxString& address)
{
    return CodecMenuItem{false, name, address};
}
const CodecMenuItem kSeparator{true, "", ""};

TEST(SplitCodecsText, Table)
{
    const struct
    {
        const char* label;
        wxString text;
        std::vector<CodecMenuItem> items;
    } cases[] = {
        {"entries and separator",
         "A=x\n\n-\nB=y=z",
         {Entry("A", "x"), kSeparator, Entry("B", "y=z")}},
        {"carriage return stays",
         "A=x\r\n-\r\nB=y\r\n",
         {Entry("A", "x\r"), kSeparator, Entry("B", "y\r")}},
        {"empty", "", {}},
        {"only line feeds", "\n\n\n", {}},
        {"empty name and address", "=\nC=\n", {Entry("", ""), Entry("C", "")}},
        {"line without equals", "just text\n", {kSeparator}},
        {"trailing text without line feed", "A=x\nB=y", {Entry("A", "x"), Entry("B", "y")}},
    };
    for (const auto& c : cases)
    {
        const auto items = SplitCodecsText(c.text);
        // A size mismatch stops the case before the loop could index past either vector.
        ASSERT_EQ(items.size(), c.items.size()) << c.label;
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].separator, c.items[i].separator) << c.label << " #" << i;
            EXPECT_EQ(items[i].name, c.items[i].name) << c.label << " #" << i;
            EXPECT_EQ(items[i].address, c.items[i].address) << c.label << " #" << i;
        }
    }
}
} // namespace
