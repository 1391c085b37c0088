/*
 * Tests the CConfig store, a single instance kept by CConfig::Instance, whose values are set in
 * memory, saved as an XML file and read back. Each test runs on a fresh instance in its own
 * temporary folder. Deleting the instance stands for a program restart, and the next Instance call
 * builds an empty one. Parameterized suites feed well-formed, malformed and hostile files to Load.
 * Other tests show what Save does with a missing file, file permissions, a symbolic link, a failed
 * write and a path that cannot hold a file.
 */
#include "engine/Config.h"
#include "engine/UserMessages.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>
#include <wx/init.h>

namespace fs = std::filesystem;
using qvtest::ReadBytes;
using qvtest::WriteBytes;
using qvtest::Wx;

namespace
{
// Every file under a folder with its contents, to show that a failed save changed nothing.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : "<dir>";
    return files;
}

class ConfigTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(CConfig::Instance(), nullptr); }
    // Deleting here makes the next test start from an empty store.
    void TearDown() override { delete CConfig::Instance(); }

    // A fresh store as the next program run sees it.
    CConfig& Restart()
    {
        // References to the deleted store must not be used after this; callers use the returned
        // one.
        delete CConfig::Instance();
        return *CConfig::Instance();
    }

    qvtest::TempDir m_tempDir{"qv-config"};
    // This refers into m_tempDir, so it must stay declared after it.
    const fs::path& m_dir = m_tempDir.Path();
};

TEST_F(ConfigTest, InstanceIsSingleAndFreshAfterDelete)
{
    CConfig* first = CConfig::Instance();
    EXPECT_EQ(first, CConfig::Instance());
    first->SetValue("G_Left", "10");
    // A value that was set but never saved does not survive.
    EXPECT_EQ(Restart().GetValue("G_Left"), "");
}

TEST_F(ConfigTest, GetValueOfUnknownNameIsEmpty)
{
    CConfig& config = *CConfig::Instance();
    config.SetValue("G_Known", "1");
    EXPECT_EQ(config.GetValue("G_Unknown"), "");
    EXPECT_EQ(config.GetValue("g_known"), "") << "names are compared exactly";
}

TEST_F(ConfigTest, SavedValuesComeBackAfterRestart)
{
    // Escaped markup characters, leading, trailing and all-blank spaces, non-ASCII text, a
    // newline, a colon in a name and a non-ASCII name must each come back exactly.
    const std::map<wxString, wxString> values = {
        {"G_Empty", ""},
        {"G_Markup", "<a href=\"x\">&amp; 'q'</a>"},
        {"G_Path", "/home/user/My Videos/out"},
        {"G_Padded", "  two spaces  "},
        {"G_Blank", "   "},
        {"G_Unicode", wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                                         "e \xE2\x82\xAC \xF0\x9F\x8E\xAC")},
        {"V_Lines", "one\ntwo"},
        {"ns:name", "colon"},
        {wxString::FromUTF8("\xC3\xA9t\xC3\xA9"), "non-ASCII name"},
    };
    const fs::path file = m_dir / "Quorvex.cfg";
    CConfig& config = *CConfig::Instance();
    // Loading a file that does not exist yet answers -1 but still sets the file the later Save
    // writes.
    EXPECT_EQ(config.Load(Wx(file)), -1);
    for (const auto& [name, value] : values)
        config.SetValue(name, value);
    config.SetValue("G_Replaced", "old");
    config.SetValue("G_Replaced", "new");
    ASSERT_EQ(config.Save(), 0);

    const std::string bytes = ReadBytes(file);
    // rfind with start 0 matches only at the very beginning, so the declaration must open the
    // file.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("<config version=\"1.0\">"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n <G_Path>"), std::string::npos) << "indentation step of 1";

    CConfig& reloaded = Restart();
    ASSERT_EQ(reloaded.Load(Wx(file)), 0);
    for (const auto& [name, value] : values)
        EXPECT_EQ(reloaded.GetValue(name), value) << name;
    EXPECT_EQ(reloaded.GetValue("G_Replaced"), "new");
}

