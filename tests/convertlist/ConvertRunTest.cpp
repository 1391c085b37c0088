// Whole runs of the conversion list in a window: real media generated with ffmpeg, the FFmpeg
// decoder and transform and the RealMedia muxer loaded from a Plugins tree, the run started
// on a thread of its own as the main windows do. The rows, the listener and the outputs
// (read by ffprobe) show what a user would see.
#include "convertlist/DnDSrcFile.h"
#include "convertlist/InFileProp.h"
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "qconvert/ParameterSettings.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/convertlist/PanelSupport.h"
#include "tests/convertlist/Recorders.h"
#include "tests/e2e/E2eSupport.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/textctrl.h>

#ifndef QV_APP_PLUGINS_DIR
#error "QV_APP_PLUGINS_DIR must name the runnable tree's Plugins folder"
#endif

namespace
{
namespace fs = std::filesystem;
using qvtest::Wx;
using qvtest::YieldUntil;

// A picture and a tone of the given length, in the container the name gives.
bool Clip(const fs::path& path, double seconds, const std::vector<std::string>& codecs,
          const std::vector<std::string>& extra = {})
{
    const std::string length = std::to_string(seconds);
    std::vector<std::string> arguments = {
        "-f",  "lavfi", "-i",       "testsrc2=size=320x240:rate=25:duration=" + length,
        "-f",  "lavfi", "-i",       "sine=frequency=440:sample_rate=44100:duration=" + length,
        "-ac", "2",     "-shortest"};
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(path.string());
    return e2e::RunFfmpeg(arguments);
}

const std::vector<std::string> kH264Aac = {"-c:v",     "libx264", "-preset", "ultrafast",
                                           "-pix_fmt", "yuv420p", "-c:a",    "aac"};

// The plug-ins and the media, once per test program.
class ConvertRunEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const fs::path app(QV_APP_PLUGINS_DIR);
        tree = std::make_unique<e2e::PluginsTree>(
            std::vector<fs::path>{app / "Decoder", app / "Transform", app / "RealMedia"});
        CPluginManager* plugins = CPluginManager::Instance();
        plugins->m_pluginsDir = Wx(tree->Path());
        ASSERT_EQ(plugins->LoadPlugins(), 0);

        media = std::make_unique<qvtest::TempDir>("qv-list-media");
        const fs::path& dir = media->Path();
        ASSERT_TRUE(Clip(dir / "a.mp4", 2, kH264Aac));
        ASSERT_TRUE(Clip(dir / "b.mkv", 1.5, {"-c:v", "mpeg4", "-c:a", "aac"}));
        ASSERT_TRUE(Clip(dir / "c.avi", 1, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}));
        ASSERT_TRUE(Clip(dir / "four.mp4", 4, kH264Aac));
        // Long enough for the list to show its percentage several times.
        ASSERT_TRUE(Clip(dir / "long.mp4", 120, kH264Aac));
        // The index comes first, so the probe passes and the data runs out half-way.
        ASSERT_TRUE(Clip(dir / "whole.mp4", 4, kH264Aac, {"-movflags", "+faststart"}));
        const std::string whole = qvtest::ReadBytes(dir / "whole.mp4");
        qvtest::WriteBytes(dir / "truncated.mp4", whole.substr(0, whole.size() / 2));
    }

    void TearDown() override
    {
        CPluginManager::Instance()->UnloadPlugins();
        CPluginManager::DeleteInstance();
        media.reset();
        tree.reset();
    }

    static inline std::unique_ptr<e2e::PluginsTree> tree;
    static inline std::unique_ptr<qvtest::TempDir> media;
};

testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new ConvertRunEnvironment);

