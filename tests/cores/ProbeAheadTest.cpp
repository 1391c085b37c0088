// Probing a batch of files ahead on a thread of its own: the list gets what a probe in place
// would give, file for file; the thread stays a bounded number of files ahead, probes nothing
// before the first file is asked for, never probes while a file is probed in place, and stops
// with its batch. Under ThreadSanitizer the decoders' unguarded counters show any two probes
// that are not ordered one after the other.
#include "tests/support/FakeDecoders.h"

#include "engine/MediaProbe.h"
#include "engine/PluginManager.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using qvtest::Answer;
using qvtest::CallLog;
using qvtest::FakeDecoder;

// A decoder whose probes of one chosen file wait at a gate until the test opens it, and which
// counts its calls in plain fields, as a plug-in that expects one caller at a time would.
class GatedDecoder final : public FakeDecoder
{
public:
    GatedDecoder(const std::string& name, Answer answer, CallLog& log)
        : FakeDecoder(name, answer, log)
    {
    }

    int Open(MediaFileInfo* file, int mode) override
    {
        ++m_calls;
        if (!watchedFile.empty() && wxString(file->srcPath).EndsWith(watchedFile))
        {
            std::lock_guard lock(m_gateMutex);
            m_watchedWhileGated = m_atGate && !m_gateOpen;
            m_watchedOpened = true;
            m_gateChanged.notify_all();
        }
        if (!gatedFile.empty() && wxString(file->srcPath).EndsWith(gatedFile))
        {
            std::unique_lock lock(m_gateMutex);
            m_atGate = true;
            m_gateChanged.notify_all();
            m_gateChanged.wait(lock, [this] { return m_gateOpen; });
        }
        return FakeDecoder::Open(file, mode);
    }
    int Close() override
    {
        ++m_calls;
        return FakeDecoder::Close();
    }
    int Reset() override
    {
        ++m_calls;
        return FakeDecoder::Reset();
    }

    void WaitAtGate()
    {
        std::unique_lock lock(m_gateMutex);
        m_gateChanged.wait(lock, [this] { return m_atGate; });
    }
    // Waits until the watched file is opened, or gives up after the time given.
    void WaitForWatchedFile(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_gateMutex);
        m_gateChanged.wait_for(lock, patience, [this] { return m_watchedOpened; });
    }
    bool WatchedFileOpenedWhileGated()
    {
        std::lock_guard lock(m_gateMutex);
        return m_watchedWhileGated;
    }
    void OpenGate()
    {
        std::lock_guard lock(m_gateMutex);
        m_gateOpen = true;
        m_gateChanged.notify_all();
    }
    int Calls() const { return m_calls; }

    std::string gatedFile;
    std::string watchedFile;

private:
    int m_calls = 0;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_atGate = false;
    bool m_gateOpen = false;
    bool m_watchedOpened = false;
    bool m_watchedWhileGated = false;
};

class ProbeAheadTest : public testing::Test
{
protected:
    ProbeAheadTest()
    {
        qvtest::AddDecoderEntry(m_manager, "mkv", "mkv=5", &m_mkv);
        qvtest::AddDecoderEntry(m_manager, "avi", "avi=5|mkv=1", &m_avi);
    }

    static std::vector<wxString> Files(size_t count)
    {
        std::vector<wxString> paths;
        for (size_t i = 0; i < count; ++i)
            paths.push_back(wxString::Format("/media/clip%02zu.mkv", i));
        return paths;
    }

    // How many times a decoder opened the file.
    size_t Opens(const wxString& path) const
    {
        const std::string name = path.AfterLast('/').utf8_string();
        size_t opens = 0;
        for (const std::string& line : m_log.Lines())
            opens += line.find(" Open ") != std::string::npos && line.size() >= name.size() &&
                     line.compare(line.size() - name.size(), name.size(), name) == 0;
        return opens;
    }

    CallLog m_log;
    GatedDecoder m_mkv{"mkv", Answer::RefuseWithReason, m_log};
    GatedDecoder m_avi{"avi", Answer::Accept, m_log};
    CPluginManager m_manager;
};