TEST_F(ConfigTest, EntriesXmlCannotHoldAreLeftOutAndTheRestStaysReadable)
{
    const fs::path file = m_dir / "Quorvex.cfg";
    CConfig& config = *CConfig::Instance();
    config.Load(Wx(file));
    // None of these names is a valid XML element name, so Save leaves them out.
    const wxString badNames[] = {"", "two words", "1st", "a<b", "-dash"};
    for (const wxString& name : badNames)
        config.SetValue(name, "lost");
    config.SetValue("G_Control", wxString("a\x01b"));
    // A control character and a Unicode noncharacter cannot appear in XML text, so these values
    // are dropped too. G_Kept shows that the file written around them still loads.
    config.SetValue("G_NonCharacter", wxString(wxUniChar(0xFFFE)));
    config.SetValue("G_Kept", "kept");
    config.SetValue("G_CarriageReturn", "a\r\nb");
    EXPECT_EQ(config.GetValue(""), "lost") << "an empty name is stored in memory";
    ASSERT_EQ(config.Save(), 0);

    CConfig& reloaded = Restart();
    ASSERT_EQ(reloaded.Load(Wx(file)), 0);
    EXPECT_EQ(reloaded.GetValue("G_Kept"), "kept") << ReadBytes(file);
    // An XML reader turns a raw CR LF into LF, so this passing means the saved form keeps the
    // carriage return.
    EXPECT_EQ(reloaded.GetValue("G_CarriageReturn"), "a\r\nb");
    for (const wxString& name : badNames)
        EXPECT_EQ(reloaded.GetValue(name), "") << name;
    EXPECT_EQ(reloaded.GetValue("G_Control"), "");
    EXPECT_EQ(reloaded.GetValue("G_NonCharacter"), "");
}

// One file for ReadsChildrenOfWhateverRoot: the label names the instance, the bytes are written as
// they stand, and expected lists every entry the load must give.
struct LoadCase
{
    const char* label;
    std::string bytes;
    std::map<wxString, wxString> expected;
};

// Lets gtest print the label instead of the raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.label;
}

class ConfigLoadTest : public ConfigTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(ConfigLoadTest, ReadsChildrenOfWhateverRoot)
{
    const LoadCase& c = GetParam();
    const fs::path file = m_dir / "Quorvex.cfg";
    WriteBytes(file, c.bytes);
    CConfig& config = *CConfig::Instance();
    config.SetValue("G_Before", "from an earlier load");

    EXPECT_EQ(config.Load(Wx(file)), 0);
    EXPECT_EQ(config.GetValue("G_Before"), "") << "an existing file replaces the store";
    for (const auto& [name, value] : c.expected)
        EXPECT_EQ(config.GetValue(name), value) << name;

    // Nothing beyond the expected entries: saving and reading back gives the same set.
    ASSERT_EQ(config.Save(), 0);
    std::map<wxString, wxString> reread;
    CConfig& again = Restart();
    again.Load(Wx(file));
    for (const auto& [name, value] : c.expected)
        reread[name] = again.GetValue(name);
    EXPECT_EQ(reread, c.expected);
    EXPECT_EQ(again.GetValue("comment"), "");
    EXPECT_EQ(again.GetValue("text"), "");
}

// OtherRoot: the root's name and attributes are ignored, and an empty element gives an empty
// value. DeclaredEncoding: the value is read in the encoding the declaration names and compared in
// its UTF-8 form. The last three: a file that is not well-formed XML still loads with 0 and leaves
// the store empty.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigLoadTest,
    testing::Values(
        LoadCase{"OtherRoot",
                 "<?xml version=\"1.0\"?>\n<settings version=\"9\"><A>1</A><B/></settings>",
                 {{"A", "1"}, {"B", ""}}},
        LoadCase{"LaterWins", "<config><A>1</A><A>2</A></config>", {{"A", "2"}}},
        LoadCase{"CommentsAndTextIgnored",
                 "<config>loose text<!-- note --><A>1</A><?pi x?></config>",
                 {{"A", "1"}}},
        LoadCase{"DeclaredEncoding",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><config><A>caf\xE9</A></config>",
                 {{"A", wxString::FromUTF8("caf\xC3\xA9")}}},
        LoadCase{"Malformed", "<config><A>1</A>", {}}, LoadCase{"NotXml", "G_Left=10\n", {}},
        LoadCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<LoadCase>& instance) { return instance.param.label; });