class ConvertRunTest : public qvtest::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        m_panel->SetConverter(&m_converter);
        ApplyConvertDefaults(m_params);
        for (const auto& [key, value] : std::map<std::wstring, std::wstring>{
                 {L"V_FrameSize_Width", L"160"}, {L"V_FrameSize_Height", L"120"}})
        {
            std::wstring error;
            ASSERT_TRUE(ApplyParameterSetting(m_params, key, value, error));
        }
        m_params.m_G_OutFolder = m_out.Path().wstring();
        for (const auto& plugin : CPluginManager::Instance()->m_plugins)
        {
            if (plugin->m_muxerFilter)
                m_params.SetEncoderPlugin(plugin.get());
        }
        ASSERT_NE(m_params.GetEncoderPlugin(), nullptr);
    }

    void TearDown() override
    {
        if (m_panel->RunState().busy)
        {
            StopFromAnotherThread();
            EXPECT_TRUE(WaitForStop());
        }
        PanelFixture::TearDown();
    }

    static fs::path Media(const std::string& name)
    {
        return ConvertRunEnvironment::media->Path() / name;
    }
    void Add(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            ASSERT_EQ(m_panel->AddFile(Wx(Media(name))), 0) << name;
        m_listener.Clear();
    }

    // The decoder describes a probed file as the range from 0 to its length, against which
    // the converter measures progress; an open end would leave the list showing "N/A".
    void ExpectWholeFileRange(long row)
    {
        const MediaFileInfo* record = m_panel->GetRecord(row);
        ASSERT_NE(record, nullptr);
        EXPECT_GT(record->duration, 0);
        EXPECT_EQ(record->rangeStart, 0);
        EXPECT_EQ(record->rangeEnd, record->duration);
    }

    int Start() { return qvtest::StartFromAnotherThread(m_converter, *m_panel, m_params); }

    void StopFromAnotherThread()
    {
        std::thread stopper([&] { m_panel->StopConvert(); });
        stopper.join();
    }

    // Waits for the run's end, watching each row's status as it goes.
    bool WaitForStop(int timeoutMs = 120000)
    {
        return YieldUntil(
            [&]
            {
                Watch();
                return !m_panel->RunState().busy && m_listener.stoppedRecord != nullptr;
            },
            timeoutMs);
    }

    // Notes every status a row shows: the order rows finish in, and the percentages shown.
    void Watch()
    {
        for (long row = 0; row < m_panel->m_list->GetItemCount(); ++row)
        {
            const std::string status = Status(row);
            auto& seen = m_statuses[row];
            if (!seen.empty() && seen.back() == status)
                continue;
            seen.push_back(status);
            if (status == "Over" || status == "Failed" || status == "Cancelled")
                m_finishOrder.push_back(row);
            double percent = 0;
            if (std::sscanf(status.c_str(), "%lf%%", &percent) == 1)
                m_percents[row].push_back(percent);
        }
    }

    e2e::ProbeResult Output(const std::string& name) const
    {
        return e2e::Probe(m_out.Path() / name);
    }

    std::vector<std::string> OutputNames() const
    {
        std::vector<std::string> names;
        for (const fs::path& file : e2e::FilesIn(m_out.Path()))
            names.push_back(file.filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    qvtest::TempDir m_out{"qv-list-out"};
    qvtest::MessageRecorder m_messages;
    CParameterManager m_params;
    CMMConverter m_converter;
    std::map<long, std::vector<std::string>> m_statuses;
    std::map<long, std::vector<double>> m_percents;
    std::vector<long> m_finishOrder;
};

TEST_F(ConvertRunTest, ThreeGoodClipsTurnOverInTurn)
{
    Add({"a.mp4", "long.mp4", "b.mkv"});
    for (long row = 0; row < 3; ++row)
        ExpectWholeFileRange(row);
    EXPECT_EQ(Start(), 0);
    ASSERT_TRUE(WaitForStop());

    EXPECT_EQ(m_finishOrder, (std::vector<long>{0, 1, 2}));
    for (long row = 0; row < 3; ++row)
    {
        EXPECT_EQ(Status(row), "Over");
        EXPECT_FALSE(m_panel->m_list->IsChecked(row));
        // What the list showed while the row converted only ever rose.
        const std::vector<double>& percents = m_percents[row];
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()))
            << testing::PrintToString(percents);
    }
    EXPECT_GE(m_percents[1].size(), 2u);
    const std::vector<std::string> calls = m_listener.Calls();
    EXPECT_EQ(calls.front(), "starting");
    EXPECT_EQ(calls.back(), "stopped 0 b.mkv");
    EXPECT_EQ(m_listener.Count("started"), 3u);
    EXPECT_EQ(m_listener.Count("stopping"), 0u);
    // Every listener call came on the GUI thread, the information of each finished file too.
    EXPECT_TRUE(m_listener.AllOn(std::this_thread::get_id()));
    EXPECT_EQ(m_listener.Count("show a.mp4"), 1u);
    EXPECT_EQ(m_listener.Count("show b.mkv"), 1u);

    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.rm", "b.rm", "long.rm"}));
    const std::map<std::string, double> lengths = {{"a.rm", 2}, {"long.rm", 120}, {"b.rm", 1.5}};
    for (const auto& [name, seconds] : lengths)
    {
        const e2e::ProbeResult probe = Output(name);
        ASSERT_TRUE(probe.ok) << name << ": " << probe.error;
        ASSERT_NE(probe.Stream("video"), nullptr) << name;
        EXPECT_EQ(probe.Stream("video")->at("codec_name"), "rv20");
        EXPECT_EQ(probe.Stream("video")->at("width"), "160");
        ASSERT_NE(probe.Stream("audio"), nullptr) << name;
        EXPECT_EQ(probe.Stream("audio")->at("codec_name"), "ac3");
        EXPECT_NEAR(probe.Duration(), seconds, seconds * 0.05 + 0.05) << name;
        EXPECT_EQ(e2e::DecodeErrors(m_out.Path() / name), "") << name;
    }
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(ConvertRunTest, ATruncatedSecondFileEndsTheRunAndLeavesNothingBehind)
{
    // An older file of the name the failed file's output would take is never touched.
    m_params.m_G_Overwrite = 0;
    qvtest::WriteBytes(m_out.Path() / "truncated.rm", "an older output");
    Add({"a.mp4", "truncated.mp4", "c.avi"});
    EXPECT_EQ(Start(), 0);
    ASSERT_TRUE(WaitForStop());

    EXPECT_EQ(Status(0), "Over");
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_TRUE(IsRed(1));
    EXPECT_FALSE(m_panel->m_list->IsChecked(1));
    // The third row is untouched: still ticked and ready for the next run.
    EXPECT_EQ(Status(2), "Ready");
    EXPECT_TRUE(m_panel->m_list->IsChecked(2));
    EXPECT_EQ(m_statuses[2], (std::vector<std::string>{"Ready"}));

    EXPECT_EQ(m_listener.Calls().back(), "stopped -1 truncated.mp4");
    EXPECT_EQ(m_listener.Count("stopping"), 1u);
    EXPECT_TRUE(m_listener.AllOn(std::this_thread::get_id()));
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.rm", "truncated.rm"}));
    EXPECT_EQ(qvtest::ReadBytes(m_out.Path() / "truncated.rm"), "an older output");
    EXPECT_TRUE(Output("a.rm").ok);
}

