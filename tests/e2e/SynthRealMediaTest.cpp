// Whole conversions through CMMConverter with the synthetic source and pass-through transform
// feeding the real RealMedia plug-in, all loaded by the plug-in manager from a Plugins tree
// laid out in a temporary folder; the .rm files are checked with ffprobe and a decode pass.
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "tests/converter/Recorders.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SystemFaults.h"
#include "tests/realmedia/MediaHelpers.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#ifndef QV_SYNTH_PLUGINS_DIR
#error "QV_SYNTH_PLUGINS_DIR must name the synthetic Plugins folder"
#endif
#ifndef QV_REALMEDIA_FOLDER
#error "QV_REALMEDIA_FOLDER must name the laid-out RealMedia plug-in folder"
#endif

namespace
{
namespace fs = std::filesystem;
using e2e::DecodeErrors;
using e2e::Probe;
using e2e::ProbeResult;

// Loaded once for the whole test program: the environment builds the Plugins tree, loads it
// through the plug-in manager and publishes the source and muxer entries in static pointers that
// every fixture below reads.
class SynthRealMediaPlugins : public testing::Environment
{
public:
    void SetUp() override
    {
        const fs::path synth(QV_SYNTH_PLUGINS_DIR);
        // The tree holds the two synthetic folders and the laid-out RealMedia folder, so the
        // manager sees exactly these three plug-ins.
        m_tree = std::make_unique<e2e::PluginsTree>(std::vector<fs::path>{
            synth / "synth_source", synth / "synth_transform", fs::path(QV_REALMEDIA_FOLDER)});
        CPluginManager* manager = CPluginManager::Instance();
        ASSERT_NE(manager, nullptr);
        // The folder must be set before LoadPlugins, which reads it; a nonzero answer fails the
        // environment.
        manager->m_pluginsDir = qvtest::Wx(m_tree->Path());
        ASSERT_EQ(manager->LoadPlugins(), 0);
        // Picks entries by which filter they carry; if several entries had a source or muxer
        // filter, the last one in m_plugins would win.
        for (const auto& plugin : manager->m_plugins)
        {
            if (plugin->m_sourceFilter)
                s_source = plugin.get();
            if (plugin->m_muxerFilter)
                s_muxer = plugin.get();
        }
        // Both must be found, since MakeFile and the fixture constructor dereference these
        // pointers without checking.
        ASSERT_NE(s_source, nullptr);
        ASSERT_NE(s_muxer, nullptr);
    }

    // The pointers are cleared first because they point into entries the manager owns and is about
    // to release; the tree is removed only after the plug-ins loaded from it are unloaded and the
    // manager deleted.
    void TearDown() override
    {
        s_source = nullptr;
        s_muxer = nullptr;
        CPluginManager::Instance()->UnloadPlugins();
        CPluginManager::DeleteInstance();
        m_tree.reset();
    }

    static inline CPluginEntry* s_source = nullptr;
    static inline CPluginEntry* s_muxer = nullptr;

private:
    std::unique_ptr<e2e::PluginsTree> m_tree;
};

// Registering through a namespace-scope initializer hands the environment to gtest before main
// runs; gtest then owns the object.
testing::Environment* const g_plugins =
    testing::AddGlobalTestEnvironment(new SynthRealMediaPlugins);

class SynthRealMediaTest : public testing::Test
{
protected:
    // Each test starts with both streams enabled, the RealMedia muxer, an .rm extension and its
    // own out folder; tests change m_params before calling Start, which hands them to the
    // converter.
    SynthRealMediaTest()
    {
        fs::create_directories(m_in);
        fs::create_directories(m_out);
        m_params.SetEncoderPlugin(SynthRealMediaPlugins::s_muxer);
        m_params.m_G_OutFolder = m_out.wstring();
        m_params.m_G_Ext = L".rm";
        m_params.m_V_Enable = 1;
        m_params.m_A_Enable = 1;
        // Finish codes of Convert reach m_listener, which ConvertWhole and the failure tests wait
        // on.
        m_converter.SetListener(&m_listener);
    }
    // Stops the converter even when an assertion left a test early; m_converter is destroyed right
    // after this body, before the folders it writes to.
    ~SynthRealMediaTest() override { m_converter.Stop(); }

    // Writes a synthetic file and probes it, as the conversion list does when it is added.
    std::unique_ptr<MediaFileInfo> MakeFile(const std::string& name, const std::string& body)
    {
        const fs::path path = m_in / name;
        qvtest::WriteBytes(path, body);
        auto file = std::make_unique<MediaFileInfo>();
        file->Reset();
        EXPECT_TRUE(file->SetSourcePath(path.wstring().c_str()));
        IMMFilter* filter = SynthRealMediaPlugins::s_source->m_sourceFilter;
        // Probing through the source filter fills the file info the conversion list would have;
        // the filter is then closed and reset because the same shared filter is opened again by
        // the converter.
        EXPECT_EQ(dynamic_cast<IMMSourceFilter*>(filter)->Open(file.get(), MM_OPEN_PROBE), 0);
        filter->Close();
        filter->Reset();
        file->decoder = SynthRealMediaPlugins::s_source;
        return file;
    }

