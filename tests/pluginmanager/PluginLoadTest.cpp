// The plug-in manager against real plug-in libraries laid out in temporary Plugins
// trees: reading plugin.config, loading, failures, order, the working directory and
// unloading.
#include "engine/PluginManager.h"
#include "engine/UserMessages.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

namespace fs = std::filesystem;
using qvtest::WriteBytes;
using qvtest::Wx;

namespace
{
const char* const kLoadFailedText = "Load plugin '%s' failed, you can download and install newest "
                                    "codec packages from download menu.";

// Everything goes through the message port; a line in wxLog would be a second channel.
class LogRecorder : public wxLog
{
public:
    // Error and fatal-error lines only; every test expects this to stay empty.
    std::vector<std::string> m_errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // wxLog levels grow less severe as they rise, so <= wxLOG_Error keeps fatal errors and
        // errors and drops warnings, info and debug.
        if (level <= wxLOG_Error)
            m_errors.push_back(msg.utf8_string());
    }
};

std::string Config(const std::string& body)
{
    // Wraps a body in the XML declaration and the plugin root element.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n" + body + "\n</plugin>\n";
}

// AddPlugin always copies the library under this name, so one lib element serves every test.
const std::string kLib = "<lib>fake.so</lib>";

bool IsLoaded(const fs::path& library)
{
    // RTLD_NOLOAD only succeeds for a library already resident and does not load it; the dlclose
    // drops the reference that this dlopen added, so checking leaves the count as it was.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// How many times the host asked the plug-in for this filter; -1 when there is none.
int Requests(IMMFilter* filter)
{
    int count = -1;
    // This only means "requests" for filters from the fake plug-in, whose GetPinCount returns how
    // often GetFilter handed that filter out.
    if (filter)
        filter->GetPinCount(&count);
    return count;
}

std::vector<std::string> Names(const std::vector<CProfileEntry*>& profiles)
{
    std::vector<std::string> names;
    // Converts to UTF-8 so results compare directly with vectors of std::string literals.
    for (const CProfileEntry* profile : profiles)
        names.push_back(profile->m_name.utf8_string());
    return names;
}

std::vector<std::string> Strings(const std::vector<wxString>& texts)
{
    std::vector<std::string> result;
    for (const wxString& text : texts)
        result.push_back(text.utf8_string());
    return result;
}

// Each test gets a fresh temporary root holding an empty Plugins folder, a manager aimed at it, a
// captured wxLog and the working directory recorded, so the loader can be checked for changing it.
class PluginTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pluginsDir = m_root / "Plugins";
        fs::create_directory(m_pluginsDir);
        m_startDir = fs::current_path();
        // SetActiveTarget returns the previous target, which TearDown puts back before m_log is
        // destroyed with the fixture.
        m_previousLog = wxLog::SetActiveTarget(&m_log);
        m_manager.m_pluginsDir = Wx(m_pluginsDir);
    }

    // Unloading comes first so the libraries are released while the log target and working
    // directory are still in the test's state.
    void TearDown() override
    {
        m_manager.UnloadPlugins();
        wxLog::SetActiveTarget(m_previousLog);
        // Some tests move the working directory into the temporary root, and this puts it back
        // before that root is removed.
        fs::current_path(m_startDir);
    }

    // A plug-in folder with its plugin.config and, when given, a copy of a library
    // under the name that the configs of these tests use.
    fs::path AddPlugin(const std::string& folder, const std::string& config,
                       const char* library = QV_FAKE_GOOD)
    {
        const fs::path dir = m_pluginsDir / folder;
        fs::create_directories(dir);
        WriteBytes(dir / "plugin.config", config);
        // A null library leaves the folder without fake.so although its config still names it,
        // which the failure tests rely on.
        if (library)
            fs::copy_file(library, dir / "fake.so", fs::copy_options::overwrite_existing);
        return dir;
    }

    qvtest::TempDir m_tempDir{"qv-plugins"};
    // Members initialise in declaration order, so m_tempDir must be declared before this reference
    // to its path.
    const fs::path& m_root = m_tempDir.Path();
    fs::path m_pluginsDir;
    fs::path m_startDir;
    qvtest::MessageRecorder m_messages;
    LogRecorder m_log;
    wxLog* m_previousLog = nullptr;
    // Declared last, so it is destroyed first, while the recorders it reports through still exist.
    CPluginManager m_manager;
};

