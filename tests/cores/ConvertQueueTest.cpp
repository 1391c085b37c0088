// The conversion queue over the synthetic plug-ins, with rows and a listener of the test's own
// and a manually pumped GUI thread: which row goes next, what each result does to its row and
// to the run, which thread each call comes on, and what a failed or cancelled file's output
// removal may touch.
#include "tests/converter/ConverterFixture.h"

#include "engine/ConvertQueue.h"
#include "engine/GuiDispatcher.h"
#include "engine/ManualGuiDispatcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using namespace std::chrono_literals;
using qvtest::ReadOutput;

const char* Name(RowFinish finish)
{
    switch (finish)
    {
    case RowFinish::Unchanged:
        return "Unchanged";
    case RowFinish::Done:
        return "Done";
    case RowFinish::Failed:
        return "Failed";
    case RowFinish::Cancelled:
        return "Cancelled";
    }
    return "?";
}

// The list's rows: a record and a tick each; the tick may change on the GUI thread while the
// notifying thread reads the records.
class Rows final : public IConvertQueueRows
{
public:
    void Add(std::unique_ptr<MediaFileInfo> record, bool ticked = true)
    {
        m_records.push_back(std::move(record));
        m_ticks.push_back(std::make_unique<std::atomic<bool>>(ticked));
    }
    int GetRowCount() override { return static_cast<int>(m_records.size()); }
    bool IsChecked(int row) override { return *m_ticks[row]; }
    MediaFileInfo* GetRecord(int row) override { return m_records[row].get(); }

    void SetChecked(int row, bool ticked) { *m_ticks[row] = ticked; }
    std::vector<bool> Ticks() const
    {
        std::vector<bool> ticks;
        for (const auto& tick : m_ticks)
            ticks.push_back(*tick);
        return ticks;
    }
    std::string NameOf(const MediaFileInfo* record) const
    {
        for (const auto& own : m_records)
        {
            if (own.get() == record)
                return fs::path(own->srcPath).stem().string();
        }
        return record ? "?" : "none";
    }

private:
    std::vector<std::unique_ptr<MediaFileInfo>> m_records;
    std::vector<std::unique_ptr<std::atomic<bool>>> m_ticks;
};

struct Call
{
    std::string what;
    pid_t thread = 0;
};

// Records the queue's calls with their threads; applies a finished row's tick as the list
// control does.
class Recorder final : public IConvertQueueListener
{
public:
    explicit Recorder(Rows& rows) : m_rows(rows) {}

    void OnConvertStarting() override { Record("starting"); }
    void OnRowStarted(int row) override
    {
        Record("row started " + std::to_string(row));
        if (onRowStarted)
            onRowStarted(row);
    }
    void OnRowFinished(int row, int result, RowFinish finish) override
    {
        Record("row finished " + std::to_string(row) + " " + std::to_string(result) + " " +
               Name(finish));
        m_rows.SetChecked(row, TickedAfter(finish, m_rows.IsChecked(row)));
    }
    void OnConvertStarted() override { Record("started"); }
    void OnJobEnded() override { Record("job ended"); }
    void ShowItemInfo(MediaFileInfo* record) override { Record("info " + m_rows.NameOf(record)); }
    void OnConvertStopping() override { Record("stopping"); }
    void OnConvertStopped(int result, MediaFileInfo* record,
                          const std::vector<wxString>& removed) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_removed.insert(m_removed.end(), removed.begin(), removed.end());
        }
        Record("stopped " + std::to_string(result) + " " + m_rows.NameOf(record));
    }

    std::vector<Call> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The calls made on one thread, in order.
    std::vector<std::string> On(pid_t thread) const
    {
        std::vector<std::string> what;
        for (const Call& call : Calls())
        {
            if (call.thread == thread)
                what.push_back(call.what);
        }
        return what;
    }
    int Stopped() const
    {
        int count = 0;
        for (const Call& call : Calls())
            count += call.what.rfind("stopped", 0) == 0;
        return count;
    }
    size_t Count(const std::string& what) const
    {
        size_t count = 0;
        for (const Call& call : Calls())
            count += call.what == what;
        return count;
    }
    std::vector<wxString> Removed() const
    {
        std::lock_guard lock(m_mutex);
        return m_removed;
    }

    // Set before the run; called on the GUI thread.
    std::function<void(int)> onRowStarted;

private:
    void Record(const std::string& what)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({what, gettid()});
    }

    Rows& m_rows;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::vector<wxString> m_removed;
};

