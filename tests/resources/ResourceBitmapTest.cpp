/*
 * Tests the picture loaders on ZIP resource archives and on plain files. Each test writes a fresh
 * archive through TestArchiveFolder, turns its path into a location with MakeResPrefix and reads a
 * member by name with LoadResBitmap or LoadResImage; LoadPictureFile is given file paths directly.
 * Valid pictures come from PngBytes. Hostile ones come from PngStatingSize, which rewrites the
 * IHDR size and its CRC, or from padding, truncation and random bytes. The global environment
 * starts the toolkit and registers the archive and PNG handlers before the first test, and every
 * test here relies on that.
 */
#include "engine/gui/ResourceBitmap.h"
#include "engine/Resources.h"

#include "tests/fuzz/HostileInputs.h"
#include "tests/resources/TestArchive.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace
{
// The GUI toolkit is started once for the whole run (needs a display, e.g. xvfb-run -a).
class WxGuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Static so the name and the argument array stay valid after SetUp returns; wxEntryStart
        // takes argc by reference and argv by pointer.
        static wxChar name[] = wxT("resource_bitmap_tests");
        static wxChar* argv[] = {name, nullptr};
        static int argc = 1;
        // GTK's accessibility bridge talks to D-Bus and leaks there; no test needs it.
        setenv("NO_AT_BRIDGE", "1", 0);
        wxApp::SetInstance(new wxApp);
        // On failure ASSERT_TRUE returns from SetUp with m_started still false, so TearDown does
        // not clean up a toolkit that never started.
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run -a";
        m_started = true;
        // The archive handler lets locations ending in "#zip:" open members of Res.dat, and the
        // PNG handler lets those members be decoded.
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        wxImage::AddHandler(new wxPNGHandler);
    }
    void TearDown() override
    {
        if (m_started)
            wxEntryCleanup();
    }

private:
    bool m_started = false;
};
// The initializer runs before main, so gtest owns the environment and calls SetUp before any test.
const auto* const g_wx = testing::AddGlobalTestEnvironment(new WxGuiEnvironment);

// Every pixel is (red, 20, 30) except (1, 1), which is pure green, so a test can check two
// distinct pixels; width and height must be at least 2 for that pixel to exist.
std::string PngBytes(int width, int height, unsigned char red)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, 20, 30);
    image.SetRGB(1, 1, 0, 255, 0);
    wxMemoryOutputStream out;
    // A failed save is reported against the calling test, but the function still returns, then
    // with empty bytes.
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    // The string is sized to the stream's length first so that CopyTo can fill it in place.
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

class LoadResBitmapTest : public testing::TestWithParam<const char*>
{
};

TEST_P(LoadResBitmapTest, ReadsPngMembersThroughThePrefix)
{
    // Folder names with a space or '#' check that the prefix escapes characters that would
    // otherwise split the location.
    const TestArchiveFolder folder(GetParam());
    const auto archive = folder.WriteArchive({{"play1.png", PngBytes(7, 5, 200)},
                                              {"stop1.png", PngBytes(3, 9, 10)},
                                              {"codecs.txt", "A=x\n"}});
    const wxString prefix = MakeResPrefix(wxString::FromUTF8(archive.string()));

    const wxBitmap play = LoadResBitmap(prefix, "play1.png");
    ASSERT_TRUE(play.IsOk());
    EXPECT_EQ(play.GetSize(), wxSize(7, 5));
    const wxImage pixels = play.ConvertToImage();
    // (0, 0) carries the red given to PngBytes and the fixed green 20, while (1, 1) was set to
    // green 255.
    EXPECT_EQ(pixels.GetRed(0, 0), 200);
    EXPECT_EQ(pixels.GetGreen(0, 0), 20);
    EXPECT_EQ(pixels.GetGreen(1, 1), 255);

    const wxBitmap stop = LoadResBitmap(prefix, "stop1.png");
    ASSERT_TRUE(stop.IsOk());
    EXPECT_EQ(stop.GetSize(), wxSize(3, 9));
}

INSTANTIATE_TEST_SUITE_P(Folders, LoadResBitmapTest,
                         testing::Values("plain", "with space", "hash#and space"), FolderParamName);

TEST(LoadResBitmap, UnreadableMembersGiveTheNullBitmap)
{
    const TestArchiveFolder folder("res");
    const auto archive =
        folder.WriteArchive({{"add1.png", PngBytes(2, 2, 1)}, {"codecs.txt", "A=x\n"}});
    const wxString prefix = MakeResPrefix(wxString::FromUTF8(archive.string()));
    // A good member loads first, which shows the archive opens, so the failures below come from
    // the member or the archive path alone.
    ASSERT_TRUE(LoadResBitmap(prefix, "add1.png").IsOk());

    EXPECT_FALSE(LoadResBitmap(prefix, "missing.png").IsOk());
    EXPECT_FALSE(LoadResBitmap(prefix, "codecs.txt").IsOk()) << "not a PNG";
    const auto absent = folder.Folder() / "Absent.dat";
    // An archive that does not exist also gives the null bitmap, not an error.
    EXPECT_FALSE(
        LoadResBitmap(MakeResPrefix(wxString::FromUTF8(absent.string())), "add1.png").IsOk());
}