TEST_F(PluginTreeTest, GoodPluginIsReadWhole)
{
    const fs::path dir = AddPlugin("good", Config(R"(
        <name>Good</name><desc>Good codecs</desc><version>1.2.3</version>
        )" + kLib + R"(
        <decoder><extension>ignored=1</extension><extension>avi=5|MKV=3|ogg</extension></decoder>
        <transer/>
        <encoder>
          <categories>
            <category name="Video" path="profiles/video">
              <profile name="High" group="b" file="high.profile"/>
              <profile name="Low" group="a" file="low.profile"/>
              <profile group="z" file="nameless.profile"/>
              <other name="Ignored"/>
            </category>
            <category name="Flat" path=""><profile name="Plain" file="plain.profile"/></category>
            <category path="x"><profile name="Orphan" file="o.profile"/></category>
            <other><category name="Elsewhere"/></other>
          </categories>
          <category name="NotInCategories"/>
        </encoder>
        <render/>
        <unknown>x</unknown>)"));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    CPluginEntry& entry = *m_manager.m_plugins[0];
    EXPECT_EQ(entry.m_configPath, Wx(dir / "plugin.config"));
    EXPECT_EQ(entry.GetFolder(), Wx(dir));
    EXPECT_EQ(entry.m_name, "Good");
    EXPECT_EQ(entry.m_desc, "Good codecs");
    EXPECT_EQ(entry.m_version, "1.2.3");
    ASSERT_NE(entry.m_extensions, nullptr);
    // Only the last extension element counts, so ignored=1 is dropped; keys are lower-cased (MKV
    // to mkv), and an entry without =n gets 0.
    EXPECT_EQ(*entry.m_extensions, (ExtensionTable{{"avi", 5}, {"mkv", 3}, {"ogg", 0}}));

    // Each role is the plug-in's filter of that kind, asked for once.
    EXPECT_NE(dynamic_cast<IMMSourceFilter*>(entry.m_sourceFilter), nullptr);
    EXPECT_NE(dynamic_cast<IMMTransFilter*>(entry.m_transFilter), nullptr);
    EXPECT_NE(dynamic_cast<IMMMuxerFilter*>(entry.m_muxerFilter), nullptr);
    EXPECT_NE(dynamic_cast<IMMRenderFilter*>(entry.m_renderFilter), nullptr);
    // Each role holds only the interface of its own kind, not merely some filter.
    EXPECT_EQ(dynamic_cast<IMMTransFilter*>(entry.m_sourceFilter), nullptr);
    EXPECT_EQ(dynamic_cast<IMMSourceFilter*>(entry.m_muxerFilter), nullptr);
    for (IMMFilter* filter :
         {entry.m_sourceFilter, entry.m_transFilter, entry.m_muxerFilter, entry.m_renderFilter})
        EXPECT_EQ(Requests(filter), 1);
    ASSERT_NE(entry.m_library, nullptr);
    EXPECT_TRUE(entry.m_library->IsLoaded());
    EXPECT_NE(entry.m_info, nullptr);

    // The nameless category, the category outside categories and the one directly under encoder
    // are all dropped; the two kept names come back sorted.
    EXPECT_EQ(Strings(m_manager.m_categoryNames), (std::vector<std::string>{"Flat", "Video"}));
    ASSERT_EQ(m_manager.m_categories.size(), 2u);
    CProfileCategory& video = *m_manager.m_categories.at("Video");
    EXPECT_EQ(video.m_name, "Video");
    // Profiles are ordered by group, so Low (group a) comes before High (group b); the nameless
    // profile and the other element are skipped.
    EXPECT_EQ(Names(video.m_profiles), (std::vector<std::string>{"Low", "High"}));
    const CProfileEntry* low = video.FindProfile("Low");
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->m_owner, &entry);
    EXPECT_EQ(low->m_category, &video);
    EXPECT_EQ(low->m_group, "a");
    // A profile's file is the plug-in folder, then the category path, then the file attribute; an
    // empty path joins the folder and file directly.
    EXPECT_EQ(low->m_file, Wx(dir / "profiles/video/low.profile"));
    const CProfileEntry* plain = m_manager.m_categories.at("Flat")->FindProfile("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_group, "");
    EXPECT_EQ(plain->m_file, Wx(dir / "plain.profile"));

    // Matching ignores case: .MKV finds the mkv entry, while .wav, which is not in the table,
    // finds no plug-in.
    EXPECT_EQ(m_manager.FindDecoder("/media/clip.MKV", {}), &entry);
    EXPECT_EQ(m_manager.FindDecoder("/media/clip.wav", {}), nullptr);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_messages.Logged().empty());
    EXPECT_TRUE(m_log.m_errors.empty());
    EXPECT_EQ(fs::current_path(), m_startDir);

    m_manager.UnloadPlugins();
    EXPECT_TRUE(m_manager.m_plugins.empty());
    EXPECT_TRUE(m_manager.m_categories.empty());
    EXPECT_TRUE(m_manager.m_categoryNames.empty());
    // Unloading releases the library itself, not just the manager's records.
    EXPECT_FALSE(IsLoaded(dir / "fake.so"));
}