// Passes the converter's notices on to the queue and lets a test wait until one was passed.
class Relay final : public IMMConverterListener
{
public:
    explicit Relay(IMMConverterListener& queue) : m_queue(queue) {}
    void OnConvertStarted() override { m_queue.OnConvertStarted(); }
    void OnConvertFinished(int result) override
    {
        m_queue.OnConvertFinished(result);
        {
            std::lock_guard lock(m_mutex);
            m_finished.push_back(result);
        }
        m_changed.notify_all();
    }
    bool WaitFinished(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_finished.size() >= count; });
    }

private:
    IMMConverterListener& m_queue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_finished;
};

// A queue over the synthetic plug-ins. The converter is declared last: destroying it first
// waits for its graph's thread, so no notice can reach the queue, the relay or the
// dispatcher once they are gone.
class ConvertQueueTest : public testing::Test
{
protected:
    explicit ConvertQueueTest(bool removeIncompleteOutput = true, bool keepCancelledOutput = false)
        : m_queue(m_rows, m_converter, m_recorder,
                  CConvertQueue::Options{removeIncompleteOutput, keepCancelledOutput})
    {
        fs::create_directories(m_in);
        m_params.m_encoderPlugin = Synth().muxer;
        m_params.m_G_OutFolder = m_out.wstring();
        m_params.m_G_Ext = L".qvs";
        m_params.m_G_Overwrite = 1;
        m_previous = SetGuiDispatcher(&m_gui);
        m_converter.SetListener(&m_relay);
    }
    ~ConvertQueueTest() override
    {
        m_converter.Stop();
        SetGuiDispatcher(m_previous);
    }

    static qvtest::SynthPlugins& Synth() { return qvtest::SynthPlugins::Get(); }

    void AddRow(const std::string& name, const std::string& body, bool ticked = true)
    {
        m_rows.Add(Synth().MakeFile(m_in / name, body), ticked);
    }

    // What the start/stop thread does before it hands the queue the first file.
    void Start()
    {
        m_converter.ResetRun();
        m_converter.SetParameter(&m_params);
    }

    int StartOnAnotherThread()
    {
        int result = -2;
        std::thread starter(
            [&]
            {
                m_starter = gettid();
                Start();
                result = m_queue.StartConvert(&m_params);
            });
        starter.join();
        return result;
    }

    // Runs the GUI thread until the run has ended (count times).
    bool PumpUntilStopped(int count = 1)
    {
        return m_gui.PumpUntil([&] { return m_recorder.Stopped() >= count; }, 60s);
    }

    std::vector<std::string> StartedRows()
    {
        std::vector<std::string> rows;
        for (const Call& call : m_recorder.Calls())
        {
            if (call.what.rfind("row started ", 0) == 0)
                rows.push_back(call.what.substr(12));
        }
        return rows;
    }

    qvtest::TempDir m_dir{"qv-queue"};
    fs::path m_in = m_dir / "in";
    fs::path m_out = m_dir / "out";
    qvtest::MessageRecorder m_messages;
    CParameterManager m_params;
    Rows m_rows;
    Recorder m_recorder{m_rows};
    CManualGuiDispatcher m_gui;
    IGuiDispatcher* m_previous = nullptr;
    CConvertQueue m_queue;
    Relay m_relay{m_queue};
    pid_t m_starter = 0;
    CMMConverter m_converter;
};

TEST_F(ConvertQueueTest, ThreeGoodRowsConvertInTurnEachCallOnItsThread)
{
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=200\n");
    AddRow("c.syn", "duration_ms=200\n");

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());

    EXPECT_EQ(m_recorder.On(m_starter), std::vector<std::string>{"starting"});
    // Each finished file's information is shown once its record holds the job's outcome, on
    // the GUI thread, before the next file starts.
    const std::vector<std::string> gui = {
        "row started 0", "started", "row finished 0 0 Done", "job ended", "info a",
        "row started 1", "started", "row finished 1 0 Done", "job ended", "info b",
        "row started 2", "started", "row finished 2 0 Done", "job ended", "info c",
        "stopped 0 c"};
    EXPECT_EQ(m_recorder.On(gettid()), gui);
    std::vector<std::string> elsewhere;
    for (const Call& call : m_recorder.Calls())
    {
        if (call.thread != gettid() && call.thread != m_starter)
            elsewhere.push_back(call.what);
    }
    EXPECT_TRUE(elsewhere.empty()) << testing::PrintToString(elsewhere);
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(m_queue.State().busy);
    EXPECT_FALSE(m_queue.State().starting);
    EXPECT_FALSE(m_queue.State().stopping);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    for (const char* name : {"a.qvs", "b.qvs", "c.qvs"})
        EXPECT_TRUE(ReadOutput(m_out / name).ended) << name;
    EXPECT_TRUE(m_recorder.Removed().empty());
}

