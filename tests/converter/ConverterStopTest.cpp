// Stopping the converter from another thread while Convert is busy, and from inside the
// listener calls that Convert and the graph make.
#include "tests/converter/ConverterFixture.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using qvtest::ConverterFixture;
using qvtest::ReadOutput;

// The synthetic decoder with an Open that waits at a gate, so that Convert can be held
// inside a filter call for as long as a test needs.
class GatedSource final : public IMMFilter, public IMMSourceFilter
{
public:
    explicit GatedSource(IMMFilter* inner)
        : m_filter(inner), m_source(dynamic_cast<IMMSourceFilter*>(inner))
    {
    }

    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    int Open(MediaFileInfo* file, int mode) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released; });
        }
        return m_source->Open(file, mode);
    }
    int SetParameter(IMMAVParameter* params) override { return m_source->SetParameter(params); }
    int GetMediaFileInfo(MediaFileInfo** file) override { return m_source->GetMediaFileInfo(file); }
    int SetGraph(IMMGraphManager* graph) override { return m_filter->SetGraph(graph); }
    int GetState() override { return m_filter->GetState(); }
    int Reset() override { return m_filter->Reset(); }
    int Close() override { return m_filter->Close(); }
    int Run() override { return m_filter->Run(); }
    int Pause() override { return m_filter->Pause(); }
    int Stop() override { return m_filter->Stop(); }
    int GetPinCount(int* count) override { return m_filter->GetPinCount(count); }
    int GetPin(int index, IMMPin** pin) override { return m_filter->GetPin(index, pin); }
    int GetGraph(IMMGraphManager** graph) override { return m_filter->GetGraph(graph); }

private:
    IMMFilter* m_filter;
    IMMSourceFilter* m_source;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

// Waits until the thread sleeps in the kernel: the thread calling Stop has nothing to wait
// for but the converter's mutex. False when it never does.
bool WaitUntilSleeping(pid_t thread)
{
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    for (int i = 0; i < 10000; ++i)
    {
        std::ifstream stat(path);
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t end = text.rfind(')');
        if (end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class ConverterStopTest : public ConverterFixture
{
protected:
    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_orderMutex);
        m_order.push_back(event);
    }

    std::mutex m_orderMutex;
    std::vector<std::string> m_order;
};

TEST_F(ConverterStopTest, StopOnAnotherThreadWaitsForConvert)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\nblock=1\n");
    GatedSource gated(Synth().source->m_sourceFilter);
    CPluginEntry gatedEntry("/gated/plugin.config");
    gatedEntry.m_sourceFilter = &gated;
    file->decoder = &gatedEntry;
    // Recorded inside Convert, while it holds the converter: the order of the two records is
    // then the order of the two sections, not of the threads' returns.
    m_listener.onStarted = [&] { Record("started"); };
    Start();

    std::atomic<int> converted{-2};
    std::thread converting([&] { converted = m_converter.Convert(file.get()); });
    gated.WaitEntered();
    std::atomic<pid_t> stopper{0};
    std::thread stopping(
        [&]
        {
            stopper = static_cast<pid_t>(::syscall(SYS_gettid));
            Record("stop " + std::to_string(m_converter.Stop()));
        });
    while (stopper.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(WaitUntilSleeping(stopper.load()));
    gated.Release();
    converting.join();
    stopping.join();

    // Stop came after the job was running, so it stopped it and finished the output.
    EXPECT_EQ(converted.load(), 0);
    EXPECT_EQ(m_order, (std::vector<std::string>{"started", "stop 0"}));
    EXPECT_EQ(m_listener.Started(), 1);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    const auto output = ReadOutput(m_out / "clip.qvs");
    EXPECT_TRUE(output.wellFormed);
    EXPECT_TRUE(output.ended);
    gatedEntry.m_sourceFilter = nullptr;
}

TEST_F(ConverterStopTest, StopFromInsideConvertDoesNotWaitForItself)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\nblock=1\n");
    int stopResult = -2;
    m_listener.onStarted = [&] { stopResult = m_converter.Stop(); };
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), 0);
    EXPECT_EQ(stopResult, 0);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    EXPECT_TRUE(ReadOutput(m_out / "clip.qvs").ended);
    EXPECT_TRUE(m_listener.Finished().empty());
}

TEST_F(ConverterStopTest, StopFromTheFailureReportOfConvert)
{
    auto file = MakeFile("clip.syn", "fail=open\n");
    std::vector<int> stopResults;
    m_listener.onFinished = [&](int) { stopResults.push_back(m_converter.Stop()); };
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), -1);
    EXPECT_EQ(stopResults, std::vector<int>{0});
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
}

TEST_F(ConverterStopTest, StopFromTheStreamingFailureReport)
{
    auto file = MakeFile("clip.syn", "duration_ms=400\nfail=stream\n");
    std::atomic<int> stopResult{-2};
    m_listener.onFinished = [&](int) { stopResult = m_converter.Stop(); };
    Start();

    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(stopResult.load(), 0);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    // A failed file leaves nothing in the output folder, its working folder included.
    EXPECT_TRUE(fs::is_empty(m_out));
}
// A job that ended by itself has a stopped graph while its report may still be running on the
// graph's thread; a Stop elsewhere waits for that report, so the owner may then destroy the
// listener. The report calling Stop itself (as the conversion list does) is not held up by
// the Stop that waits for it.
TEST_F(ConverterStopTest, StopWaitsForTheReportOfAJobThatEndedByItself)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    std::mutex gateMutex;
    std::condition_variable gate;
    bool entered = false;
    bool released = false;
    std::atomic<bool> stopReturned{false};
    std::atomic<int> innerStop{-2};
    std::atomic<bool> returnedBeforeReportEnded{true};
    m_listener.onFinished = [&](int)
    {
        {
            std::unique_lock<std::mutex> lock(gateMutex);
            entered = true;
            gate.notify_all();
            gate.wait(lock, [&] { return released; });
        }
        innerStop = m_converter.Stop();
        returnedBeforeReportEnded = stopReturned.load();
    };
    Start();

    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        gate.wait(lock, [&] { return entered; });
    }
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE) << "the graph has stopped";
    std::atomic<pid_t> stopper{0};
    std::thread stopping(
        [&]
        {
            stopper = static_cast<pid_t>(::syscall(SYS_gettid));
            m_converter.Stop();
            stopReturned = true;
        });
    while (stopper.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(WaitUntilSleeping(stopper.load()));
    EXPECT_FALSE(stopReturned.load());
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        released = true;
    }
    gate.notify_all();
    stopping.join();

    EXPECT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(innerStop.load(), 0);
    EXPECT_FALSE(returnedBeforeReportEnded.load());
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_DONE});
}
} // namespace
