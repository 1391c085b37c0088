// Probing a file through the decoders in the plug-in manager's order: fake decoders that log
// their calls show the order, the resets, a throwing decoder and what the record keeps; the
// synthetic decoder, loaded twice from a laid-out Plugins tree, shows the same through real
// plug-in loading.
#include "tests/converter/SynthHarness.h"
#include "tests/support/FakeDecoders.h"

#include "engine/MediaProbe.h"
#include "engine/PluginManager.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using qvtest::SynthPlugins;

using qvtest::Answer;
using qvtest::CallLog;
using qvtest::FakeDecoder;
using qvtest::NotADecoder;

class FakeDecodersTest : public testing::Test
{
protected:
    // A plug-in entry in load order, with its extension list and decoder filter.
    CPluginEntry* Add(const std::string& name, const std::string& extensions, IMMFilter* filter)
    {
        return qvtest::AddDecoderEntry(m_manager, name, extensions, filter);
    }
    // A decoder whose log line tells the duration its probe found in the record, so a test
    // sees what an earlier refusing decoder left there.
    FakeDecoder* Decoder(const std::string& name, Answer answer)
    {
        m_decoders.push_back(std::make_unique<FakeDecoder>(name, answer, m_log));
        m_decoders.back()->describe = [](const MediaFileInfo& file)
        { return "duration " + std::to_string(file.duration); };
        return m_decoders.back().get();
    }

    CallLog m_log;
    std::vector<std::unique_ptr<FakeDecoder>> m_decoders;
    CPluginManager m_manager;
    MediaFileInfo m_record;
};

// The decoder listing the extension with the highest priority probes first; after it refused,
// every other decoder gets its turn in load order, listed or not, and each probe sees what the
// refusing one left in the record.
TEST_F(FakeDecodersTest, HighestPriorityFirstThenTheOthersInLoadOrder)
{
    Add("a", "mkv=3", Decoder("a", Answer::RefuseMarkedValid));
    Add("b", "avi=1", Decoder("b", Answer::RefuseMarkedValid));
    CPluginEntry* c = Add("c", "mkv=9", Decoder("c", Answer::RefuseMarkedValid));
    CPluginEntry* d = Add("d", "mp4=2", Decoder("d", Answer::Accept));
    Add("e", "mkv=1", Decoder("e", Answer::Accept));

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/clip.mkv", m_record), MediaProbeResult::Ready);
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{"c Open 1 duration 0", "c Close", "c Reset",
                                        "a Open 1 duration 42", "a Close", "a Reset",
                                        "b Open 1 duration 42", "b Close", "b Reset",
                                        "d Open 1 duration 42", "d Close", "d Reset"}));
    EXPECT_EQ(m_record.decoder, d);
    EXPECT_NE(m_record.decoder, c);
    EXPECT_EQ(m_record.failed, 0);
    EXPECT_EQ(m_record.infoValid, 1);
}

TEST_F(FakeDecodersTest, UnlistedExtensionFailsWithoutAProbe)
{
    Add("a", "mkv=3", Decoder("a", Answer::Accept));
    Add("b", "avi=1|mp4", Decoder("b", Answer::Accept));

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/notes.txt", m_record),
              MediaProbeResult::UnknownFormat);
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_EQ(m_record.decoder, nullptr);
    EXPECT_EQ(m_record.failed, 1);
    EXPECT_EQ(wxString(m_record.errorText), "Unknown Format");
    EXPECT_EQ(wxString(m_record.srcPath), "/media/notes.txt");
}

TEST_F(FakeDecodersTest, StarListsEveryExtension)
{
    CPluginEntry* any = Add("any", "*=0", Decoder("any", Answer::Accept));
    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/notes.txt", m_record), MediaProbeResult::Ready);
    EXPECT_EQ(m_record.decoder, any);
}

// Nobody accepts: failed, the path written again over what a decoder left, and the decoder
// entry the last one that probed.
TEST_F(FakeDecodersTest, AllRefusingMarksTheRecordAndKeepsTheLastDecoder)
{
    Add("a", "mkv=3", Decoder("a", Answer::RefuseMarkedValid));
    CPluginEntry* b = Add("b", "avi=1", Decoder("b", Answer::RefuseMarkedValid));

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/clip.mkv", m_record),
              MediaProbeResult::UnknownFormat);
    EXPECT_EQ(m_record.decoder, b);
    EXPECT_EQ(m_record.failed, 1);
    EXPECT_EQ(wxString(m_record.errorText), "Unknown Format");
    EXPECT_EQ(wxString(m_record.srcPath), "/media/clip.mkv");
}