// Rows are searched from the top at every pick: a row ticked above the current one goes
// next, a later row unticked is skipped, a row no decoder described never goes.
TEST_F(ConvertQueueTest, EachPickFollowsTheTicksOfThatMoment)
{
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=200\n");
    AddRow("c.syn", "duration_ms=200\n");
    AddRow("d.syn", "duration_ms=200\n");
    m_rows.GetRecord(2)->infoValid = 0;
    bool changed = false;
    m_recorder.onRowStarted = [&](int row)
    {
        if (row == 1 && !changed)
        {
            changed = true;
            m_rows.SetChecked(0, true);
            m_rows.SetChecked(3, false);
        }
    };

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(StartedRows(), (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{false, false, true, false}));
}

// The pick writes nothing into the record (it may run on the starting thread while the GUI
// thread reads records); a file that failed before is converted afresh all the same, and its
// record loses the old failure once the file is done.
TEST_F(ConvertQueueTest, NextCheckedItemTakesTheFirstTickedValidRowAndAFailedFileConvertsAgain)
{
    AddRow("a.syn", "duration_ms=200\n", false);
    AddRow("b.syn", "duration_ms=200\n");
    AddRow("c.syn", "duration_ms=200\n");
    m_rows.GetRecord(1)->infoValid = 0;
    MediaFileInfo* failed = m_rows.GetRecord(2);
    failed->failed = 1;
    failed->SetErrorText(L"an earlier failure");

    EXPECT_EQ(m_queue.NextCheckedItem(), failed);
    EXPECT_EQ(m_queue.State().jobRow, 2);
    EXPECT_EQ(failed->failed, 1);
    m_rows.SetChecked(2, false);
    EXPECT_EQ(m_queue.NextCheckedItem(), nullptr);
    EXPECT_EQ(m_queue.State().jobRow, 2);

    m_rows.SetChecked(2, true);
    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(m_recorder.Calls().back().what, "stopped 0 c");
    EXPECT_EQ(failed->failed, 0);
    EXPECT_EQ(std::wstring(failed->errorText), L"");
    EXPECT_TRUE(ReadOutput(m_out / "c.qvs").ended);
}

// A file that fails is reported on the thread that learns of it (here the starting thread,
// whose chain could not be built); its row's record takes the failure only on the GUI thread,
// where the windows read records, and before the run's end is told.
TEST_F(ConvertQueueTest, AFailureReachesTheRowsRecordOnTheGuiThread)
{
    AddRow("a.syn", "fail=open\n");
    MediaFileInfo* record = m_rows.GetRecord(0);
    EXPECT_EQ(StartOnAnotherThread(), -1);
    EXPECT_EQ(record->failed, 0) << "written on the starting thread";
    EXPECT_EQ(std::wstring(record->errorText), L"");

    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(record->failed, 1);
    EXPECT_NE(std::wstring(record->errorText), L"");
    EXPECT_EQ(m_recorder.Calls().back().what, "stopped -1 a");
}

TEST_F(ConvertQueueTest, NothingToConvertAnswersMinusOneWithoutAnyCall)
{
    AddRow("a.syn", "duration_ms=200\n", false);
    AddRow("b.syn", "duration_ms=200\n");
    m_rows.GetRecord(1)->infoValid = 0;

    EXPECT_EQ(StartOnAnotherThread(), -1);
    EXPECT_EQ(m_gui.Pump(), 0u);
    EXPECT_TRUE(m_recorder.Calls().empty());
    EXPECT_FALSE(m_queue.State().busy);
}

TEST_F(ConvertQueueTest, StartWhileARunIsInProgressChangesNothing)
{
    AddRow("a.syn", "duration_ms=200\nblock=1\n");
    AddRow("b.syn", "duration_ms=200\n");
    ASSERT_EQ(StartOnAnotherThread(), 0);
    const size_t calls = m_recorder.Calls().size();

    EXPECT_EQ(m_queue.StartConvert(&m_params), 0);
    EXPECT_EQ(m_recorder.Calls().size(), calls);
    EXPECT_EQ(m_queue.State().jobRow, 0);
}