TEST_F(ConvertRunTest, AStopInTheMiddleCancelsTheRowAndKeepsIt)
{
    Add({"long.mp4", "a.mp4"});
    ExpectWholeFileRange(0);
    EXPECT_EQ(Start(), 0);
    // Once the list shows some progress, the user stops.
    ASSERT_TRUE(YieldUntil(
        [&]
        {
            Watch();
            return !m_percents[0].empty() && m_percents[0].back() > 0;
        },
        60000));
    EXPECT_TRUE(m_panel->RunState().busy);
    qvtest::RedrawNow(m_panel->m_list);
    qvtest::SaveScreenshot(m_panel, "convert-list-running");

    // A drop meanwhile is refused with its box.
    auto* target = static_cast<CDnDSrcFile*>(m_panel->GetDropTarget());
    wxArrayString names;
    names.Add(Wx(Media("c.avi")));
    EXPECT_FALSE(target->OnDropFiles(5, 5, names));
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"Please stop converting first."}));

    StopFromAnotherThread();
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Status(0), "Cancelled");
    EXPECT_TRUE(m_panel->m_list->IsChecked(0));
    EXPECT_EQ(m_panel->m_list->GetItemTextColour(0), wxColour(0, 0, 128));
    EXPECT_EQ(Status(1), "Ready");
    EXPECT_EQ(m_panel->m_list->GetItemCount(), 2);
    EXPECT_EQ(m_listener.Calls().back(), "stopped 1 long.mp4");
    EXPECT_EQ(m_listener.Count("stopping"), 1u);

    // What was written stays, and reads as the part converted so far.
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"long.rm"}));
    const e2e::ProbeResult probe = Output("long.rm");
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_GT(probe.Duration(), 0);
    EXPECT_LT(probe.Duration(), 120);

    // The next start converts the cancelled row again first.
    EXPECT_EQ(m_panel->NextCheckedItem(), m_panel->GetRecord(0));
}