struct ReasonCase
{
    const char* label;
    std::vector<Answer> answers; // of decoders a, b, c in probing order
    MediaProbeResult result;
    const char* text;
};

class ProbeReasonTest : public FakeDecodersTest, public testing::WithParamInterface<ReasonCase>
{
};

// A failed file keeps the first reason a refusing decoder gave, so the list can say why; a
// reason one decoder left is not taken for the next one's, and "Unknown Format" stays for a
// file no decoder gave a reason for.
TEST_P(ProbeReasonTest, AFailedFileKeepsTheFirstReasonADecoderGave)
{
    const ReasonCase& c = GetParam();
    const char* const names[] = {"a", "b", "c"};
    for (size_t i = 0; i < c.answers.size(); ++i)
        Add(names[i], "mkv=" + std::to_string(9 - i), Decoder(names[i], c.answers[i]));
    m_record.SetErrorText(L"left from an earlier file");

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/clip.mkv", m_record), c.result);
    EXPECT_EQ(m_record.failed, 1);
    EXPECT_EQ(m_record.infoValid, 0);
    EXPECT_EQ(wxString(m_record.errorText), c.text);
    EXPECT_EQ(wxString(m_record.srcPath), "/media/clip.mkv");
}

INSTANTIATE_TEST_SUITE_P(
    Probe, ProbeReasonTest,
    testing::Values(
        ReasonCase{"OnlyReason",
                   {Answer::RefuseWithReason},
                   MediaProbeResult::UnknownFormat,
                   "a cannot read it"},
        ReasonCase{"ReasonAfterAPlainRefusal",
                   {Answer::RefuseMarkedValid, Answer::RefuseWithReason, Answer::RefuseMarkedValid},
                   MediaProbeResult::UnknownFormat,
                   "b cannot read it"},
        ReasonCase{"FirstOfTwoReasons",
                   {Answer::RefuseWithReason, Answer::RefuseMarkedValid, Answer::RefuseWithReason},
                   MediaProbeResult::UnknownFormat,
                   "a cannot read it"},
        ReasonCase{"ReasonBeforeAThrow",
                   {Answer::RefuseWithReason, Answer::Throw},
                   MediaProbeResult::Threw,
                   "a cannot read it"},
        ReasonCase{"NoReason",
                   {Answer::RefuseMarkedValid, Answer::RefuseMarkedValid},
                   MediaProbeResult::UnknownFormat,
                   "Unknown Format"}),
    [](const testing::TestParamInfo<ReasonCase>& instance) { return instance.param.label; });

TEST_F(FakeDecodersTest, ThrowingDecoderEndsTheProbeClosedAndReset)
{
    CPluginEntry* a = Add("a", "mkv=3", Decoder("a", Answer::Throw));
    Add("b", "avi=1", Decoder("b", Answer::Accept));

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/clip.mkv", m_record), MediaProbeResult::Threw);
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{"a Open 1 duration 0", "a Close", "a Reset"}));
    EXPECT_EQ(m_record.decoder, a);
    EXPECT_EQ(m_record.failed, 1);
    EXPECT_EQ(wxString(m_record.errorText), "Unknown Format");
    EXPECT_EQ(wxString(m_record.srcPath), "/media/clip.mkv");
}

TEST_F(FakeDecodersTest, DecoderThatIsNoSourceFilterIsSkippedOnce)
{
    NotADecoder notADecoder;
    Add("a", "mkv=9", &notADecoder);
    CPluginEntry* b = Add("b", "mkv=1", Decoder("b", Answer::Accept));

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/clip.mkv", m_record), MediaProbeResult::Ready);
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{"b Open 1 duration 0", "b Close", "b Reset"}));
    EXPECT_EQ(m_record.decoder, b);
}