// A failure while streaming ends the run: the row turns failed and unticked, the rows after
// it stay ticked, and the converter is stopped at once on the notifying thread.
TEST_F(ConvertQueueTest, StreamingFailureInTheSecondOfThreeEndsTheRun)
{
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=400\nfail=stream\n");
    AddRow("c.syn", "duration_ms=200\n");

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());

    const auto gui = m_recorder.On(gettid());
    ASSERT_GE(gui.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(gui.end() - 4, gui.end()),
              (std::vector<std::string>{"row finished 1 -1 Failed", "job ended", "info b",
                                        "stopped -1 b"}));
    EXPECT_EQ(StartedRows(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{false, false, true}));
    bool stoppingElsewhere = false;
    for (const Call& call : m_recorder.Calls())
        stoppingElsewhere |= call.what == "stopping" && call.thread != gettid();
    EXPECT_TRUE(stoppingElsewhere);
    EXPECT_FALSE(m_queue.State().busy);
    EXPECT_TRUE(fs::exists(m_out / "a.qvs"));
    EXPECT_FALSE(fs::exists(m_out / "b.qvs"));
    EXPECT_FALSE(fs::exists(m_out / "c.qvs"));
}

// A chain that cannot be built is told on the starting thread before Convert returns; no row
// started, so the row keeps its tick.
TEST_F(ConvertQueueTest, FirstFileThatCannotStartEndsTheRunAndKeepsItsRow)
{
    AddRow("a.syn", "fail=open\n");
    AddRow("b.syn", "duration_ms=200\n");

    EXPECT_EQ(StartOnAnotherThread(), -1);
    EXPECT_EQ(m_recorder.On(m_starter), (std::vector<std::string>{"starting", "stopping"}));
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(m_recorder.On(gettid()),
              (std::vector<std::string>{"row finished 0 -1 Unchanged", "job ended", "info a",
                                        "stopped -1 a"}));
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{true, true}));
    EXPECT_EQ(m_rows.GetRecord(0)->failed, 1);
    EXPECT_FALSE(m_queue.State().busy);
}

// The user's stop from the stop thread: the row is cancelled and stays ticked, and what the
// converter wrote for it goes.
TEST_F(ConvertQueueTest, UserStopCancelsTheCurrentRow)
{
    AddRow("a.syn", "duration_ms=200\nblock=1\n");
    AddRow("b.syn", "duration_ms=200\n");
    pid_t stopper = 0;
    std::thread stopThread;
    m_recorder.onRowStarted = [&](int)
    {
        stopThread = std::thread(
            [&]
            {
                stopper = gettid();
                m_queue.StopConvert();
            });
    };

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    stopThread.join();

    EXPECT_EQ(m_recorder.On(stopper), (std::vector<std::string>{"stopping"}));
    const auto gui = m_recorder.On(gettid());
    EXPECT_EQ(std::vector<std::string>(gui.end() - 4, gui.end()),
              (std::vector<std::string>{"row finished 0 1 Cancelled", "job ended", "info a",
                                        "stopped 1 a"}));
    EXPECT_EQ(StartedRows(), std::vector<std::string>{"0"});
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{true, true}));
    EXPECT_FALSE(fs::exists(m_out / "a.qvs"));
    EXPECT_EQ(m_recorder.Removed().size(), 1u);
    // Nor does the row tell of a part that is gone.
    EXPECT_EQ(qvtest::Text(m_rows.GetRecord(0)->errorText), "");
}

// The user stops just as a file is done: the done notice is still queued when the stop's
// cancelled notice comes. The run ends with the first (the file is done), the second changes
// nothing and must not start the next file.
TEST_F(ConvertQueueTest, CancelCrossingADoneNoticeDoesNotStartTheNextFile)
{
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=200\n");
    Start();
    ASSERT_EQ(m_queue.StartConvert(&m_params), 0);
    ASSERT_TRUE(m_relay.WaitFinished(1));
    ASSERT_TRUE(m_queue.State().busy);

    m_queue.StopConvert();
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(m_gui.Pump(), 0u);
    EXPECT_EQ(m_recorder.Stopped(), 1);
    EXPECT_EQ(m_recorder.Count("row finished 0 0 Done"), 1u);

    EXPECT_EQ(StartedRows(), std::vector<std::string>{"0"});
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(m_queue.State().busy);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    EXPECT_TRUE(ReadOutput(m_out / "a.qvs").ended);
    EXPECT_FALSE(fs::exists(m_out / "b.qvs"));
}