TEST_F(PluginTreeTest, MissingOrMalformedConfigIsSkippedSilently)
{
    AddPlugin("a_missing", "", QV_FAKE_GOOD);
    fs::remove(m_pluginsDir / "a_missing" / "plugin.config");
    const fs::path malformed = AddPlugin("b_malformed", "<plugin>" + kLib + "<name>x</plugin>");
    AddPlugin("c_empty", "");
    AddPlugin("d_text", "just some text");
    AddPlugin("e_good", Config("<name>Good</name>" + kLib));
    // A plugin.config lying directly in Plugins is a file, not a plug-in folder, so it is never
    // read.
    WriteBytes(m_pluginsDir / "plugin.config", Config("<name>File</name>"));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    EXPECT_EQ(m_manager.m_plugins[0]->m_name, "Good");
    // The XML is parsed in full before any library is opened, so a config that fails to parse
    // never loads its lib.
    EXPECT_FALSE(IsLoaded(malformed / "fake.so"));
    // Direct calls fail the same way and add no entry, including a folder that does not exist.
    for (const char* folder : {"a_missing", "b_malformed", "c_empty", "d_text", "nonexistent"})
        EXPECT_EQ(m_manager.LoadPluginConfig(Wx(m_pluginsDir / folder)), -1) << folder;
    EXPECT_EQ(m_manager.m_plugins.size(), 1u);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_messages.Logged().empty());
    EXPECT_TRUE(m_log.m_errors.empty());
    EXPECT_EQ(fs::current_path(), m_startDir);
}

struct HostileConfigCase
{
    const char* label;
    std::string bytes;
    // Parse failures are silent; only configs that trip a size or depth limit log one line.
    const char* logged; // a part of the one log line expected; null: skipped without a word
};

// Without this gtest would print the raw bytes of each case, several megabytes for some of them,
// so only the label is printed.
void PrintTo(const HostileConfigCase& c, std::ostream* os)
{
    *os << c.label;
}

class HostileConfigTest : public PluginTreeTest,
                          public testing::WithParamInterface<HostileConfigCase>
{
};

// Whatever a plugin.config holds, loading ends, that plug-in is skipped and the next one loads.
TEST_P(HostileConfigTest, PluginIsSkippedAndLoadingGoesOn)
{
    const HostileConfigCase& c = GetParam();
    const fs::path dir = AddPlugin("a_hostile", c.bytes);
    AddPlugin("b_good", Config("<name>Good</name>" + kLib));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    EXPECT_EQ(m_manager.m_plugins[0]->m_name, "Good");
    // Nothing the hostile config declared, such as categories, may survive its rejection.
    EXPECT_TRUE(m_manager.m_categories.empty());
    EXPECT_FALSE(IsLoaded(dir / "fake.so"));
    EXPECT_EQ(fs::current_path(), m_startDir);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_log.m_errors.empty());
    if (c.logged)
    {
        ASSERT_EQ(m_messages.Logged().size(), 1u);
        const std::string line = m_messages.Logged()[0];
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        // The log line must name the offending config file so it can be found.
        EXPECT_NE(line.find((dir / "plugin.config").string()), std::string::npos) << line;
    }
    else
        EXPECT_TRUE(m_messages.Logged().empty());
}

// A valid config whose tail the Truncated case cuts off, leaving its closing tags missing.
const std::string kRealConfig =
    Config("<name>N</name>" + kLib +
           R"(<encoder><categories><category name="C" path="p"><profile name="P" file="f"/>
    </category></categories></encoder>)");