// A new probe starts from a clean record, whatever an earlier file left in it.
TEST_F(FakeDecodersTest, RecordIsClearedBeforeTheFirstProbe)
{
    Add("a", "mkv=3", Decoder("a", Answer::Accept));
    m_record.Reset();
    m_record.failed = 1;
    m_record.SetErrorText(L"old failure");
    m_record.duration = 77;

    EXPECT_EQ(ProbeMediaFile(m_manager, "/media/clip.mkv", m_record), MediaProbeResult::Ready);
    EXPECT_EQ(m_log.Lines().front(), "a Open 1 duration 0");
    EXPECT_EQ(m_record.failed, 0);
    EXPECT_EQ(wxString(m_record.errorText), "");
}

TEST_F(FakeDecodersTest, PathTooLongFailsWithoutAProbe)
{
    Add("a", "*=0", Decoder("a", Answer::Accept));
    const wxString path = "/media/" + wxString(1000, 'x') + ".mkv";

    EXPECT_EQ(ProbeMediaFile(m_manager, path, m_record), MediaProbeResult::PathTooLong);
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_EQ(m_record.failed, 1);
    EXPECT_EQ(wxString(m_record.errorText), kPathTooLongText);
}

// Two copies of the synthetic decoder in a Plugins tree, with different priorities for "syn".
class SynthProbeTest : public testing::Test
{
protected:
    SynthProbeTest()
    {
        const fs::path synth = fs::path(QV_SYNTH_PLUGINS_DIR) / "synth_source";
        for (const auto& [folder, priority] : {std::pair{"a_low", 2}, {"b_high", 7}})
        {
            const fs::path target = m_plugins / folder;
            fs::create_directories(target);
            fs::copy_file(synth / "synth_source.so", target / "synth_source.so");
            std::string config = qvtest::ReadBytes(synth / "plugin.config");
            const size_t at = config.find("syn=10");
            config.replace(at, 6, "syn=" + std::to_string(priority));
            qvtest::WriteBytes(target / "plugin.config", config);
        }
        m_manager.m_pluginsDir = qvtest::Wx(m_plugins);
        EXPECT_EQ(m_manager.LoadPlugins(), 0);
        EXPECT_EQ(m_manager.m_plugins.size(), 2u);
    }

    qvtest::TempDir m_dir{"qv-probe"};
    fs::path m_plugins = m_dir / "Plugins";
    CPluginManager m_manager;
    MediaFileInfo m_record;
};

TEST_F(SynthProbeTest, AcceptedByTheHigherPriorityDecoder)
{
    qvtest::WriteBytes(m_dir / "clip.syn", "duration_ms=1500\n");
    SynthPlugins::Get().ClearLog();

    EXPECT_EQ(ProbeMediaFile(m_manager, qvtest::Wx(m_dir / "clip.syn"), m_record),
              MediaProbeResult::Ready);
    EXPECT_EQ(m_record.decoder, m_manager.m_plugins[1].get());
    EXPECT_EQ(m_record.duration, 1'500'000);
    EXPECT_EQ(m_record.infoValid, 1);
    const auto calls = qvtest::Operations(SynthPlugins::Get().ReadLog());
    EXPECT_EQ(calls, (std::vector<std::string>{"Open", "Close", "Reset"}));
}

TEST_F(SynthProbeTest, RefusedByBothEndsWithTheLowerOne)
{
    qvtest::WriteBytes(m_dir / "clip.syn", "fail=probe\n");
    SynthPlugins::Get().ClearLog();

    EXPECT_EQ(ProbeMediaFile(m_manager, qvtest::Wx(m_dir / "clip.syn"), m_record),
              MediaProbeResult::UnknownFormat);
    EXPECT_EQ(m_record.decoder, m_manager.m_plugins[0].get());
    EXPECT_EQ(wxString(m_record.errorText), "Unknown Format");
    const auto calls = qvtest::Operations(SynthPlugins::Get().ReadLog());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"Open", "Close", "Reset", "Open", "Close", "Reset"}));
}

TEST_F(SynthProbeTest, OtherExtensionIsNeverProbed)
{
    qvtest::WriteBytes(m_dir / "clip.mkv", "duration_ms=1500\n");
    SynthPlugins::Get().ClearLog();

    EXPECT_EQ(ProbeMediaFile(m_manager, qvtest::Wx(m_dir / "clip.mkv"), m_record),
              MediaProbeResult::UnknownFormat);
    EXPECT_EQ(m_record.decoder, nullptr);
    EXPECT_TRUE(SynthPlugins::Get().ReadLog().empty());
}
} // namespace