// A second end notice for a file that already ended, as a plug-in reporting its end twice
// would send, comes before the first was handled: the run ends with that file.
TEST_F(ConvertQueueTest, SecondEndNoticeOfAFileEndsTheRun)
{
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=200\n");
    AddRow("c.syn", "duration_ms=200\n");
    Start();
    ASSERT_EQ(m_queue.StartConvert(&m_params), 0);
    ASSERT_TRUE(m_relay.WaitFinished(1));

    m_queue.OnConvertFinished(MM_CONVERT_DONE);
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_EQ(m_gui.Pump(), 0u);

    EXPECT_EQ(StartedRows(), std::vector<std::string>{"0"});
    EXPECT_EQ(m_recorder.Stopped(), 1);
    EXPECT_EQ(m_recorder.Count("row finished 0 0 Done"), 1u);
    EXPECT_EQ(m_rows.Ticks(), (std::vector<bool>{false, true, true}));
    EXPECT_FALSE(m_queue.State().busy);
    EXPECT_TRUE(ReadOutput(m_out / "a.qvs").ended);
    EXPECT_FALSE(fs::exists(m_out / "b.qvs"));
}

// A notice after the run has ended, whatever its result, starts nothing.
TEST_F(ConvertQueueTest, EndNoticeAfterTheRunEndedStartsNothing)
{
    AddRow("a.syn", "duration_ms=200\nfail=stream\n");
    AddRow("b.syn", "duration_ms=200\n");
    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    const size_t calls = m_recorder.Calls().size();

    m_queue.OnConvertFinished(MM_CONVERT_DONE);
    m_queue.OnConvertFinished(MM_CONVERT_FAILED);
    EXPECT_EQ(m_gui.Pump(), 0u);

    EXPECT_EQ(m_recorder.Calls().size(), calls);
    EXPECT_FALSE(m_queue.State().busy);
    EXPECT_EQ(StartedRows(), std::vector<std::string>{"0"});
    EXPECT_FALSE(fs::exists(m_out / "b.qvs"));
}

struct Identity
{
    ino_t inode = 0;
    std::string bytes;
};

Identity IdentityOf(const fs::path& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_ino, qvtest::ReadBytes(path)};
}

struct RemovalCase
{
    const char* label;
    const char* body; // the failing file
    int overwrite;
    int thumbnail;
    std::vector<std::string> gone; // names the failed file's output could have had
};

class IncompleteOutputTest : public ConvertQueueTest,
                             public testing::WithParamInterface<RemovalCase>
{
};

