// Whole jobs with the synthetic plug-ins: the calls of a conversion job and of a merged job,
// thread by thread, against the contract's calling orders; a merged-in preview; the failures
// a plug-in can raise and how each reaches the listener.
#include "tests/graph/GraphPlugins.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace graphtest
{
namespace
{

using Lines = std::vector<std::string>;

// The order calls of the log, split by thread, with the index of each thread's first call.
struct ThreadCalls
{
    // Each thread's order calls in the order logged; keyed by thread id, so its size counts the
    // threads that made any.
    std::map<pid_t, Lines> calls;
    // Position in all of each thread's earliest order call, used to show that a thread began only
    // after some other call.
    std::map<pid_t, size_t> first;
    // The kept lines across all threads; positions in first and from IndexOf count only these.
    std::vector<LogLine> all;

    explicit ThreadCalls(const std::vector<LogLine>& log)
    {
        for (const LogLine& line : log)
        {
            // Lines that IsOrderCall rejects are dropped before anything is counted.
            if (!IsOrderCall(line.text))
                continue;
            // emplace leaves an existing entry alone, so a thread whose calls sit at positions 3
            // and 7 keeps 3.
            first.emplace(line.thread, all.size());
            calls[line.thread].push_back(line.text);
            all.push_back(line);
        }
    }
    // The thread that made a call equal to text, 0 when none did.
    pid_t ThreadOf(const std::string& text) const
    {
        for (const LogLine& line : all)
        {
            if (line.text == text)
                return line.thread;
        }
        // 0 stands for no thread, which the tests assert against before using the id.
        return 0;
    }
    // Position of the first kept call equal to text, or all.size() when none is; that value is
    // larger than any first index, so a comparison against a missing call fails.
    size_t IndexOf(const std::string& text) const
    {
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (all[i].text == text)
                return i;
        }
        return all.size();
    }
};

// The control thread's expected calls: it stops the chain sink first, reports OnStop, releases
// from the source, then makes the final report. With keepMuxer the muxer is neither stopped nor
// released, as in a merged conversion; otherwise it is stopped again after OnStop and released
// last.
Lines ControlCalls(bool keepMuxer, const std::string& report)
{
    if (keepMuxer)
        return {"transform Stop", "source Stop",     "listener OnStop", "source Close",
                "source Reset",   "transform Close", "transform Reset", report};
    return {"muxer Stop",      "transform Stop", "source Stop",  "listener OnStop",
            "muxer Stop",      "source Close",   "source Reset", "transform Close",
            "transform Reset", "muxer Close",    "muxer Reset",  report};
}

class GraphPluginJobTest : public testing::Test
{
protected:
    // Each test needs the synthetic plug-ins loaded and starts as a conversion; tests change
    // m_params before running.
    void SetUp() override
    {
        ASSERT_TRUE(m_plugins.Loaded())
            << "synthetic plug-ins not found in " << QV_SYNTH_PLUGINS_DIR;
        m_graph->SetListener(&m_listener);
        m_graph->SetParameter(&m_params);
        m_params.m_converting = 1;
    }

    // The host's side of a conversion job up to the connection, as the converter does it.
    void PrepareConversion(MediaFileInfo& file, const std::string& output)
    {
        // Source parameters come before its Open, the muxer's output and thumbnail paths before
        // the chain is joined, and the transform's Reset before its parameters; the main-thread
        // expectations below list these calls in exactly this order.
        ASSERT_EQ(m_plugins.Source()->SetParameter(&m_params), 0);
        ASSERT_EQ(m_plugins.Source()->Open(&file, MM_OPEN_RUN), 0);
        ASSERT_EQ(m_plugins.Muxer()->SetParameter(&m_params), 0);
        ASSERT_EQ(m_plugins.Muxer()->SetOutputFile(Wide(output).c_str()), 0);
        ASSERT_EQ(m_plugins.Muxer()->SetThumbnailFile(Wide(output + ".THM").c_str()), 0);
        ASSERT_EQ(m_plugins.Transform()->Reset(), 0);
        ASSERT_EQ(m_plugins.Transform()->SetParameter(&m_params), 0);
        m_graph->SetFilters(m_plugins.m_source, m_plugins.m_transform, m_plugins.m_muxer);
        ASSERT_EQ(m_graph->Connect(), 0);
    }

    // The converter's stop at the end of a run: the muxer is stopped, closed and reset.
    void CloseMuxer()
    {
        // Used after a merged job, whose graph leaves the muxer running; it runs after the last
        // log is captured, so these calls are never checked.
        m_plugins.m_muxer->Stop();
        m_plugins.m_muxer->Close();
        m_plugins.m_muxer->Reset();
    }

    // Declared first because the listener is built from its log path; the graph, declared last, is
    // destroyed first.
    SyntheticPlugins m_plugins;
    LoggingListener m_listener{m_plugins.m_logPath};
    CParameterManager m_params;
    std::unique_ptr<CMMFilterGraphManager> m_graph = std::make_unique<CMMFilterGraphManager>();
};

TEST_F(GraphPluginJobTest, ConversionJobKeepsTheCallingOrder)
{
    const std::string input = m_plugins.WriteMedia("a.syn", "duration_ms=200\n");
    const std::string output = m_plugins.PathOf("a.out");
    MediaFileInfo file = MediaRecord(input);
    m_plugins.ClearLog();

    PrepareConversion(file, output);
    ASSERT_EQ(m_graph->Run(), 0);
    // Waits for the first final report; resetting the graph then ends its control thread so the
    // log holds every call.
    ASSERT_TRUE(m_listener.WaitForFinal(1));
    m_graph.reset();

    const ThreadCalls log(m_plugins.Log());
    const pid_t main = gettid();
    // The control thread is found by who reported OnComplete, the muxer's own thread by who sent
    // its notification.
    const pid_t control = log.ThreadOf("listener OnComplete");
    const pid_t muxerThread = log.ThreadOf("muxer Notify 8 1");
    ASSERT_NE(control, 0);
    ASSERT_NE(muxerThread, 0);
    EXPECT_NE(control, main);
    EXPECT_NE(muxerThread, control);
    // Exactly three threads: the caller, the muxer's and the control thread.
    EXPECT_EQ(log.calls.size(), 3u) << "calls from unexpected threads";

    EXPECT_EQ(log.calls.at(main),
              (Lines{"source SetParameter", "source Open 0 " + input, "muxer SetParameter",
                     "muxer SetOutputFile " + output, "muxer SetThumbnailFile " + output + ".THM",
                     "transform TransReset", "transform SetParameter", "source SetGraph set",
                     "transform SetGraph set", "transform SetGraph set", "muxer SetGraph set",
                     "muxer Run", "transform Run", "source Run", "listener OnStart"}));
    EXPECT_EQ(log.calls.at(muxerThread), (Lines{"muxer Notify 8 1"}));
    EXPECT_EQ(log.calls.at(control), ControlCalls(false, "listener OnComplete"));
    // The control thread acts only after the completion and after OnStart.
    EXPECT_GT(log.first.at(control), log.IndexOf("listener OnStart"));
    EXPECT_GT(log.first.at(control), log.IndexOf("muxer Notify 8 1"));

    // 200 ms: 5 frames at 25/s and 10 audio buffers of 20 ms, then the closing line.
    const std::string written = qvtest::ReadBytes(output);
    EXPECT_EQ(written.rfind("QVSYN 1\nV 0 40000 115200 ", 0), 0u) << written.substr(0, 80);
    // One header, 5 video lines, 10 audio lines and the end line: 17 newlines.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1 + 5 + 10 + 1);
    // The end line repeats the counts 5 and 10.
    EXPECT_NE(written.find("\nEND 5 10 200000\n"), std::string::npos);
    EXPECT_EQ(qvtest::ReadBytes(output + ".THM"), "QVSYN THUMB\n");
}

TEST_F(GraphPluginJobTest, MergedJobAppendsToTheKeptMuxer)
{
    // Merge on with a conversion: the transform's end notice leaves the muxer running between
    // jobs.
    m_params.m_G_Merge = 1;
    const std::string first = m_plugins.WriteMedia("a.syn", "duration_ms=200\n");
    const std::string second = m_plugins.WriteMedia("b.syn", "duration_ms=100\n");
    const std::string output = m_plugins.PathOf("merged.out");
    MediaFileInfo firstFile = MediaRecord(first);
    MediaFileInfo secondFile = MediaRecord(second);
    m_plugins.ClearLog();

    PrepareConversion(firstFile, output);
    ASSERT_EQ(m_graph->Run(), 0);
    ASSERT_TRUE(m_listener.WaitForFinal(1));
    const ThreadCalls firstLog(m_plugins.Log());
    // After the first job the graph holds no sink, yet the muxer itself is still running, ready
    // for the next file.
    EXPECT_EQ(m_graph->GetSink(), nullptr);
    EXPECT_EQ(m_plugins.m_muxer->GetState(), MM_STATE_RUNNING);
    // Clearing here makes the second capture hold only the second job.
    m_plugins.ClearLog();

    // The next file: no SetParameter for the source, no Reset for the transform.
    ASSERT_EQ(m_plugins.Source()->Open(&secondFile, MM_OPEN_RUN), 0);
    ASSERT_EQ(m_plugins.Transform()->SetParameter(&m_params), 0);
    // The same muxer object is set again as the sink of the new chain.
    m_graph->SetFilters(m_plugins.m_source, m_plugins.m_transform, m_plugins.m_muxer);
    ASSERT_EQ(m_graph->Connect(), 0);
    ASSERT_EQ(m_graph->Run(), 0);
    // Final reports accumulate in the listener across jobs, so the second job's completion is
    // number 2.
    ASSERT_TRUE(m_listener.WaitForFinal(2));
    m_graph.reset();
    const ThreadCalls secondLog(m_plugins.Log());
    CloseMuxer();

    const pid_t main = gettid();
    // Both jobs end the same way: the transform's notice comes from a streaming thread of its own,
    // and the control thread, starting after OnStart, stops and releases the source and transform
    // but not the muxer.
    for (const ThreadCalls* log : {&firstLog, &secondLog})
    {
        const pid_t control = log->ThreadOf("listener OnComplete");
        const pid_t streaming = log->ThreadOf("transform Notify 2 1");
        ASSERT_NE(control, 0);
        ASSERT_NE(streaming, 0);
        EXPECT_EQ(log->calls.size(), 3u) << "calls from unexpected threads";
        EXPECT_EQ(log->calls.at(streaming), (Lines{"transform Notify 2 1"}));
        EXPECT_EQ(log->calls.at(control), ControlCalls(true, "listener OnComplete"));
        EXPECT_GT(log->first.at(control), log->IndexOf("listener OnStart"));
    }
    EXPECT_EQ(firstLog.calls.at(main).back(), "listener OnStart");
    // The second job's main thread only opens the next file and passes parameters to the
    // transform; the muxer gets no new parameters or output file.
    EXPECT_EQ(secondLog.calls.at(main),
              (Lines{"source Open 0 " + second, "transform SetParameter", "source SetGraph set",
                     "transform SetGraph set", "transform SetGraph set", "muxer SetGraph set",
                     "muxer Run", "transform Run", "source Run", "listener OnStart"}));

    // Both files in one output: 5 + 3 frames, 10 + 5 buffers, one header and one end.
    const std::string written = qvtest::ReadBytes(output);
    EXPECT_EQ(written.rfind("QVSYN 1\n", 0), 0u);
    // 1 header + (5 + 3) video + (10 + 5) audio + 1 end = 25 newlines; 100 ms gives 3 frames 40 ms
    // apart and 5 buffers of 20 ms.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1 + 8 + 15 + 1);
    // Counts in the end line run across both files, 8 and 15.
    EXPECT_NE(written.find("\nEND 8 15 100000\n"), std::string::npos) << written;
}

TEST_F(GraphPluginJobTest, ProbeDescribesTheFileAndRunCoversTheRange)
{
    const std::string input =
        m_plugins.WriteMedia("r.syn", "duration_ms=200\nvideo=64x48@10/1\naudio=8000/1\n");
    const std::string output = m_plugins.PathOf("r.out");
    MediaFileInfo file = MediaRecord(input);
    // Probing overwrites rangeEnd: 0 goes in, MM_TIME_NONE comes out.
    file.rangeEnd = 0;
    // A probe-mode open fills the record; the source is then closed and reset so that
    // PrepareConversion can open it to run.
    ASSERT_EQ(m_plugins.Source()->Open(&file, MM_OPEN_PROBE), 0);
    m_plugins.m_source->Close();
    m_plugins.m_source->Reset();
    EXPECT_EQ(file.infoValid, 1);
    EXPECT_EQ(file.duration, 200000);
    EXPECT_EQ(file.rangeEnd, MM_TIME_NONE);
    EXPECT_EQ(file.hasVideo, 1);
    EXPECT_EQ(std::wstring(file.videoFormat), L"synthetic I420");
    EXPECT_EQ(file.videoWidth, 64);
    EXPECT_EQ(file.videoHeight, 48);
    EXPECT_EQ(file.frameRateNum, 10);
    EXPECT_EQ(file.frameRateDen, 1);
    EXPECT_EQ(file.hasAudio, 1);
    EXPECT_EQ(std::wstring(file.audioFormat), L"synthetic PCM");
    EXPECT_EQ(file.audioChannels, 1);
    EXPECT_EQ(file.audioSampleRate, 8000);

    // Range in the same units as duration: 50 ms to 150 ms of the 200 ms input.
    file.rangeStart = 50000;
    file.rangeEnd = 150000;
    PrepareConversion(file, output);
    MediaFileInfo* described = nullptr;
    // The source keeps the range given at Open alongside the probed duration.
    ASSERT_EQ(m_plugins.Source()->GetMediaFileInfo(&described), 0);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->rangeStart, 50000);
    EXPECT_EQ(described->rangeEnd, 150000);
    EXPECT_EQ(described->duration, 200000);
    ASSERT_EQ(m_graph->Run(), 0);
    ASSERT_TRUE(m_listener.WaitForFinal(1));
    m_graph.reset();

    // Samples starting in [50 ms, 150 ms): the frame at 100 ms and the buffers from 60 ms.
    EXPECT_EQ(qvtest::ReadBytes(output).substr(0, 8), "QVSYN 1\n");
    std::vector<std::string> starts;
    std::istringstream lines(qvtest::ReadBytes(output));
    std::string line;
    // Reduces each line to its first two words; for the end line that is END and its first count.
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string kind, start;
        words >> kind >> start;
        starts.push_back(kind + " " + start);
    }
    // Frames every 100 ms leave only the one at 100 ms in range; the 20 ms buffer at 40 ms falls
    // short of 50, so buffers at 60 to 140 ms give five.
    EXPECT_EQ(starts, (Lines{"QVSYN 1", "A 60000", "A 80000", "V 100000", "A 100000", "A 120000",
                             "A 140000", "END 1"}));
    // The end line counts 1 frame and 5 buffers.
    EXPECT_NE(qvtest::ReadBytes(output).find("END 1 5 160000\n"), std::string::npos);
}