// While a run is in progress the rows are the run's: nothing is added, moved, removed,
// re-probed or dropped; once it has ended, they are the user's again.
TEST_F(ConvertRunTest, NothingIsAddedMovedOrRemovedWhileARunIsInProgress)
{
    Add({"long.mp4", "a.mp4"});
    Select({1});
    EXPECT_EQ(Start(), 0);
    ASSERT_TRUE(YieldUntil([&] { return m_listener.Count("started") == 1; }, 60000));
    ASSERT_TRUE(m_panel->RunState().busy);
    ExpectRowsHeld(Wx(Media("c.avi")), Wx(Media("b.mkv")), m_messages);
    EXPECT_EQ(Names(), (std::vector<std::string>{"long.mp4", "a.mp4"}));

    StopFromAnotherThread();
    ASSERT_TRUE(WaitForStop());
    EXPECT_FALSE(m_panel->IsHeld());
    auto* target = static_cast<CDnDSrcFile*>(m_panel->GetDropTarget());
    EXPECT_EQ(target->OnDragOver(5, 5, wxDragCopy), wxDragCopy);
    Select({1});
    EXPECT_TRUE(m_panel->CanMoveUp());
}

TEST_F(ConvertRunTest, MergeGivesOneFileOfTheSummedLength)
{
    m_params.m_G_Merge = 1;
    Add({"a.mp4", "b.mkv", "c.avi"});
    EXPECT_EQ(Start(), 0);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(m_finishOrder, (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(m_listener.Calls().back(), "stopped 0 c.avi");
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.rm"}));
    const e2e::ProbeResult probe = Output("a.rm");
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.Duration(), 4.5, 4.5 * 0.05);
    EXPECT_EQ(e2e::DecodeErrors(m_out.Path() / "a.rm"), "");
}

// A file name is bytes: one that is not UTF-8, added as the list finds it in its folder,
// converts, and its output is written under the same bytes.
TEST_F(ConvertRunTest, ANameThatIsNotUtf8ConvertsUnderTheSameBytes)
{
    const std::string stem = "bad\xff\xfename";
    qvtest::TempDir folder{"qv-list-bytes"};
    fs::copy_file(Media("b.mkv"), folder.Path() / (stem + ".mkv"));
    wxString shown;
    ASSERT_TRUE(wxDir(Wx(folder.Path())).GetFirst(&shown));
    ASSERT_EQ(m_panel->AddFile(wxFileName(Wx(folder.Path()), shown).GetFullPath()), 0);
    m_listener.Clear();

    EXPECT_EQ(Start(), 0);
    ASSERT_TRUE(WaitForStop());

    EXPECT_EQ(Status(0), "Over");
    EXPECT_EQ(OutputNames(), std::vector<std::string>{stem + ".rm"});
    const e2e::ProbeResult probe = Output(stem + ".rm");
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.Duration(), 1.5, 1.5 * 0.05 + 0.05);
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(ConvertRunTest, TheRangeSetInTheDecoderSettingsReachesTheOutput)
{
    Add({"four.mp4"});
    m_panel->m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    qvtest::ModalRunner runner;
    runner.drive = [](wxDialog& shown)
    {
        auto& dialog = static_cast<CInFileProp&>(shown);
        for (auto [field, text] : {std::pair{dialog.m_fromText, "1"}, {dialog.m_toText, "3"}})
        {
            ASSERT_TRUE(qvtest::Click(field, wxPoint(10, field->GetClientSize().y / 2)));
            field->SelectAll();
            ASSERT_TRUE(qvtest::TypeText(text));
        }
        const wxSize ok = dialog.m_okButton->GetClientSize();
        ASSERT_TRUE(qvtest::Click(dialog.m_okButton, wxPoint(ok.x / 2, ok.y / 2)));
    };
    m_panel->OnDecoderSettings();
    const MediaFileInfo* record = m_panel->GetRecord(0);
    EXPECT_EQ(record->rangeStart, 1'000'000);
    EXPECT_EQ(record->rangeEnd, 3'000'000);
    EXPECT_EQ(Text(0, exListCtrl::kDurationColumn), "00:00:01<=>00:00:03");

    EXPECT_EQ(Start(), 0);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(Status(0), "Over");
    const e2e::ProbeResult probe = Output("four.rm");
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.Duration(), 2.0, 0.15);
}
} // namespace