// A failed file next to a log the tool's output is redirected to, another program's growing
// file, files another program creates meanwhile (one named like a numbered output, with its
// thumbnail) and an older output of the same name: the converter puts nothing of a failed file
// in place and leaves no working folder, so the queue removes nothing, and every other file,
// the older output included, stays as it was.
TEST_P(IncompleteOutputTest, AFailedFileLeavesNothingAndTouchesNothingElse)
{
    const RemovalCase& c = GetParam();
    m_params.m_G_Overwrite = c.overwrite;
    m_params.m_G_FileCreateThumb = c.thumbnail;
    fs::create_directories(m_out);
    qvtest::WriteBytes(m_out / "run.log", "log\n");
    qvtest::WriteBytes(m_out / "other.dat", "growing\n");
    qvtest::WriteBytes(m_out / "clip.qvs", "older output\n");
    const Identity log = IdentityOf(m_out / "run.log");
    const Identity other = IdentityOf(m_out / "other.dat");
    const Identity older = IdentityOf(m_out / "clip.qvs");
    AddRow("clip.syn", c.body);
    m_recorder.onRowStarted = [&](int)
    {
        std::ofstream(m_out / "run.log", std::ios::app) << "more log\n";
        std::ofstream(m_out / "other.dat", std::ios::app) << "more data\n";
        qvtest::WriteBytes(m_out / "fresh.txt", "new elsewhere\n");
        qvtest::WriteBytes(m_out / "clip[7].qvs", "looks like an output\n");
        qvtest::WriteBytes(m_out / "clip[7].THM", "looks like a thumbnail\n");
    };

    StartOnAnotherThread();
    ASSERT_TRUE(PumpUntilStopped());

    // The other writers only act while the row converts, which a file that cannot start
    // never does.
    const bool started = !StartedRows().empty();
    EXPECT_EQ(IdentityOf(m_out / "run.log").inode, log.inode);
    EXPECT_EQ(IdentityOf(m_out / "run.log").bytes, log.bytes + (started ? "more log\n" : ""));
    EXPECT_EQ(IdentityOf(m_out / "other.dat").inode, other.inode);
    EXPECT_EQ(IdentityOf(m_out / "other.dat").bytes, other.bytes + (started ? "more data\n" : ""));
    EXPECT_EQ(fs::exists(m_out / "fresh.txt"), started);
    for (const char* lookalike : {"clip[7].qvs", "clip[7].THM"})
        EXPECT_EQ(fs::exists(m_out / lookalike), started) << lookalike;
    for (const std::string& name : c.gone)
        EXPECT_FALSE(fs::exists(m_out / name)) << name;
    EXPECT_EQ(IdentityOf(m_out / "clip.qvs").inode, older.inode);
    EXPECT_EQ(IdentityOf(m_out / "clip.qvs").bytes, older.bytes);
    EXPECT_TRUE(m_recorder.Removed().empty());
    // Nor is a working folder left behind.
    for (const auto& entry : fs::directory_iterator(m_out))
        EXPECT_FALSE(entry.is_directory()) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cores, IncompleteOutputTest,
    testing::Values(RemovalCase{"StreamingFailureBesideAnOlderOutput",
                                "duration_ms=400\nfail=stream\n",
                                0,
                                0,
                                {"clip[1].qvs"}},
                    RemovalCase{"StreamingFailureWithThumbnail",
                                "duration_ms=400\nfail=stream\n",
                                0,
                                1,
                                {"clip[1].qvs", "clip[1].THM"}},
                    RemovalCase{"UnreadableSourceUnderOverwrite", "fail=open\n", 1, 0, {}},
                    RemovalCase{"StreamingFailureUnderOverwrite",
                                "duration_ms=400\nfail=stream\n",
                                1,
                                1,
                                {"clip.THM"}}),
    [](const testing::TestParamInfo<RemovalCase>& instance) { return instance.param.label; });

// A ticked row whose file the run would write (its output or thumbnail, through whatever
// name) is an input the run still has to read: the file that would write it fails before
// anything is written, with a text that names it, and every input stays as it was. An unticked
// row is no input of the run.
struct ListedOutputCase
{
    const char* label;
    bool merge;
    bool thumbnail;
    enum Listed
    {
        OutputItself,  // the row's file is out/a.qvs
        HardLink,      // the row's file is a hard link to out/a.qvs
        Thumbnail,     // the row's file is out/a.THM
        UntickedOutput // the row's file is out/a.qvs, but it is not ticked
    } listed;
};

void PrintTo(const ListedOutputCase& c, std::ostream* out)
{
    *out << c.label;
}

class ListedOutputTest : public ConvertQueueTest,
                         public testing::WithParamInterface<ListedOutputCase>
{
};

TEST_P(ListedOutputTest, NoOutputIsATickedInput)
{
    const ListedOutputCase& c = GetParam();
    m_params.m_G_Merge = c.merge ? 1 : 0;
    m_params.m_G_FileCreateThumb = c.thumbnail ? 1 : 0;
    const std::string body = "duration_ms=200\n";
    fs::create_directories(m_out);
    AddRow("a.syn", body);
    fs::path listed = m_out / (c.listed == ListedOutputCase::Thumbnail ? "a.THM" : "a.qvs");
    m_rows.Add(Synth().MakeFile(listed, body), c.listed != ListedOutputCase::UntickedOutput);
    if (c.listed == ListedOutputCase::HardLink)
    {
        const fs::path link = m_in / "b.syn";
        fs::create_hard_link(listed, link);
        m_rows.Add(Synth().MakeFile(link, body));
    }
    Synth().ClearLog();

    StartOnAnotherThread();
    ASSERT_TRUE(PumpUntilStopped());

    if (c.listed == ListedOutputCase::UntickedOutput)
    {
        EXPECT_EQ(StartedRows(), std::vector<std::string>{"0"});
        EXPECT_TRUE(ReadOutput(listed).ended);
        return;
    }
    EXPECT_TRUE(StartedRows().empty());
    EXPECT_EQ(m_recorder.On(gettid()).back(), "stopped -1 a");
    const MediaFileInfo* first = m_rows.GetRecord(0);
    EXPECT_EQ(first->failed, 1);
    EXPECT_EQ(qvtest::Text(first->errorText),
              "The output file '" + listed.string() +
                  "' is one of the files to convert, please give a different output folder.");
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{qvtest::Text(first->errorText)});
    EXPECT_EQ(qvtest::ReadBytes(m_in / "a.syn"), body);
    EXPECT_EQ(qvtest::ReadBytes(listed), body);
    const auto muxerCalls = qvtest::Operations(qvtest::CallsOf(Synth().ReadLog(), "muxer"));
    EXPECT_EQ(std::count(muxerCalls.begin(), muxerCalls.end(), "SetOutputFile"), 0);
    std::vector<fs::path> inOutputFolder;
    for (const auto& entry : fs::directory_iterator(m_out))
        inOutputFolder.push_back(entry.path());
    EXPECT_EQ(inOutputFolder, std::vector<fs::path>{listed});
}