// With merge set, a preview's transform is not answered 99: the renderer is stopped and
// released like any sink, and the job ends with one completion.
TEST_F(GraphPluginJobTest, MergedPreviewReleasesTheRenderer)
{
    m_params.m_G_Merge = 1;
    m_params.m_converting = 0;
    const std::string input = m_plugins.WriteMedia("p.syn", "duration_ms=120\n");
    MediaFileInfo file = MediaRecord(input);
    m_plugins.ClearLog();

    ASSERT_EQ(m_plugins.Source()->SetParameter(&m_params), 0);
    ASSERT_EQ(m_plugins.Source()->Open(&file, MM_OPEN_RUN), 0);
    MMVideoWindow window{0, 64, 48};
    ASSERT_EQ(m_plugins.Renderer()->SetVideoWindow(&window), 0);
    ASSERT_EQ(m_plugins.Renderer()->SetVolume(256), 0);
    ASSERT_EQ(m_plugins.Transform()->Reset(), 0);
    ASSERT_EQ(m_plugins.Transform()->SetParameter(&m_params), 0);
    // The renderer takes the muxer's place as the chain's sink.
    m_graph->SetFilters(m_plugins.m_source, m_plugins.m_transform, m_plugins.m_renderer);
    ASSERT_EQ(m_graph->Connect(), 0);
    ASSERT_EQ(m_graph->Run(), 0);
    ASSERT_TRUE(m_listener.WaitForFinal(1));
    m_graph.reset();

    const ThreadCalls log(m_plugins.Log());
    const pid_t control = log.ThreadOf("listener OnComplete");
    ASSERT_NE(control, 0);
    const Lines& calls = log.calls.at(control);
    // Unlike a merged conversion, the sink is released with the other two before the completion.
    const Lines expectedTail{"source Close",       "source Reset",   "transform Close",
                             "transform Reset",    "renderer Close", "renderer Reset",
                             "listener OnComplete"};
    // Guards the iterator arithmetic below, which would step before begin on a shorter list.
    ASSERT_GE(calls.size(), expectedTail.size());
    EXPECT_EQ(Lines(calls.end() - ptrdiff_t(expectedTail.size()), calls.end()), expectedTail);
    // The control thread starts with the renderer's Stop, so the sink is stopped first as in any
    // unmerged job.
    EXPECT_EQ(calls.front(), "renderer Stop");
    EXPECT_EQ(m_listener.Finals(), 1);
    EXPECT_EQ(m_plugins.m_renderer->GetState(), MM_STATE_STOPPED);
}