// Lines the store writes to the error log; a box would be a fault, since the store has none.
class LogLines : public IUserMessagePort
{
public:
    // Installs itself as the message port for its lifetime and puts the earlier port back when
    // destroyed; copying is deleted so that the restore happens once.
    LogLines() : m_previous(SetUserMessagePort(this)) {}
    ~LogLines() override { SetUserMessagePort(m_previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    int ShowMessage(const UserMessage& message) override
    {
        ADD_FAILURE() << "unexpected box: " << message.text;
        // The box fails the test but still answers wxOK, so the store goes on.
        return wxOK;
    }
    void LogError(const wxString& text) override { m_lines.push_back(text.utf8_string()); }

    std::vector<std::string> m_lines;

private:
    IUserMessagePort* m_previous;
};

struct HostileCase
{
    const char* label;
    std::string bytes;
    const char* logged; // a part of the one log line expected; null: no line
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.label;
}

class ConfigHostileFileTest : public ConfigTest, public testing::WithParamInterface<HostileCase>
{
};

// Whatever the file holds, loading ends, and the program starts with no settings.
TEST_P(ConfigHostileFileTest, StartsWithAnEmptyStore)
{
    const HostileCase& c = GetParam();
    const fs::path file = m_dir / "Quorvex.cfg";
    WriteBytes(file, c.bytes);
    CConfig& config = *CConfig::Instance();
    // A name set before the load must be gone after it, as with a well-formed file.
    config.SetValue("a", "from an earlier load");
    LogLines log;

    EXPECT_EQ(config.Load(Wx(file)), 0);
    EXPECT_EQ(config.GetValue("a"), "");
    EXPECT_EQ(config.GetValue("G_Left"), "");
    if (c.logged)
    {
        // Exactly one line, naming both the reason and the file's path.
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_NE(log.m_lines[0].find(c.logged), std::string::npos) << log.m_lines[0];
        EXPECT_NE(log.m_lines[0].find(file.string()), std::string::npos) << log.m_lines[0];
    }
    else
        EXPECT_TRUE(log.m_lines.empty());

    // The next save writes a readable file again.
    config.SetValue("G_Left", "3");
    ASSERT_EQ(config.Save(), 0);
    EXPECT_EQ(Restart().Load(Wx(file)), 0);
    EXPECT_EQ(CConfig::Instance()->GetValue("G_Left"), "3");
}

// A well-formed settings file; the Truncated case keeps only its first half.
const std::string kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"1.0\">\n"
    " <G_Left>10</G_Left>\n <G_Top>20</G_Top>\n</config>\n";

// The first four cases are refused without a log line; the rest are refused for a limit and logged
// with a part naming it. LargerThanAnyRealFile's value alone is 9 << 20 = 9437184 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigHostileFileTest,
    testing::Values(
        HostileCase{"Truncated", kSettings.substr(0, kSettings.size() / 2), nullptr},
        HostileCase{"RandomBytes", hostile::RandomBytes(16, 65536), nullptr},
        HostileCase{"InvalidUtf8", "<config><G_Left>1\xC3\x28</G_Left></config>", nullptr},
        HostileCase{"NulByte", "<config><G_Left>1" + std::string(1, '\0') + "</G_Left></config>",
                    nullptr},
        HostileCase{"DeepNesting", hostile::DeepNesting("config", 200000), "nests elements"},
        HostileCase{"DeepNestingUnclosed", hostile::DeepNesting("config", 200000, true),
                    "nests elements"},
        HostileCase{"ManyElements", hostile::ManyElements("config", "a", 300000), "nodes"},
        HostileCase{"EntityExpansion", hostile::EntityExpansion("config"), "entities"},
        HostileCase{"LargerThanAnyRealFile",
                    "<config><a>" + std::string(9 << 20, 'x') + "</a></config>", "bytes"}),
    [](const testing::TestParamInfo<HostileCase>& instance) { return instance.param.label; });

TEST_F(ConfigTest, LongValueIsReadWhole)
{
    const fs::path file = m_dir / "Quorvex.cfg";
    // LongText is given 6 << 20 = 6291456. Because LargerThanAnyRealFile is refused, these two
    // tests bound where the store's size limit may lie. The entry after the long value shows that
    // reading goes on past it.
    const std::string text = hostile::LongText(6 << 20);
    WriteBytes(file, "<config><G_Long>" + text + "</G_Long><G_Left>1</G_Left></config>");
    CConfig& config = *CConfig::Instance();
    ASSERT_EQ(config.Load(Wx(file)), 0);
    EXPECT_EQ(config.GetValue("G_Long"), wxString::FromUTF8(text));
    EXPECT_EQ(config.GetValue("G_Left"), "1");
}

TEST_F(ConfigTest, MissingFileKeepsValuesAndLaterSaveWritesThere)
{
    const fs::path first = m_dir / "first.cfg";
    WriteBytes(first, "<config><G_Left>5</G_Left></config>");
    CConfig& config = *CConfig::Instance();
    ASSERT_EQ(config.Load(Wx(first)), 0);
    config.SetValue("G_Top", "7");

    const fs::path missing = m_dir / "missing.cfg";
    // A missing file answers -1 and keeps the values in memory, but Save now writes to the missing
    // path.
    EXPECT_EQ(config.Load(Wx(missing)), -1);
    EXPECT_EQ(config.GetValue("G_Left"), "5");
    EXPECT_EQ(config.GetValue("G_Top"), "7");

    ASSERT_EQ(config.Save(), 0);
    ASSERT_TRUE(fs::exists(missing));
    CConfig& reloaded = Restart();
    ASSERT_EQ(reloaded.Load(Wx(missing)), 0);
    EXPECT_EQ(reloaded.GetValue("G_Left"), "5");
    EXPECT_EQ(reloaded.GetValue("G_Top"), "7");
}

TEST_F(ConfigTest, SaveWithoutLoadHasNowhereToWrite)
{
    CConfig::Instance()->SetValue("G_Left", "1");
    // With no Load the store has no file to write, so Save answers -1.
    EXPECT_EQ(CConfig::Instance()->Save(), -1);
}

TEST_F(ConfigTest, SaveKeepsPermissionsOfTheReplacedFile)
{
    const fs::path file = m_dir / "Quorvex.cfg";
    WriteBytes(file, "<config/>");
    // Owner read and write plus group read; Save must leave the replaced file with exactly these
    // bits.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CConfig& config = *CConfig::Instance();
    ASSERT_EQ(config.Load(Wx(file)), 0);
    config.SetValue("G_Left", "1");
    ASSERT_EQ(config.Save(), 0);
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(ReadBytes(file).find("<G_Left>1</G_Left>"), std::string::npos);
}

// Settings kept elsewhere and linked beside the program stay linked, and the next run reads
// what this one stored.
TEST_F(ConfigTest, SaveWritesALinkedSettingsFileAtItsTarget)
{
    fs::create_directory(m_dir / "dotfiles");
    const fs::path kept = m_dir / "dotfiles" / "Quorvex.cfg";
    const fs::path file = m_dir / "Quorvex.cfg";
    WriteBytes(kept, "<config><G_Left>1</G_Left></config>");
    // The relative link target is resolved from the link's folder, here m_dir.
    fs::create_symlink("dotfiles/Quorvex.cfg", file);
    CConfig& config = *CConfig::Instance();
    ASSERT_EQ(config.Load(Wx(file)), 0);
    config.SetValue("G_Left", "2");
    ASSERT_EQ(config.Save(), 0);
    // The link itself must survive the save, and the new value must reach the file it points to.
    EXPECT_TRUE(fs::is_symlink(file));
    CConfig& next = Restart();
    ASSERT_EQ(next.Load(Wx(kept)), 0);
    EXPECT_EQ(next.GetValue("G_Left"), "2");
}

// Lowers the largest file this process may write, so the next write fails with EFBIG as on a
// full disk (tests run as root, so permissions alone cannot make a write fail).
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. SIGXFSZ is ignored because by default it ends the process;
    // when it is ignored, the write fails with EFBIG instead.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Restores both the limit and the handler, so the limit ends with the scope.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int);
};

