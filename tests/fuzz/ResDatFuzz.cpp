// Res.dat and codecs.txt: any archive, any list, read within the bounds or refused.
#include "engine/Resources.h"
#include "engine/gui/ResourceBitmap.h"
#include "tests/fuzz/FuzzDriver.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace
{
// The members of our own archive, by name.
std::map<std::string, std::string> RealMembers()
{
    std::map<std::string, std::string> members;
    // An open failure is reported with the path but does not stop the function.
    wxFFileInputStream file(QV_RESDAT);
    EXPECT_TRUE(file.IsOk()) << QV_RESDAT;
    wxZipInputStream zip(file);
    // The unique_ptr owns each entry; reset frees the previous one, and the loop ends when
    // GetNextEntry returns null.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        // operator[] returns the existing string for a repeated name, so a duplicate member's
        // bytes are appended to the first.
        std::string& bytes = members[entry->GetName().utf8_string()];
        char buffer[4096];
        // Reads in 4096-byte pieces until a read yields nothing; LastRead gives the size of the
        // latest piece, so a short final piece is appended at its true length.
        while (zip.Read(buffer, sizeof buffer).LastRead() > 0)
            bytes.append(buffer, zip.LastRead());
    }
    return members;
}

// A small archive of real members; level 0 stores them, so mutations reach their bytes.
std::string Archive(const std::map<std::string, std::string>& members, int level)
{
    // The inner scope ends the zip stream after Close has written the archive's end, before the
    // length of out is read.
    wxMemoryOutputStream out;
    {
        wxZipOutputStream zip(out, level);
        for (const auto& [name, bytes] : members)
        {
            zip.PutNextEntry(wxString::FromUTF8(name));
            zip.Write(bytes.data(), bytes.size());
        }
        zip.Close();
    }
    // Copies the whole memory stream into a string of exactly its length.
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Checks the limits every decoded list must keep: no more than kMaxCodecsTextBytes of text, no
// more items than lines, no newline or '=' in a name, no newline in an address, and separators
// with neither name nor address.
void CheckCodecsText(const wxString& text)
{
    EXPECT_LE(text.length(), kMaxCodecsTextBytes);
    // Lines are newlines plus one, so text without a newline counts as one line and "a\nb" counts
    // two.
    std::size_t lines = 1;
    for (const wxUniChar c : text)
        lines += c == '\n';
    const std::vector<CodecMenuItem> items = SplitCodecsText(text);
    EXPECT_LE(items.size(), lines);
    for (const CodecMenuItem& item : items)
    {
        EXPECT_EQ(item.name.Find('\n'), wxNOT_FOUND);
        EXPECT_EQ(item.name.Find('='), wxNOT_FOUND);
        EXPECT_EQ(item.address.Find('\n'), wxNOT_FOUND);
        EXPECT_TRUE(!item.separator || (item.name.empty() && item.address.empty()));
    }
}

// Each input is decoded, checked against CheckCodecsText, and counted as accepted when any text
// survives; at least one accepted input is required.
TEST(Fuzz, CodecsText)
{
    const std::string real = qvtest::ReadBytes(QV_SOURCE_DIR "/resources/codecs.txt");
    FuzzTarget target;
    target.name = "codecs.txt";
    target.seeds = {real, "\xEF\xBB\xBF" + real, "A=caf\xE9\r\n-\r\nB=y=z\n\n",
                    std::string("A=x\0\nB=\0y\n", 10)};
    target.tokens = {"=", "\n", "\r\n", "-\n", "https://", "\xEF\xBB\xBF", "\xC3", "\xE2\x82\xAC"};
    target.run = [](const std::string& input)
    {
        const wxString text = DecodeCodecsText(input);
        CheckCodecsText(text);
        // Text may only be lost when the bytes hold none.
        EXPECT_EQ(text.empty(), input.empty() || input == "\xEF\xBB\xBF");
        // The return value tells the driver whether this input was accepted.
        return !text.empty();
    };
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment());
    EXPECT_GT(report.accepted, 0u);
}

// Each input is written to one scratch Res.dat, then codecs.txt and two pictures are read through
// the resource prefix; the input counts as accepted if any of them comes through.
TEST(Fuzz, ResDat)
{
    // Pictures decode without a display; only the image handler is needed.
    auto* archives = new wxArchiveFSHandler;
    // The archive handler lets wxFileSystem open paths inside the archive; its pointer is kept so
    // each run can empty its cache.
    wxFileSystem::AddHandler(archives);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);

    const FuzzScratchDir dir("qv-fuzz-resdat");
    const auto all = RealMembers();
    // Only three members are used so that archives, and the mutations of them, stay small.
    ASSERT_TRUE(all.count("codecs.txt") && all.count("add1.png") && all.count("sldbk.png"));
    const std::map<std::string, std::string> members = {{"codecs.txt", all.at("codecs.txt")},
                                                        {"add1.png", all.at("add1.png")},
                                                        {"sldbk.png", all.at("sldbk.png")}};
    FuzzTarget target;
    target.name = "Res.dat";
    // The third seed holds a codecs.txt one byte over kMaxCodecsTextBytes and a picture padded
    // with 100000 zero bytes, so the size limits are reached from the start.
    target.seeds = {Archive(members, 9), Archive(members, 0),
                    Archive({{"codecs.txt", std::string(kMaxCodecsTextBytes + 1, 'x')},
                             {"add1.png", all.at("add1.png") + std::string(100000, '\0')}},
                            9)};
    // Local and central headers, and the start of a PNG.
    target.tokens = {"PK\x03\x04",        "PK\x01\x02", "PK\x05\x06", "\xFF\xFF\xFF\xFF",
                     "\x89PNG\r\n\x1A\n", "IHDR",       "IDAT",       "IEND",
                     "codecs.txt",        "add1.png"};
    // 1 << 20 caps each input at 1048576 bytes.
    target.maxInputBytes = std::size_t{1} << 20;

    const wxString path = qvtest::Wx(dir / "Res.dat");
    // The prefix is built once; every run rewrites the file at the same path.
    const wxString prefix = MakeResPrefix(path);
    target.run = [&](const std::string& input)
    {
        qvtest::WriteBytes(dir / "Res.dat", input);
        const wxString text = LoadCodecsText(prefix);
        CheckCodecsText(text);
        bool accepted = !text.empty();
        for (const char* name : {"add1.png", "sldbk.png"})
        {
            const wxImage image = LoadResImage(prefix, name);
            if (!image.IsOk())
                continue;
            accepted = true;
            // A picture that decodes must keep both sides within kMaxPictureSide.
            EXPECT_LE(image.GetWidth(), int(kMaxPictureSide));
            EXPECT_LE(image.GetHeight(), int(kMaxPictureSide));
        }
        // The file system keeps what it read of an archive; each input is a new archive.
        archives->Cleanup();
        return accepted;
    };
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment());
    EXPECT_GT(report.accepted, 0u);
}
} // namespace