// One failure: the input's media text, an optional custom parameter the plug-ins read, Run's
// expected result, the report's text and whether the control thread makes it.
struct FailureCase
{
    const char* name;
    const char* media;
    const wchar_t* controlName;
    const wchar_t* control;
    int runResult;
    const char* report;
    bool reportOnControlThread;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c)
{
    return out << c.name;
}

class GraphPluginFailureTest : public GraphPluginJobTest,
                               public testing::WithParamInterface<FailureCase>
{
};

TEST_P(GraphPluginFailureTest, ReportsOnceAndReleasesTheChain)
{
    const FailureCase& c = GetParam();
    // Rows whose failure is written in the media text need no custom parameter.
    if (c.controlName)
        m_params.SetCustomValue(c.controlName, c.control);
    const std::string input = m_plugins.WriteMedia("f.syn", c.media);
    MediaFileInfo file = MediaRecord(input);
    PrepareConversion(file, m_plugins.PathOf("f.out"));
    // Cleared after preparing, so the log starts at Run.
    m_plugins.ClearLog();

    EXPECT_EQ(m_graph->Run(), c.runResult);
    ASSERT_TRUE(m_listener.WaitForFinal(1));
    m_graph.reset();

    const ThreadCalls log(m_plugins.Log());
    const pid_t reporter = log.ThreadOf(std::string("listener ") + c.report);
    ASSERT_NE(reporter, 0) << "no " << c.report;
    // A refusal or throw inside Run is reported on the calling thread; a failure while streaming
    // reaches the listener from the control thread.
    EXPECT_EQ(reporter != gettid(), c.reportOnControlThread);
    EXPECT_EQ(m_listener.Finals(), 1);
    // Every filter was closed and reset after the report, by the reporting thread.
    const Lines& calls = log.calls.at(reporter);
    // Found, since reporter was located by this same text.
    const auto report = std::find(calls.begin(), calls.end(), std::string("listener ") + c.report);
    const Lines release{"source Close",    "source Reset", "transform Close",
                        "transform Reset", "muxer Close",  "muxer Reset"};
    // The control thread releases the chain before its report, as in ControlCalls; the calling
    // thread reports first and releases after.
    if (c.reportOnControlThread)
        EXPECT_TRUE(std::search(calls.begin(), report, release.begin(), release.end()) != report);
    else
        EXPECT_TRUE(std::search(report, calls.end(), release.begin(), release.end()) !=
                    calls.end());
}