TEST_F(ConfigTest, FailedWriteKeepsThePreviousFileByteForByte)
{
    const fs::path file = m_dir / "Quorvex.cfg";
    const std::string previous = "<config>\n <G_Left>5</G_Left>\n</config>\n";
    WriteBytes(file, previous);
    CConfig& config = *CConfig::Instance();
    ASSERT_EQ(config.Load(Wx(file)), 0);
    // 4096 characters make the saved file larger than the 1024-byte limit below.
    config.SetValue("G_Long", wxString('x', 4096));
    const auto before = Snapshot(m_dir);
    {
        FileSizeLimit limit(1024);
        EXPECT_EQ(config.Save(), -1);
    }
    EXPECT_EQ(ReadBytes(file), previous);
    EXPECT_EQ(Snapshot(m_dir), before) << "no temporary file is left behind";

    ASSERT_EQ(config.Save(), 0) << "the same store saves once the write can succeed";
    EXPECT_EQ(Restart().Load(Wx(file)), 0);
    EXPECT_EQ(CConfig::Instance()->GetValue("G_Long").length(), 4096u);
}

TEST_F(ConfigTest, SaveToAPathThatCannotHoldAFileFails)
{
    // Two paths where no file can be made: one whose parent is a plain file, and one that is
    // itself a folder holding a file.
    const fs::path blocker = m_dir / "plain-file";
    WriteBytes(blocker, "not a folder");
    const fs::path folder = m_dir / "Quorvex.cfg";
    fs::create_directory(folder);
    WriteBytes(folder / "inside", "kept");

    for (const fs::path& path : {blocker / "Quorvex.cfg", folder})
    {
        SCOPED_TRACE(path.string());
        CConfig& config = Restart();
        EXPECT_EQ(config.Load(Wx(path)), -1);
        config.SetValue("G_Left", "1");
        const auto before = Snapshot(m_dir);
        // The failed save must change nothing under m_dir, including the file inside the folder.
        EXPECT_EQ(config.Save(), -1);
        EXPECT_EQ(Snapshot(m_dir), before);
    }
}
} // namespace