INSTANTIATE_TEST_SUITE_P(
    Cores, ListedOutputTest,
    testing::Values(
        ListedOutputCase{"Output", false, false, ListedOutputCase::OutputItself},
        ListedOutputCase{"MergedOutput", true, false, ListedOutputCase::OutputItself},
        ListedOutputCase{"HardLinkToTheOutput", false, false, ListedOutputCase::HardLink},
        ListedOutputCase{"MergedHardLinkToTheOutput", true, false, ListedOutputCase::HardLink},
        ListedOutputCase{"Thumbnail", false, true, ListedOutputCase::Thumbnail},
        ListedOutputCase{"UntickedRowIsNoInput", false, false, ListedOutputCase::UntickedOutput}),
    [](const testing::TestParamInfo<ListedOutputCase>& instance) { return instance.param.label; });

// A merged run whose second file fails loses the merged output as a whole: it is never put in
// place.
TEST_F(ConvertQueueTest, FailedMergedRunLeavesNoMergedOutput)
{
    m_params.m_G_Merge = 1;
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=400\nfail=stream\n");
    AddRow("c.syn", "duration_ms=200\n");
    fs::create_directories(m_out);
    qvtest::WriteBytes(m_out / "b.qvs", "someone else's\n");

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());

    EXPECT_EQ(StartedRows(), (std::vector<std::string>{"0", "1"}));
    EXPECT_FALSE(fs::exists(m_out / "a.qvs"));
    EXPECT_EQ(qvtest::ReadBytes(m_out / "b.qvs"), "someone else's\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_out), fs::directory_iterator()), 1);
}

TEST_F(ConvertQueueTest, MergedRunThatEndsWellKeepsItsOutput)
{
    m_params.m_G_Merge = 1;
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=200\n");

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    const auto output = ReadOutput(m_out / "a.qvs");
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.video, 10);
    EXPECT_TRUE(m_recorder.Removed().empty());
}

// The synthetic muxer behind a wrapper whose Close reports a failure (after closing), as a
// muxer does whose output cannot be finished.
class FailingCloseMuxer final : public IMMFilter, public IMMMuxerFilter
{
public:
    explicit FailingCloseMuxer(IMMFilter* inner)
        : m_filter(inner), m_muxer(dynamic_cast<IMMMuxerFilter*>(inner))
    {
    }

    int Close() override
    {
        m_filter->Close();
        throw std::runtime_error("the output could not be finished");
    }
    int SetOutputFile(const wchar_t* path) override { return m_muxer->SetOutputFile(path); }
    int SetThumbnailFile(const wchar_t* path) override { return m_muxer->SetThumbnailFile(path); }
    int SetParameter(IMMAVParameter* params) override { return m_muxer->SetParameter(params); }
    int64_t GetCurrentTime() override { return m_muxer->GetCurrentTime(); }
    int SetGraph(IMMGraphManager* graph) override { return m_filter->SetGraph(graph); }
    int GetState() override { return m_filter->GetState(); }
    int Reset() override { return m_filter->Reset(); }
    int Run() override { return m_filter->Run(); }
    int Pause() override { return m_filter->Pause(); }
    int Stop() override { return m_filter->Stop(); }
    int GetPinCount(int* count) override { return m_filter->GetPinCount(count); }
    int GetPin(int index, IMMPin** pin) override { return m_filter->GetPin(index, pin); }
    int GetGraph(IMMGraphManager** graph) override { return m_filter->GetGraph(graph); }

private:
    IMMFilter* m_filter;
    IMMMuxerFilter* m_muxer;
};