// The reflected CRC-32 that PNG chunks carry, computed bit by bit. 0 - (crc & 1) is all ones when
// the low bit is set and zero otherwise, so the polynomial is XORed in only then.
std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes)
    {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Writes the most significant byte first, as PNG stores sizes: 20000 (0x00004E20) becomes 00 00 4E
// 20. The string must already reach at + 3.
void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A real PNG whose header, with a correct checksum, states another size than its pixels have.
std::string PngStatingSize(std::uint32_t width, std::uint32_t height)
{
    // After the 8-byte signature come the IHDR length at 8, its type at 12, the width at 16, the
    // height at 20, five more bytes up to 28 and the CRC at 29; the CRC covers 17 bytes from
    // offset 12, the type plus 13 data bytes.
    std::string bytes = PngBytes(4, 4, 50);
    PutBigEndian(bytes, 16, width);
    PutBigEndian(bytes, 20, height);
    PutBigEndian(bytes, 29, Crc32(bytes.substr(12, 17)));
    return bytes;
}

// Whatever a picture member holds, reading ends with the picture or the null bitmap, and never
// decodes more than the bounds allow.
TEST(LoadResBitmap, HostileMembersGiveTheNullBitmap)
{
    const std::string real = PngBytes(6, 4, 90);
    const struct
    {
        const char* label;
        // Each case writes its archive into the folder it is given and returns the archive's path.
        std::function<std::filesystem::path(const TestArchiveFolder&)> write;
        bool loads;
    } cases[] = {
        // Shows that an edited header still decodes, so the next case is refused for its size.
        {"header edited to a smaller size",
         [](const TestArchiveFolder& f) {
             // A 4x4 picture stated as 3x2 still decodes, so the refusal of the 20000 x 20000 case
             // can come only from the stated size.
             return f.WriteArchive({{"p.png", PngStatingSize(3, 2)}});
         },
         true},
        {"states a picture of 20000 x 20000",
         [](const TestArchiveFolder& f) {
             return f.WriteArchive({{"p.png", PngStatingSize(20000, 20000)}});
         },
         false},
        {"inflates to 200 MB",
         [](const TestArchiveFolder& f) { return f.WriteZeroMember("p.png", 200u << 20); }, false},
        {"a real picture padded past the bound",
         [&real](const TestArchiveFolder& f) {
             // Adding kMaxPictureBytes zero bytes puts the member past the bound, however small
             // the picture is.
             return f.WriteArchive({{"p.png", real + std::string(kMaxPictureBytes, '\0')}});
         },
         false},
        {"a real picture with trailing bytes within the bound",
         [&real](const TestArchiveFolder& f) {
             return f.WriteArchive({{"p.png", real + std::string(1000, '\0')}});
         },
         true},
        {"truncated",
         [&real](const TestArchiveFolder& f) {
             return f.WriteArchive({{"p.png", real.substr(0, real.size() / 2)}});
         },
         false},
        // Read as a chunk two thousand million bytes long, which the decoder would read on
        // through nothing for a second or so.
        {"letters after the header",
         [&real](const TestArchiveFolder& f) {
             // The first 33 bytes are the signature and the whole IHDR chunk with its CRC, so the
             // letters are read as the next chunk's length and type.
             return f.WriteArchive({{"p.png", real.substr(0, 33) + std::string(1400, 'g')}});
         },
         false},
        {"random bytes after the header",
         [&real](const TestArchiveFolder& f) {
             return f.WriteArchive({{"p.png", real.substr(0, 33) + hostile::RandomBytes(3, 4096)}});
         },
         false},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A separate folder for each case keeps one case's opened archive from standing in for the
        // next.
        const TestArchiveFolder folder("case" + std::to_string(index++));
        const wxString prefix = MakeResPrefix(wxString::FromUTF8(c.write(folder).string()));
        EXPECT_EQ(LoadResImage(prefix, "p.png").IsOk(), c.loads);
        EXPECT_EQ(LoadResBitmap(prefix, "p.png").IsOk(), c.loads);
    }
}

// The splash beside the program is read within the same bounds as the archive's pictures, and
// only when it is a regular file: a named pipe in its place would keep the start waiting.
void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, before the file is
    // read.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(LoadPictureFile, ReadsOnlyWholePicturesWithinTheBounds)
{
    const TestArchiveFolder folder("splash");
    const std::filesystem::path dir = folder.Folder();
    const std::string real = PngBytes(6, 4, 90);
    WriteFile(dir / "real.png", real);
    WriteFile(dir / "letters.png", real.substr(0, 33) + std::string(1400, 'g'));
    WriteFile(dir / "huge.png", PngStatingSize(20000, 20000));
    WriteFile(dir / "padded.png", real + std::string(kMaxPictureBytes, '\0'));
    // Opening a named pipe for reading blocks until a writer appears, so a loader that opened it
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    const struct
    {
        std::filesystem::path path;
        bool loads;
    } cases[] = {
        {dir / "real.png", true},    {dir / "letters.png", false}, {dir / "huge.png", false},
        {dir / "padded.png", false}, {dir / "pipe.png", false},    {dir / "missing.png", false},
        {"/dev/zero", false},
    };
    for (const auto& c : cases)
    {
        const wxImage image = LoadPictureFile(wxString::FromUTF8(c.path.string()));
        EXPECT_EQ(image.IsOk(), c.loads) << c.path;
        if (c.loads)
        {
            // Only the real picture loads, so its size must be the 6 x 4 that PngBytes was given.
            EXPECT_EQ(image.GetSize(), wxSize(6, 4));
        }
    }
}
} // namespace