    void Start()
    {
        // Every run begins with a reset and the parameters; the vanished-file test calls this
        // twice for two separate runs.
        m_converter.ResetRun();
        m_converter.SetParameter(&m_params);
    }

    // Converts one file to its end; the run is then stopped, as the list does after the last.
    void ConvertWhole(MediaFileInfo* file)
    {
        // Counting codes already recorded lets several files be converted in one run: the third
        // file of the merged test waits for its own third code, not the first.
        const size_t before = m_listener.Finished().size();
        ASSERT_EQ(m_converter.Convert(file), 0);
        ASSERT_TRUE(m_listener.WaitFinished(before + 1));
        ASSERT_EQ(m_listener.Finished().back(), MM_CONVERT_DONE);
    }

    // The one file the run wrote, checked to be a clean RealMedia file.
    fs::path OnlyOutput()
    {
        // Returns an empty path when nothing was written, so the caller's Probe then reports
        // failure instead of the test reading a missing file.
        const auto files = e2e::FilesIn(m_out);
        EXPECT_EQ(files.size(), 1u) << testing::PrintToString(files);
        if (files.empty())
            return fs::path();
        EXPECT_EQ(files.front().extension(), ".rm");
        EXPECT_EQ(DecodeErrors(files.front()), "");
        return files.front();
    }

    // Declared first so m_in and m_out can be built from it, and destroyed last, after the
    // converter has stopped writing into it.
    qvtest::TempDir m_dir{"qv-e2e-synth"};
    fs::path m_in = m_dir / "in";
    fs::path m_out = m_dir / "out";
    qvtest::MessageRecorder m_messages;
    qvtest::ConvertRecorder m_listener;
    CParameterManager m_params;
    CMMConverter m_converter;
};

struct StreamCase
{
    const char* name;
    const char* body; // the synthetic file
    int videoEnable;
    int audioEnable;
    // Codec strings handed to the parameters; the probe names below need not be the same text, as
    // the cook cases expect "ac3".
    const wchar_t* videoCodec;
    const wchar_t* audioCodec;
    const char* videoName; // expected codec, or null for no video stream
    const char* audioName; // expected codec, or null for no audio stream
    // Expected output length in seconds, met within 5 %: 2.0 allows 1.9 to 2.1, 1.5 allows 1.425
    // to 1.575.
    double seconds;
};

class SynthStreamsTest : public SynthRealMediaTest, public testing::WithParamInterface<StreamCase>
{
};

TEST_P(SynthStreamsTest, WritesTheStreamsAskedFor)
{
    const StreamCase& c = GetParam();
    m_params.m_V_Enable = c.videoEnable;
    m_params.m_A_Enable = c.audioEnable;
    m_params.m_V_Codec = c.videoCodec;
    m_params.m_A_Codec = c.audioCodec;
    auto file = MakeFile("clip.syn", c.body);
    Start();
    ConvertWhole(file.get());
    m_converter.Stop();

    const fs::path output = OnlyOutput();
    const ProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.ok) << probe.error;
    // A stream is expected exactly when its name is set, whether it is missing because the source
    // lacks it or because the profile disabled it.
    EXPECT_EQ(probe.Count("video"), c.videoName ? 1 : 0);
    EXPECT_EQ(probe.Count("audio"), c.audioName ? 1 : 0);
    if (const auto* video = probe.Stream("video"); video && c.videoName)
    {
        EXPECT_EQ(video->at("codec_name"), c.videoName);
        // The probe reports fields as text, so sizes are compared as strings; the synthetic source
        // gives 320x240 even in cases whose body names no size.
        EXPECT_EQ(video->at("width"), "320");
        EXPECT_EQ(video->at("height"), "240");
    }
    if (const auto* audio = probe.Stream("audio"); audio && c.audioName)
    {
        EXPECT_EQ(audio->at("codec_name"), c.audioName);
    }
    EXPECT_NEAR(probe.Duration(), c.seconds, c.seconds * 0.05);
    // A clean conversion raises no message text.
    EXPECT_TRUE(m_messages.Texts().empty()) << testing::PrintToString(m_messages.Texts());
}