// The first four cases are parse errors and skipped silently; the rest parse, so a limit has to
// stop them, and each logs a line naming the limit; 9 << 20 is a 9 MiB description.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileConfigTest,
    testing::Values(
        HostileConfigCase{"Truncated", kRealConfig.substr(0, kRealConfig.size() - 20), nullptr},
        HostileConfigCase{"RandomBytes", hostile::RandomBytes(104, 65536), nullptr},
        HostileConfigCase{"InvalidUtf8", Config("<name>\xC3\x28</name>" + kLib), nullptr},
        HostileConfigCase{"NulByte", Config("<name>a" + std::string(1, '\0') + "</name>" + kLib),
                          nullptr},
        HostileConfigCase{"DeepNesting", Config(kLib + hostile::DeepNesting("encoder", 200000)),
                          "nests elements"},
        HostileConfigCase{"DeepNestingUnclosed",
                          Config(kLib + hostile::DeepNesting("encoder", 200000, true)),
                          "nests elements"},
        HostileConfigCase{"ManyProfiles",
                          Config(kLib + "<encoder><categories><category name=\"C\">" +
                                 hostile::Repeat("<profile name=\"P\" file=\"f\"/>", 100000) +
                                 "</category></categories></encoder>"),
                          "nodes"},
        HostileConfigCase{"EntityExpansion", hostile::EntityExpansion("plugin"), "entities"},
        HostileConfigCase{"LargerThanAnyRealFile",
                          Config(kLib + "<desc>" + std::string(9 << 20, 'x') + "</desc>"),
                          "bytes"}),
    [](const testing::TestParamInfo<HostileConfigCase>& instance) { return instance.param.label; });

TEST_F(PluginTreeTest, LongTextsAreReadWhole)
{
    // A description of 4 << 20 and about a million repeated extensions must load whole, so the
    // size limit lies above this file while the 9 MiB hostile case still exceeds it.
    const std::string desc = hostile::LongText(4 << 20);
    const std::string extensions = "avi=5|" + hostile::Repeat("e|", 1 << 20) + "mkv=3";
    AddPlugin("p", Config("<desc>" + desc + "</desc>" + kLib + "<decoder><extension>" + extensions +
                          "</extension></decoder>"));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    const CPluginEntry& entry = *m_manager.m_plugins[0];
    EXPECT_EQ(entry.m_desc, wxString::FromUTF8(desc));
    ASSERT_NE(entry.m_extensions, nullptr);
    // A million repeats of e collapse into a single entry with the default 0.
    EXPECT_EQ(*entry.m_extensions, (ExtensionTable{{"avi", 5}, {"e", 0}, {"mkv", 3}}));
    EXPECT_TRUE(m_messages.Logged().empty());
}

// Garbage writes text as fake.so, Missing leaves it out, and Copy copies the build named in the
// case.
enum class LibraryFile
{
    Garbage,
    Missing,
    Copy,
};

struct LoadFailureCase
{
    const char* label;
    const char* body; // {lib} stands for the lib element
    LibraryFile file;
    const char* library;
    const char* boxName; // the name in the load-failure box; null: no box
    const char* log;     // {path} stands for the library path; null: no log line
};

void PrintTo(const LoadFailureCase& c, std::ostream* os)
{
    *os << c.label;
}

class LoadFailureTest : public PluginTreeTest, public testing::WithParamInterface<LoadFailureCase>
{
};

TEST_P(LoadFailureTest, PluginIsSkippedAndLoadingGoesOn)
{
    const LoadFailureCase& c = GetParam();
    std::string body = c.body;
    // {lib} is five characters long; it is replaced by kLib wherever it sits, which decides
    // whether the description is read before the library.
    body.replace(body.find("{lib}"), 5, kLib);
    // Elements after a failed lib must leave nothing behind either.
    body += R"(<decoder><extension>*=9</extension></decoder>
        <encoder><categories><category name="Lost"><profile name="P" file="p"/></category></categories></encoder>)";
    // Only Copy cases get a real library; the other two are left without one or are given garbage
    // below.
    const fs::path dir =
        AddPlugin("a_failing", Config(body), c.file == LibraryFile::Copy ? c.library : nullptr);
    if (c.file == LibraryFile::Garbage)
        WriteBytes(dir / "fake.so", "this is not a shared library");
    AddPlugin("b_good", Config("<name>Good</name>" + kLib));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    EXPECT_EQ(m_manager.m_plugins[0]->m_name, "Good");
    // The Lost category after the failed lib must not be registered, and neither must the decoder
    // table.
    EXPECT_TRUE(m_manager.m_categoryNames.empty());
    EXPECT_TRUE(m_manager.m_categories.empty());
    EXPECT_EQ(fs::current_path(), m_startDir);
    EXPECT_FALSE(IsLoaded(dir / "fake.so"));

    if (c.boxName)
    {
        ASSERT_EQ(m_messages.Messages().size(), 1u);
        const UserMessage box = m_messages.Messages()[0];
        // The box names the plug-in by its description as read so far.
        EXPECT_EQ(box.text, wxString::Format(kLoadFailedText, wxString::FromUTF8(c.boxName)));
        EXPECT_EQ(box.caption, "Quorvex");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
        EXPECT_EQ(box.parent, nullptr);
    }
    else
        EXPECT_TRUE(m_messages.Messages().empty());

    if (c.log)
    {
        std::string expected = c.log;
        // {path} is six characters long and stands for the absolute path of the failing library.
        expected.replace(expected.find("{path}"), 6, (dir / "fake.so").string());
        EXPECT_EQ(m_messages.Logged(), (std::vector<std::string>{expected}));
    }
    else
        EXPECT_TRUE(m_messages.Logged().empty());
    EXPECT_TRUE(m_log.m_errors.empty());

    // The recorders are cleared so that the direct reload below can be checked to fail quietly,
    // leaving the entry count and working directory unchanged.
    m_messages.Messages().clear();
    m_messages.Logged().clear();
    EXPECT_EQ(m_manager.LoadPluginConfig(Wx(dir)), -1);
    EXPECT_EQ(m_manager.m_plugins.size(), 1u);
    EXPECT_EQ(fs::current_path(), m_startDir);
}