// Every kind of result comes out of the batch as a probe in place gives it, byte for byte:
// read by the second decoder after the first refused, refused with a reason, a file no decoder
// lists, a path too long for the record, a decoder that throws.
TEST(ProbeAhead, GivesWhatAProbeInPlaceGives)
{
    CallLog log;
    FakeDecoder reads("reads", Answer::Accept, log);
    FakeDecoder refuses("refuses", Answer::RefuseWithReason, log);
    FakeDecoder throws("throws", Answer::Throw, log);
    CPluginManager manager;
    qvtest::AddDecoderEntry(manager, "refuses", "mkv=9|bad=1", &refuses);
    qvtest::AddDecoderEntry(manager, "reads", "mkv=1|mp4=1", &reads);
    qvtest::AddDecoderEntry(manager, "throws", "bin=1", &throws);

    const std::vector<wxString> paths = {"/media/a.mkv",
                                         "/media/notes.txt",
                                         "/media/b.bad",
                                         "/media/c.bin",
                                         "/media/" + wxString(1000, 'x') + ".mkv",
                                         "/media/d.mp4",
                                         "/media/a.mkv"};
    std::vector<MediaFileInfo> inPlace(paths.size());
    std::vector<MediaProbeResult> inPlaceResults;
    for (size_t i = 0; i < paths.size(); ++i)
        inPlaceResults.push_back(ProbeMediaFile(manager, paths[i], inPlace[i]));

    const CProbeAhead batch(paths);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        MediaFileInfo record;
        record.SetErrorText(L"what the list's record held before");
        EXPECT_EQ(ProbeMediaFile(manager, paths[i], record), inPlaceResults[i]) << i;
        EXPECT_EQ(std::memcmp(&record, &inPlace[i], sizeof record), 0) << i;
    }
    EXPECT_EQ(batch.ProbedAhead(), paths.size());
}

// The thread begins with the first file asked for and stays at most kLookAhead files beyond
// the file the list waits for.
TEST_F(ProbeAheadTest, ProbesNothingBeforeTheFirstFileAndStaysABoundedWayAhead)
{
    const std::vector<wxString> paths = Files(CProbeAhead::kLookAhead + 8);
    const CProbeAhead batch(paths);
    EXPECT_TRUE(m_log.Lines().empty());

    MediaFileInfo record;
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[0], record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), paths[0]);
    EXPECT_EQ(record.decoder, m_manager.m_plugins[1].get());
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[1], record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), paths[1]);

    // With the list at the third file, the thread may go up to file 2 + kLookAhead - 1 and
    // no further; it gets there because nothing else holds it.
    const size_t limit = 2 + CProbeAhead::kLookAhead;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (batch.ProbedAhead() < limit && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(batch.ProbedAhead(), limit);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(Opens(paths[i]), i < limit ? 2u : 0u) << i;
}

// A file probed in place while the batch goes on (one outside the batch, or a file asked for
// out of turn) waits for the thread to finish the file it is in, so no decoder is ever called
// from two threads at once; then the batch goes on.
TEST_F(ProbeAheadTest, AProbeInPlaceWaitsForTheThreadBetweenTwoFiles)
{
    const std::vector<wxString> paths = Files(6);
    m_avi.gatedFile = "clip03.mkv";
    m_avi.watchedFile = "other.mkv";
    const CProbeAhead batch(paths);
    MediaFileInfo record;
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[0], record), MediaProbeResult::Ready);
    m_avi.WaitAtGate();

    // The thread is held inside a decoder. A probe in place that did not wait would open the
    // other file now; one that waits cannot be seen waiting, so the gate opens after a while
    // either way.
    std::thread opener(
        [&]
        {
            m_avi.WaitForWatchedFile(std::chrono::milliseconds(300));
            m_avi.OpenGate();
        });
    ASSERT_EQ(ProbeMediaFile(m_manager, "/media/other.mkv", record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), "/media/other.mkv");
    opener.join();
    EXPECT_FALSE(m_avi.WatchedFileOpenedWhileGated());

    for (size_t i = 1; i < paths.size(); ++i)
    {
        ASSERT_EQ(ProbeMediaFile(m_manager, paths[i], record), MediaProbeResult::Ready) << i;
        EXPECT_EQ(wxString(record.srcPath), paths[i]);
        EXPECT_EQ(Opens(paths[i]), 2u) << i;
    }
    EXPECT_GT(m_mkv.Calls() + m_avi.Calls(), 0);
}