// Each case's name becomes the test's suffix, so names must stay unique and made of identifier
// characters.
INSTANTIATE_TEST_SUITE_P(
    E2e, SynthStreamsTest,
    testing::Values(StreamCase{"VideoAndAudio",
                               "duration_ms=2000\nvideo=320x240@25/1\naudio=44100/2\n", 1, 1,
                               L"rv20", L"cook", "rv20", "ac3", 2.0},
                    StreamCase{"VideoOnlySource", "duration_ms=2000\naudio=none\n", 1, 1, L"rv20",
                               L"cook", "rv20", nullptr, 2.0},
                    StreamCase{"AudioOnlySource", "duration_ms=2000\nvideo=none\n", 1, 1, L"rv20",
                               L"cook", nullptr, "ac3", 2.0},
                    StreamCase{"VideoOnlyProfile", "duration_ms=1500\n", 1, 0, L"rv20", L"cook",
                               "rv20", nullptr, 1.5},
                    StreamCase{"AudioOnlyProfile", "duration_ms=1500\n", 0, 1, L"rv20", L"cook",
                               nullptr, "ac3", 1.5},
                    StreamCase{"RealVideo1RealAudio1",
                               "duration_ms=2000\nvideo=320x240@30000/1001\n", 1, 1, L"rv10",
                               L"ra_144", "rv10", "ra_144", 2.0}),
    [](const testing::TestParamInfo<StreamCase>& instance) { return instance.param.name; });

// With merging on, the three files of one run go into a single output named after the first,
// lasting 1 + 1.5 + 2 = 4.5 s, within 0.225 s.
TEST_F(SynthRealMediaTest, MergedRunOfThreeFilesLastsTheirSum)
{
    m_params.m_G_Merge = 1;
    auto first = MakeFile("a.syn", "duration_ms=1000\n");
    auto second = MakeFile("b.syn", "duration_ms=1500\n");
    auto third = MakeFile("c.syn", "duration_ms=2000\n");
    Start();
    for (MediaFileInfo* file : {first.get(), second.get(), third.get()})
        ConvertWhole(file);
    // The merged output is finished only when the run is stopped.
    EXPECT_EQ(m_converter.Stop(), 0);

    const fs::path output = OnlyOutput();
    EXPECT_EQ(output.filename(), "a.rm");
    const ProbeResult probe = Probe(output);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Count("video"), 1);
    EXPECT_EQ(probe.Count("audio"), 1);
    EXPECT_NEAR(probe.Duration(), 4.5, 4.5 * 0.05);
}

TEST_F(SynthRealMediaTest, MetadataLandsInTheFile)
{
    // Each field must come back from the probe under its "tags." key with the same text.
    m_params.m_G_FileTitle = L"Quorvex end to end";
    m_params.m_G_FileAuthor = L"The Test Suite";
    m_params.m_G_FileCopyright = L"(c) nobody";
    m_params.m_G_FileComment = L"generated, not filmed";
    auto file = MakeFile("clip.syn", "duration_ms=500\n");
    Start();
    ConvertWhole(file.get());
    m_converter.Stop();

    const ProbeResult probe = Probe(OnlyOutput());
    ASSERT_TRUE(probe.ok) << probe.error;
    const std::map<std::string, std::string> expected = {{"tags.title", "Quorvex end to end"},
                                                         {"tags.author", "The Test Suite"},
                                                         {"tags.copyright", "(c) nobody"},
                                                         {"tags.comment", "generated, not filmed"}};
    for (const auto& [key, value] : expected)
    {
        const auto found = probe.format.find(key);
        ASSERT_NE(found, probe.format.end())
            << key << " in " << testing::PrintToString(probe.format);
        EXPECT_EQ(found->second, value);
    }
}

TEST_F(SynthRealMediaTest, StopInTheMiddleLeavesAReadableFile)
{
    // Paced so that the stop comes while the source is still far from its end.
    auto file = MakeFile("clip.syn", "duration_ms=6000\npace_us=20000\n");
    // The range is given in microseconds here: 6'000'000 matches the 6000 ms body.
    file->rangeStart = 0;
    file->rangeEnd = 6'000'000;
    Start();
    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    // Polls every 10 ms for up to a minute until progress reaches 20; with pace_us slowing the
    // source this lands well before the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double progress = 0;
    while ((progress = m_converter.GetProgress()) < 20 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(progress, 20);
    ASSERT_EQ(m_converter.Stop(), 0);
    // After Stop the converter reports idle rather than its last progress.
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);

    const ProbeResult probe = Probe(OnlyOutput());
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Count("video"), 1);
    EXPECT_EQ(probe.Count("audio"), 1);
    // The stopped file must hold at least a second but stay clearly short of the full six.
    EXPECT_GE(probe.Duration(), 1.0);
    EXPECT_LT(probe.Duration(), 5.0);
}