// A library that cannot be opened gives an error box naming the description read before the lib
// element, so "desc after lib" gives an empty name; a library that opens but whose Init is
// missing, fails or hands back no info only logs a line with its path.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    testing::Values(
        LoadFailureCase{"desc before lib", "<desc>Broken codecs</desc>{lib}", LibraryFile::Garbage,
                        nullptr, "Broken codecs", nullptr},
        LoadFailureCase{"desc after lib", "<name>n</name>{lib}<desc>Broken codecs</desc>",
                        LibraryFile::Garbage, nullptr, "", nullptr},
        LoadFailureCase{"missing file", "<desc>Gone</desc>{lib}", LibraryFile::Missing, nullptr,
                        "Gone", nullptr},
        LoadFailureCase{"no Init", "<desc>d</desc>{lib}", LibraryFile::Copy, QV_FAKE_NO_INIT,
                        nullptr, "GetProcAddress Plugin dll '{path}' Init func error."},
        LoadFailureCase{"Init fails", "<desc>d</desc>{lib}", LibraryFile::Copy, QV_FAKE_INIT_FAILS,
                        nullptr, "Get IMMPlugInInfo Failed, Plugin dll '{path}'."},
        LoadFailureCase{"Init gives no info", "<desc>d</desc>{lib}", LibraryFile::Copy,
                        QV_FAKE_NULL_INFO, nullptr,
                        "Get IMMPlugInInfo Failed, Plugin dll '{path}'."}),
    [](const testing::TestParamInfo<LoadFailureCase>& instance)
    {
        std::string name = instance.param.label;
        // gtest parameter names may only hold letters, digits and underscores, so spaces and other
        // characters in the labels become underscores.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct ElementOrderCase
{
    const char* label;
    std::string body;
    // An empty string means a table exists but holds nothing.
    const char* extensions;                 // expected table; null: none
    int source, transform, muxer, renderer; // requests; -1: no filter
    std::vector<std::string> categories;
    bool loaded;
};

void PrintTo(const ElementOrderCase& c, std::ostream* os)
{
    *os << c.label;
}

class ElementOrderTest : public PluginTreeTest, public testing::WithParamInterface<ElementOrderCase>
{
};

// decoder, transer, encoder and render only take effect once an earlier lib has loaded; an entry
// is still kept for a plug-in without a library, holding its texts.
TEST_P(ElementOrderTest, OnlyElementsAfterLibAskThePlugin)
{
    const ElementOrderCase& c = GetParam();
    AddPlugin("p", Config("<name>N</name><desc>D</desc><version>V</version>" + c.body));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    const CPluginEntry& entry = *m_manager.m_plugins[0];
    EXPECT_EQ(entry.m_name, "N");
    EXPECT_EQ(entry.m_desc, "D");
    EXPECT_EQ(entry.m_version, "V");
    if (c.extensions)
    {
        ASSERT_NE(entry.m_extensions, nullptr);
        EXPECT_EQ(*entry.m_extensions, ParseExtensionList(c.extensions));
    }
    else
        EXPECT_EQ(entry.m_extensions, nullptr);
    EXPECT_EQ(Requests(entry.m_sourceFilter), c.source);
    EXPECT_EQ(Requests(entry.m_transFilter), c.transform);
    EXPECT_EQ(Requests(entry.m_muxerFilter), c.muxer);
    EXPECT_EQ(Requests(entry.m_renderFilter), c.renderer);
    EXPECT_EQ(Strings(m_manager.m_categoryNames), c.categories);
    // m_library and m_info are set together, only when the lib element loads.
    EXPECT_EQ(entry.m_library != nullptr, c.loaded);
    EXPECT_EQ(entry.m_info != nullptr, c.loaded);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_messages.Logged().empty());
    EXPECT_TRUE(m_log.m_errors.empty());
}