// A file the list passes over (a row it refused) is dropped, and the later file still comes
// from the thread, probed once; a file asked for again after the batch has handed it out, or
// through another plug-in manager, is probed in place.
TEST_F(ProbeAheadTest, PassingOverAFileKeepsTheBatchGoing)
{
    const std::vector<wxString> paths = Files(5);
    const CProbeAhead batch(paths);
    MediaFileInfo record;
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[0], record), MediaProbeResult::Ready);
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[2], record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), paths[2]);
    EXPECT_EQ(Opens(paths[2]), 2u);

    ASSERT_EQ(ProbeMediaFile(m_manager, paths[0], record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), paths[0]);
    EXPECT_EQ(Opens(paths[0]), 4u);

    CPluginManager empty;
    EXPECT_EQ(ProbeMediaFile(empty, paths[3], record), MediaProbeResult::UnknownFormat);
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[3], record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), paths[3]);
    EXPECT_EQ(Opens(paths[3]), 2u);
}

// A batch that ends in the middle (the user cancelled the loading) waits for the probe in
// flight and stops: nothing probes behind a later probe in place.
TEST_F(ProbeAheadTest, EndsWithItsBatch)
{
    const std::vector<wxString> paths = Files(CProbeAhead::kLookAhead + 4);
    m_avi.gatedFile = "clip02.mkv";
    MediaFileInfo record;
    {
        const CProbeAhead cancelled(paths);
        ASSERT_EQ(ProbeMediaFile(m_manager, paths[0], record), MediaProbeResult::Ready);
        m_avi.WaitAtGate();
        std::thread opener([&] { m_avi.OpenGate(); });
        opener.join();
    }
    const size_t linesAfterCancel = m_log.Lines().size();
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[5], record), MediaProbeResult::Ready);
    EXPECT_EQ(wxString(record.srcPath), paths[5]);
    // Open, Close and Reset of each decoder, and nothing else.
    EXPECT_EQ(m_log.Lines().size(), linesAfterCancel + 6);
}

// A batch made while another is current (a media list among dropped files) holds the other's
// thread while it runs; then the other's files still come from the other's thread, each
// probed once.
TEST_F(ProbeAheadTest, ANestedBatchHoldsTheOuterOneUntilItEnds)
{
    const std::vector<wxString> paths = Files(CProbeAhead::kLookAhead + 4);
    const CProbeAhead outer(paths);
    MediaFileInfo record;
    ASSERT_EQ(ProbeMediaFile(m_manager, paths[0], record), MediaProbeResult::Ready);
    {
        const std::vector<wxString> listed = {"/media/x.mkv", "/media/y.mkv", "/media/z.mkv"};
        const CProbeAhead inner(listed);
        for (const wxString& path : listed)
        {
            ASSERT_EQ(ProbeMediaFile(m_manager, path, record), MediaProbeResult::Ready);
            EXPECT_EQ(wxString(record.srcPath), path);
            EXPECT_EQ(Opens(path), 2u);
        }
        EXPECT_EQ(inner.ProbedAhead(), listed.size());
    }
    for (size_t i = 1; i < paths.size(); ++i)
    {
        ASSERT_EQ(ProbeMediaFile(m_manager, paths[i], record), MediaProbeResult::Ready) << i;
        EXPECT_EQ(wxString(record.srcPath), paths[i]);
        EXPECT_EQ(Opens(paths[i]), 2u) << i;
    }
    EXPECT_EQ(outer.ProbedAhead(), paths.size());
}
} // namespace