// A file that was probed and then went away fails with a text and leaves nothing; the next
// run converts the next file as if nothing had happened.
struct OutputFailureCase
{
    const char* name;
    enum Where
    {
        InjectedFullDisk, // the stand-in's disk-space switch: full while the samples come
        SmallDisk,        // a real 64 KiB disk: the file is written out only when finished
        // A 64 KiB tmpfs mounted read-only.
        ReadOnlyDisk,
        ReadOnlyFolder, // no write permission, which holds for this thread even as root
    } where;
    // The errno whose strerror text must end the reported message.
    int error;
};

class SynthOutputFailureTest : public SynthRealMediaTest,
                               public testing::WithParamInterface<OutputFailureCase>
{
};

// A file whose output cannot be written is reported failed with the system's reason, never as
// done, whether that shows when the job starts, while it runs or when the file is finished.
TEST_P(SynthOutputFailureTest, TheFileFailsWithTheSystemsReason)
{
    const OutputFailureCase& c = GetParam();
    // Declared outside the switch so the chosen setup lives until the test ends; only the matching
    // case fills its pointer.
    std::unique_ptr<qvtest::ScopedTmpfs> disk;
    std::unique_ptr<qvtest::ScopedEnv> space;
    std::unique_ptr<qvtest::ScopedFilePermissions> permissions;
    switch (c.where)
    {
    case OutputFailureCase::InjectedFullDisk:
        // Tells the muxer's disk-space switch to report 16384 bytes.
        space = std::make_unique<qvtest::ScopedEnv>("QV_ENCSDK_DISK_SPACE", "16384");
        break;
    case OutputFailureCase::SmallDisk:
    case OutputFailureCase::ReadOnlyDisk:
        disk = std::make_unique<qvtest::ScopedTmpfs>(64 * 1024,
                                                     c.where == OutputFailureCase::ReadOnlyDisk);
        // Mounting can fail without the needed rights, so the case is skipped rather than failed.
        if (!disk->Mounted())
            GTEST_SKIP() << "mounting a tmpfs failed (" << disk->Why() << ")";
        m_params.m_G_OutFolder = disk->Path().wstring();
        break;
    case OutputFailureCase::ReadOnlyFolder:
        // The out folder keeps read and search rights only, so creating the output file fails.
        fs::permissions(m_out, fs::perms::owner_read | fs::perms::owner_exec);
        permissions = std::make_unique<qvtest::ScopedFilePermissions>();
        break;
    }
    auto file = MakeFile("clip.syn", "duration_ms=4000\n");
    Start();

    // Convert's answer is only printed: the failure may show at start, while running or when the
    // file is finished, so just the finish code is required.
    const int converted = m_converter.Convert(file.get());
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED})
        << "Convert answered " << converted;
    EXPECT_EQ(file->failed, 1);
    // The message text must match exactly, e.g. for EROFS "Writing the output file failed: "
    // followed by that strerror text and a full stop.
    EXPECT_EQ(wxString(file->errorText).utf8_string(),
              std::string("Writing the output file failed: ") + std::strerror(c.error) + ".");
    m_converter.Stop();
    permissions.reset();
    // Write access is given back before the fixture's folders are torn down.
    fs::permissions(m_out, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SynthOutputFailureTest,
    testing::Values(OutputFailureCase{"InjectedFullDisk", OutputFailureCase::InjectedFullDisk,
                                      ENOSPC},
                    OutputFailureCase{"SmallDisk", OutputFailureCase::SmallDisk, ENOSPC},
                    OutputFailureCase{"ReadOnlyDisk", OutputFailureCase::ReadOnlyDisk, EROFS},
                    OutputFailureCase{"ReadOnlyFolder", OutputFailureCase::ReadOnlyFolder, EACCES}),
    [](const testing::TestParamInfo<OutputFailureCase>& instance) { return instance.param.name; });

TEST_F(SynthRealMediaTest, VanishedFileFailsAndTheNextFileConverts)
{
    auto gone = MakeFile("gone.syn", "duration_ms=1000\n");
    auto next = MakeFile("next.syn", "duration_ms=1000\n");
    // The file is removed after probing, so only the conversion finds it gone.
    fs::remove(m_in / "gone.syn");
    Start();

    // This failure is reported synchronously: Convert answers -1 and the failed code is already
    // recorded without waiting.
    EXPECT_EQ(m_converter.Convert(gone.get()), -1);
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(gone->failed, 1);
    EXPECT_NE(wxString(gone->errorText), wxString());
    EXPECT_FALSE(m_messages.Texts().empty());
    EXPECT_EQ(m_converter.Stop(), 0);
    EXPECT_TRUE(e2e::FilesIn(m_out).empty());

    // A fresh run on the same converter must convert normally, giving a 1 s file within 0.05 s.
    Start();
    ConvertWhole(next.get());
    m_converter.Stop();
    const ProbeResult probe = Probe(OnlyOutput());
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.Duration(), 1.0, 0.05);
}
} // namespace