const std::string kDecoder = "<decoder><extension>avi=1</extension></decoder>";
// An encoder whose one category, named as given, holds a single profile named P.
std::string Encoder(const char* category)
{
    return std::string("<encoder><categories><category name=\"") + category +
           "\"><profile name=\"P\" file=\"p\"/></category></categories></encoder>";
}

// Before a lib, decoder leaves no table and encoder leaves no category; two decoders ask twice and
// the second table wins; a second lib, even a missing one, is ignored; and a decoder without
// extension gives an empty table.
INSTANTIATE_TEST_SUITE_P(
    Orders, ElementOrderTest,
    testing::Values(
        ElementOrderCase{"texts only", "", nullptr, -1, -1, -1, -1, {}, false},
        ElementOrderCase{"no lib",
                         kDecoder + "<transer/>" + Encoder("C") + "<render/>",
                         nullptr,
                         -1,
                         -1,
                         -1,
                         -1,
                         {},
                         false},
        ElementOrderCase{"decoder and transer before lib",
                         kDecoder + "<transer/>" + kLib + Encoder("After") + "<render/>",
                         nullptr,
                         -1,
                         -1,
                         1,
                         1,
                         {"After"},
                         true},
        ElementOrderCase{"encoder and render before lib",
                         Encoder("Before") + "<render/>" + kLib + kDecoder,
                         "avi=1",
                         1,
                         -1,
                         -1,
                         -1,
                         {},
                         true},
        ElementOrderCase{"each element asks once",
                         kLib + kDecoder + "<decoder><extension>mkv=2</extension></decoder>" +
                             "<transer/><transer/>" + kLib,
                         "mkv=2",
                         2,
                         2,
                         -1,
                         -1,
                         {},
                         true},
        // A later lib that would fail must not drop an entry whose profiles exist.
        ElementOrderCase{"second lib ignored",
                         kLib + Encoder("Kept") + "<lib>missing.so</lib>",
                         nullptr,
                         -1,
                         -1,
                         1,
                         -1,
                         {"Kept"},
                         true},
        ElementOrderCase{
            "decoder without extension", kLib + "<decoder/>", "", 1, -1, -1, -1, {}, true}),
    [](const testing::TestParamInfo<ElementOrderCase>& instance)
    {
        std::string name = instance.param.label;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(PluginTreeTest, FoldersLoadInNameOrderSkippingHiddenOnes)
{
    for (const char* folder : {"beta", "Alpha", "Gamma", "delta", ".hidden"})
        AddPlugin(folder, Config(std::string("<name>") + folder + "</name>" + kLib +
                                 "<decoder><extension>avi=5</extension></decoder><transer/>"));
    // A plain file among the folders is not a plug-in and is skipped.
    WriteBytes(m_pluginsDir / "afile", "not a folder");

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    std::vector<std::string> order;
    for (const auto& entry : m_manager.m_plugins)
        order.push_back(entry->m_name.utf8_string());
    // Names sort without regard to case, and the folder starting with a dot is never loaded.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "beta", "delta", "Gamma"}));
    // Load order settles ties between decoders.
    EXPECT_EQ(m_manager.FindDecoder("/m/a.avi", {}), m_manager.m_plugins[0].get());
    // The second argument lists entries to pass over, so skipping the first avi=5 match yields the
    // next one in load order.
    EXPECT_EQ(m_manager.FindDecoder("/m/a.avi", {m_manager.m_plugins[0].get()}),
              m_manager.m_plugins[1].get());
}

TEST_F(PluginTreeTest, RelativePluginsFolderIsMadeAbsolute)
{
    const std::string body = kLib + R"(<encoder><categories>
        <category name="Video" path="sub"><profile name="P" file="p.profile"/></category>
        </categories></encoder>)";
    const fs::path first = AddPlugin("first", Config("<name>first</name>" + body));
    const fs::path second = AddPlugin("second", Config("<name>second</name>" + body));
    // The Plugins folder is now given relative to this directory, with a trailing slash, and every
    // stored path must still come out absolute.
    fs::current_path(m_root);
    m_manager.m_pluginsDir = "Plugins/";

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 2u);
    EXPECT_EQ(m_manager.m_plugins[0]->m_configPath, Wx(first / "plugin.config"));
    EXPECT_EQ(m_manager.m_plugins[1]->m_configPath, Wx(second / "plugin.config"));
    // Both plug-ins declare P in Video, and the lookup finds the one loaded later.
    EXPECT_EQ(m_manager.m_categories.at("Video")->FindProfile("P")->m_file,
              Wx(second / "sub/p.profile"));
    // The directory that was current when LoadPlugins was called is the one left afterwards.
    EXPECT_EQ(fs::current_path(), m_root);
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(PluginTreeTest, WorkingDirectoryIsRestoredOnEveryPath)
{
    AddPlugin("good", Config(kLib + "<transer/>"));
    const fs::path broken = AddPlugin("broken", Config(kLib), nullptr);
    WriteBytes(broken / "fake.so", "garbage");
    AddPlugin("noinit", Config(kLib), QV_FAKE_NO_INIT);
    AddPlugin("initfails", Config(kLib), QV_FAKE_INIT_FAILS);
    AddPlugin("malformed", "<plugin>" + kLib);

    // The fake's Init fails unless the working directory is its own folder, so "good" loading at
    // all shows the manager switched into it; every path, including a folder that does not exist,
    // must switch back.
    for (const char* folder : {"good", "broken", "noinit", "initfails", "malformed", "absent"})
    {
        m_manager.LoadPluginConfig(Wx(m_pluginsDir / folder));
        EXPECT_EQ(fs::current_path(), m_startDir) << folder;
    }
    EXPECT_EQ(m_manager.m_plugins.size(), 1u);
    // A full load starts over, so the directly loaded entry is replaced, not doubled.
    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    EXPECT_EQ(fs::current_path(), m_startDir);
    EXPECT_EQ(m_manager.m_plugins.size(), 1u);
}

TEST_F(PluginTreeTest, SecondLoadUnloadsFirst)
{
    const fs::path one =
        AddPlugin("one", Config("<name>one</name>" + kLib + Encoder("Video") + "<transer/>"));
    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    ASSERT_TRUE(IsLoaded(one / "fake.so"));

    // With its config gone, "one" is skipped by the second load, whose categories must come only
    // from "two".
    fs::remove(one / "plugin.config");
    AddPlugin("two", Config("<name>two</name>" + kLib +
                            R"(<encoder><categories><category name="Video">
                               <profile name="Q" file="q"/></category></categories></encoder>)"));
    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    ASSERT_EQ(m_manager.m_plugins.size(), 1u);
    EXPECT_EQ(m_manager.m_plugins[0]->m_name, "two");
    EXPECT_FALSE(IsLoaded(one / "fake.so"));
    EXPECT_EQ(Strings(m_manager.m_categoryNames), (std::vector<std::string>{"Video"}));
    const CProfileCategory& video = *m_manager.m_categories.at("Video");
    EXPECT_EQ(Names(video.m_profiles), (std::vector<std::string>{"Q"}));
    // An owned count of 1 shows that the first load's profile entries were freed, not carried
    // over.
    EXPECT_EQ(video.GetOwnedCount(), 1u);
    EXPECT_EQ(video.m_profiles[0]->m_owner, m_manager.m_plugins[0].get());
}

TEST_F(PluginTreeTest, MissingPluginsFolderFails)
{
    m_manager.m_pluginsDir = Wx(m_root / "absent");
    EXPECT_EQ(m_manager.LoadPlugins(), -1);
    // An empty folder name fails the same way as one that does not exist.
    m_manager.m_pluginsDir = "";
    EXPECT_EQ(m_manager.LoadPlugins(), -1);
    EXPECT_TRUE(m_manager.m_plugins.empty());
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_EQ(fs::current_path(), m_startDir);
}

TEST_F(PluginTreeTest, DuplicateProfileNamesAreOwnedOnce)
{
    const std::string twice = kLib + R"(<encoder><categories><category name="Video" path="a">
        <profile name="Same" group="1" file="first.profile"/>
        <profile name="Solo" group="5" file="solo.profile"/>
        <profile name="Same" group="2" file="second.profile"/>
        </category></categories></encoder>)";
    const std::string again = kLib + R"(<encoder><categories><category name="Video" path="b">
        <profile name="Same" group="3" file="third.profile"/>
        </category></categories></encoder>)";
    const fs::path a = AddPlugin("a", Config(twice));
    const fs::path b = AddPlugin("b", Config(again));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    const CProfileCategory& video = *m_manager.m_categories.at("Video");
    // The list keeps the first Same it met and orders by group, so Same (group 1) precedes Solo
    // (group 5).
    EXPECT_EQ(Names(video.m_profiles), (std::vector<std::string>{"Same", "Solo"}));
    EXPECT_EQ(video.m_profiles[0]->m_file, Wx(a / "a/first.profile"));
    EXPECT_EQ(video.m_profiles[0]->m_owner, m_manager.m_plugins[0].get());
    const CProfileEntry* found = video.FindProfile("Same");
    ASSERT_NE(found, nullptr);
    // The lookup by name returns the latest duplicate, from plug-in b's own path.
    EXPECT_EQ(found->m_file, Wx(b / "b/third.profile"));
    EXPECT_EQ(found->m_owner, m_manager.m_plugins[1].get());
    // The category owns all four profile entries, including the two duplicates left out of its
    // list.
    EXPECT_EQ(video.GetOwnedCount(), 4u);
    // Freeing happens at unload and again (empty) in the destructor; the address
    // sanitizer build reports any leak or second free of the four entries.
    m_manager.UnloadPlugins();
    m_manager.UnloadPlugins();
}