// Refusals inside Run make it return -1 and are reported with the refusing code, a throw as
// -10001; streaming failures let Run return 0 and arrive later as OnError 0.
INSTANTIATE_TEST_SUITE_P(Table, GraphPluginFailureTest,
                         testing::Values(FailureCase{"SourceRefusesRun", "fail=run:-1000\n",
                                                     nullptr, nullptr, -1, "OnError -1000", false},
                                         FailureCase{"SourceThrowsInRun", "fail=throw\n", nullptr,
                                                     nullptr, -1, "OnError -10001", false},
                                         FailureCase{"TransformRefusesRun", "",
                                                     L"synth_transform_fail", L"run:-1010", -1,
                                                     "OnError -1010", false},
                                         FailureCase{"MuxerRefusesRun", "", L"synth_muxer_fail",
                                                     L"run:-2001", -1, "OnError -2001", false},
                                         FailureCase{"SourceFailsWhileStreaming", "fail=stream\n",
                                                     nullptr, nullptr, 0, "OnError 0", true},
                                         FailureCase{"MuxerRefusesSamples", "", L"synth_muxer_fail",
                                                     L"receive", 0, "OnError 0", true}),
                         [](const testing::TestParamInfo<FailureCase>& instance)
                         { return std::string(instance.param.name); });

} // namespace
} // namespace graphtest