// Every file of a merged run was done, but the merged output cannot be finished when the run
// ends: the run ends failed, and the output is never put in place.
TEST_F(ConvertQueueTest, MergedOutputThatCannotBeFinishedFailsTheRun)
{
    FailingCloseMuxer muxer(Synth().muxer->m_muxerFilter);
    CPluginEntry entry("/failing/plugin.config");
    entry.m_muxerFilter = &muxer;
    m_params.m_encoderPlugin = &entry;
    m_params.m_G_Merge = 1;
    AddRow("a.syn", "duration_ms=200\n");
    AddRow("b.syn", "duration_ms=200\n");

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());

    const auto gui = m_recorder.On(gettid());
    EXPECT_EQ(gui.back(), "stopped -1 b");
    EXPECT_EQ(StartedRows(), (std::vector<std::string>{"0", "1"}));
    EXPECT_FALSE(fs::exists(m_out / "a.qvs"));
    EXPECT_TRUE(fs::is_empty(m_out));
    // The chain is gone; the held muxer is no longer the converter's to close.
    m_converter.ResetRun();
    entry.m_muxerFilter = nullptr;
}

class KeepingQueueTest : public ConvertQueueTest
{
protected:
    KeepingQueueTest() : ConvertQueueTest(false) {}
};

// The queue's removal is not what keeps a failed file's output away: the converter never puts
// it in place.
TEST_F(KeepingQueueTest, WithoutRemovalAFailedFileStillLeavesNoOutput)
{
    AddRow("clip.syn", "duration_ms=400\nfail=stream\n");
    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    EXPECT_FALSE(fs::exists(m_out / "clip.qvs"));
    EXPECT_TRUE(fs::is_empty(m_out));
    EXPECT_TRUE(m_recorder.Removed().empty());
}

// As the windows' list runs: a stopped file's part is kept, beside the older output of its name,
// and its row's record says where.
class KeepingCancelledQueueTest : public ConvertQueueTest
{
protected:
    KeepingCancelledQueueTest() : ConvertQueueTest(true, true) {}
};

TEST_F(KeepingCancelledQueueTest, AStoppedRowSaysWhereItsPartWasKept)
{
    fs::create_directories(m_out);
    qvtest::WriteBytes(m_out / "a.qvs", "older output\n");
    AddRow("a.syn", "duration_ms=200\nblock=1\n");
    std::thread stopThread;
    m_recorder.onRowStarted = [&](int)
    { stopThread = std::thread([&] { m_queue.StopConvert(); }); };

    EXPECT_EQ(StartOnAnotherThread(), 0);
    ASSERT_TRUE(PumpUntilStopped());
    stopThread.join();

    const fs::path part = m_out / "a[1].qvs";
    EXPECT_EQ(qvtest::ReadBytes(m_out / "a.qvs"), "older output\n");
    EXPECT_TRUE(ReadOutput(part).wellFormed);
    const MediaFileInfo* record = m_rows.GetRecord(0);
    EXPECT_EQ(record->failed, 0);
    EXPECT_EQ(qvtest::Text(record->errorText),
              "The conversion was stopped; the part converted was kept as '" + part.string() +
                  "'.");
    EXPECT_EQ(m_rows.Ticks(), std::vector<bool>{true});
    EXPECT_TRUE(m_recorder.Removed().empty());
}

TEST(RowFinishTest, ResultsOfAStartedRowAndOfOneThatNeverStarted)
{
    struct Case
    {
        bool started;
        int result;
        RowFinish finish;
        bool tickedAfter;
    };
    const std::vector<Case> cases = {
        {true, MM_CONVERT_DONE, RowFinish::Done, false},
        {true, MM_CONVERT_FAILED, RowFinish::Failed, false},
        {true, MM_CONVERT_CANCELLED, RowFinish::Cancelled, true},
        {true, 7, RowFinish::Unchanged, true},
        {false, MM_CONVERT_FAILED, RowFinish::Unchanged, true},
        {false, MM_CONVERT_DONE, RowFinish::Unchanged, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RowAfterFinish(c.started, c.result), c.finish) << c.started << " " << c.result;
        EXPECT_EQ(TickedAfter(c.finish, true), c.tickedAfter) << c.started << " " << c.result;
    }
    EXPECT_FALSE(TickedAfter(RowFinish::Unchanged, false));
    EXPECT_TRUE(TickedAfter(RowFinish::Cancelled, false));
}
} // namespace
