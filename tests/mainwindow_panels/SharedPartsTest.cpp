// The parts of the main window both editions share, without windows: the about box's list of
// plug-ins and the facts the properties window shows.

#include "engine/PluginManager.h"
#include "mainwindow/shared/AboutDlg.h"
#include "mainwindow/shared/FileFacts.h"
#include "tests/support/TestSupport.h"

#include <link.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Fills the manager's plug-in list directly. Only the description matters here, so every entry
// gets the same fixed config path.
void AddPlugin(CPluginManager& manager, const wxString& desc)
{
    auto entry = std::make_unique<CPluginEntry>("/plugins/x/plugin.config");
    entry->m_desc = desc;
    manager.m_plugins.push_back(std::move(entry));
}

// An empty manager and a null one both give an empty text.
TEST(InstalledPluginsText, OneLinePerPluginInLoadOrder)
{
    CPluginManager manager;
    EXPECT_EQ(InstalledPluginsText(&manager), "");
    EXPECT_EQ(InstalledPluginsText(nullptr), "");
    AddPlugin(manager, "Zulu renderer");
    AddPlugin(manager, "");
    AddPlugin(manager, "Alpha decoder");
    // Each description is followed by a newline, in the order added rather than sorted. The empty
    // description still takes its own line, which is the blank line between the two.
    EXPECT_EQ(InstalledPluginsText(&manager), "Zulu renderer\n\nAlpha decoder\n");
}

// Converts through localtime_r in the machine's own zone, so the expected text matches a local
// display. The 19-character result fits the 32-character buffer.
std::string LocalTime(time_t seconds)
{
    char text[32];
    std::tm parts{};
    localtime_r(&seconds, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

TEST(FileFacts, DescribeAFile)
{
    qvtest::TempDir dir("qv-facts");
    const fs::path file = dir / "Clip.Mp4";
    // 1536 bytes is 1.5 × 1024, so the size reads "1.5 KB (1,536 bytes)".
    qvtest::WriteBytes(file, std::string(1536, 'x'));
    const time_t modified = 1'000'000'000;
    const time_t accessed = 1'100'000'000;
    // utimbuf takes the access time first and the modification time second. The two differ by a
    // hundred million seconds, so a swap would show.
    const utimbuf times{accessed, modified};
    ASSERT_EQ(utime(file.c_str(), &times), 0);

    const FileFacts facts = ReadFileFacts(qvtest::Wx(file));
    EXPECT_TRUE(facts.exists);
    EXPECT_EQ(facts.name, "Clip.Mp4");
    EXPECT_EQ(facts.folder, qvtest::Wx(dir.Path()));
    // The mixed-case extension "Mp4" is still recognised and shown upper-cased in the type.
    EXPECT_EQ(facts.type, "MP4 file");
    EXPECT_EQ(facts.size, "1.5 KB (1,536 bytes)");
    EXPECT_EQ(facts.modified.utf8_string(), LocalTime(modified));
    EXPECT_EQ(facts.accessed.utf8_string(), LocalTime(accessed));
    // The status-change time cannot be set through utime, so only its presence is checked.
    EXPECT_FALSE(facts.changed.empty());
}

TEST(FileFacts, DescribeAFolderAndWhatIsGone)
{
    qvtest::TempDir dir("qv-facts");
    fs::create_directory(dir / "sub");
    qvtest::WriteBytes(dir / "sub" / "a", "");
    qvtest::WriteBytes(dir / "sub" / ".hidden", "");
    fs::create_directory(dir / "sub" / "inner");

    // The trailing slash is deliberate: the name must still be the last folder component, "sub".
    const FileFacts folder = ReadFileFacts(qvtest::Wx(dir / "sub") + "/");
    EXPECT_EQ(folder.name, "sub");
    EXPECT_EQ(folder.type, "Folder");
    // Three items: the plain file, the hidden file and the subfolder all count.
    EXPECT_EQ(folder.size, "3 items");

    const FileFacts plain = ReadFileFacts(qvtest::Wx(dir / "sub" / "a"));
    EXPECT_EQ(plain.type, "File");
    EXPECT_EQ(plain.size, "0 bytes");

    const FileFacts gone = ReadFileFacts(qvtest::Wx(dir / "missing.txt"));
    EXPECT_FALSE(gone.exists);
    EXPECT_EQ(gone.name, "missing.txt");
    EXPECT_EQ(gone.type, "Not found");
    EXPECT_TRUE(gone.size.empty());
    EXPECT_TRUE(gone.modified.empty());

    // The root keeps "/" as its name and has no folder above it.
    const FileFacts root = ReadFileFacts("/");
    EXPECT_EQ(root.name, "/");
    EXPECT_EQ(root.folder, "");
    EXPECT_EQ(root.type, "Folder");
}

// The Express edition links this part; it must not bring the property grid or aui with it.
TEST(SharedPart, LoadsNeitherThePropertyGridNorAui)
{
    std::vector<std::string> libraries;
    // Visits every loaded object. Returning 0 from the callback keeps the iteration going to the
    // end.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out)
        {
            static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &libraries);
    bool core = false;
    for (const std::string& library : libraries)
    {
        core |= library.find("wx_gtk3u_core") != std::string::npos;
        EXPECT_EQ(library.find("propgrid"), std::string::npos) << library;
        EXPECT_EQ(library.find("_aui"), std::string::npos) << library;
    }
    EXPECT_TRUE(core) << "the check looks at the libraries wxWidgets' windows need";
}

// Below 1024 only the count is shown, singular for exactly 1. From 1024 up the count is divided by
// the largest fitting power of 1024 and shown with one decimal. For example, UINT64_MAX / 2^60 is
// 15.9999…, which rounds to "16.0 EB".
TEST(FileFacts, ByteCountsInBinaryUnits)
{
    EXPECT_EQ(FormatByteCount(0), "0 bytes");
    EXPECT_EQ(FormatByteCount(1), "1 byte");
    EXPECT_EQ(FormatByteCount(1023), "1023 bytes");
    EXPECT_EQ(FormatByteCount(1024), "1.0 KB (1,024 bytes)");
    EXPECT_EQ(FormatByteCount(2 * 1024 * 1024), "2.0 MB (2,097,152 bytes)");
    EXPECT_EQ(FormatByteCount(5'368'709'120ULL), "5.0 GB (5,368,709,120 bytes)");
    EXPECT_EQ(FormatByteCount(UINT64_MAX), "16.0 EB (18,446,744,073,709,551,615 bytes)");
}
} // namespace