TEST_F(PluginTreeTest, CategoriesAndProfilesAreSorted)
{
    auto category =
        [](const char* name, const std::vector<std::pair<const char*, const char*>>& profiles)
    {
        std::string xml = std::string("<category name=\"") + name + "\">";
        for (const auto& [profile, group] : profiles)
            xml += std::string("<profile name=\"") + profile + "\" group=\"" + group +
                   "\" file=\"f\"/>";
        return xml + "</category>";
    };
    AddPlugin(
        "p",
        Config(kLib + "<encoder><categories>" +
               category("Video", {{"y", "b"}, {"x", "a"}, {"w", "b"}}) + category("Audio", {}) +
               category("audio", {}) +
               category("Real Media", {{"Rate 64K", "a"}, {"Rate 1M", "c"}, {"Rate 256K", "b"}}) +
               category("REAL Audio", {{"Stereo 32K", ""}, {"Stereo 96K", ""}, {"Stereo", ""}}) +
               category("Realtime", {{"Rate 64K", "a"}, {"Rate 1M", "c"}, {"Rate 256K", "b"}}) +
               "</categories></encoder>"));

    ASSERT_EQ(m_manager.LoadPlugins(), 0);
    // Category names compare byte by byte, so capitals sort first, REAL precedes Real, and Audio
    // and audio stay separate categories.
    EXPECT_EQ(Strings(m_manager.m_categoryNames),
              (std::vector<std::string>{"Audio", "REAL Audio", "Real Media", "Realtime", "Video",
                                        "audio"}));
    auto profilesOf = [&](const char* name)
    { return Names(m_manager.m_categories.at(name)->m_profiles); };
    // Group order first, then name within a group: x in group a, then w before y in group b.
    EXPECT_EQ(profilesOf("Video"), (std::vector<std::string>{"x", "w", "y"}));
    // Unlike Realtime, which has the same profiles and keeps group order, the categories named
    // Real Media and REAL Audio are ordered another way, so that rule depends on the whole
    // category name.
    EXPECT_EQ(profilesOf("Real Media"),
              (std::vector<std::string>{"Rate 1M", "Rate 256K", "Rate 64K"}));
    EXPECT_EQ(profilesOf("REAL Audio"),
              (std::vector<std::string>{"Stereo", "Stereo 96K", "Stereo 32K"}));
    EXPECT_EQ(profilesOf("Realtime"),
              (std::vector<std::string>{"Rate 64K", "Rate 256K", "Rate 1M"}));
}

TEST(PluginManagerInstanceTest, OneManagerUntilDeleted)
{
    CPluginManager* first = CPluginManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CPluginManager::Instance(), first);
    EXPECT_TRUE(first->m_plugins.empty());
    CPluginManager::DeleteInstance();
    // After deletion Instance creates a new manager instead of returning null.
    CPluginManager* second = CPluginManager::Instance();
    ASSERT_NE(second, nullptr);
    // Deleting again leaves no manager behind for other tests.
    CPluginManager::DeleteInstance();
}
} // namespace
