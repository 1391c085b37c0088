/*
 * Tests CThread, the library's worker thread, which runs tasks posted with Event. The ThreadTest
 * fixture owns every task and destroys its thread first, so the worker is stopped before any task
 * goes. BlockedWorkerTest holds the worker inside a first task. Tasks posted meanwhile pile up on
 * a stack that runs the last posted first and takes StackCapacity − 1 entries. Other tests cover
 * Stop timing out, restart, a task returning 0 ending the worker, failed creation, exceptions
 * thrown from tasks, refusal by thread type, default OnTask bodies, and an interval thread that
 * calls OnTask by itself. Latches stand in for every sleep.
 */
#include "engine/threads/Thread.h"
#include "engine/threads/Task.h"
#include "platform/KernelServices.h"
#include "tests/threads/TestTasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace
{

// Owns the tasks it hands out, so they outlive the worker that may still be finishing them.
class ThreadTest : public testing::Test
{
protected:
    FunctionTask& MakeTask(std::function<int()> body)
    {
        // emplace_back on a deque never moves existing elements, so references handed out earlier
        // stay valid as more tasks are made.
        return m_tasks.emplace_back(std::move(body));
    }

    // A task that counts down the latch and lets the worker go on.
    FunctionTask& CountingTask(Latch& done)
    {
        // The latch is captured by reference, so it must outlive the task's run.
        return MakeTask(
            [&done]
            {
                done.CountDown();
                return 1;
            });
    }

    // Tasks are never removed during a test, so every pointer given to the worker stays valid
    // until the fixture ends.
    std::deque<FunctionTask> m_tasks;
    // Declared last, so it is stopped and joined before the tasks go.
    CThread m_thread;
};

// The worker is held inside a first task until Release.
class BlockedWorkerTest : public ThreadTest
{
protected:
    void SetUp() override
    {
        // Posting the blocker and waiting until it has started puts the worker inside it; anything
        // posted afterwards waits on the stack.
        ASSERT_EQ(m_thread.Event(&m_blocker), 1);
        ASSERT_TRUE(m_blockerStarted.WaitFor());
    }
    void TearDown() override
    {
        // The blocker uses this fixture's latches, so the worker must be done before they go.
        Release();
        // A long timeout, because Stop must report 1 here and the released blocker still has to
        // return.
        m_thread.SetStopTimeout(30s);
        EXPECT_EQ(m_thread.Stop(), 1);
    }
    void Release() { m_release.CountDown(); }

    Latch m_blockerStarted;
    Latch m_release;
    // Initialised after both latches in declaration order, so the lambda's captured this finds
    // them constructed.
    FunctionTask& m_blocker = MakeTask(
        [this]
        {
            m_blockerStarted.CountDown();
            m_release.Wait();
            return 1;
        });
};

} // namespace

TEST_F(ThreadTest, RunsAfterConstruction)
{
    EXPECT_TRUE(m_thread.IsRunning());
    // A CThread already runs from construction, waits for work, and has no type until the first
    // task.
    EXPECT_EQ(m_thread.GetState(), CThreadState::Waiting);
    EXPECT_EQ(m_thread.GetType(), CThreadType::Undefined);
    EXPECT_EQ(m_thread.GetErrors(), 0u);
    EXPECT_NE(m_thread.GetId(), 0);
    EXPECT_FALSE(m_thread.IsCurrentThread());
}

TEST_F(ThreadTest, RunsAPostedTaskOnTheWorker)
{
    Latch done;
    std::atomic<kernel::ThreadId> ranOn{0};
    std::atomic<CTaskStatus> statusWhileRunning{CTaskStatus::New};
    // The lambda cannot name the task before MakeTask returns, so it reads it through self; the
    // task runs only after Event, once self is set.
    FunctionTask* self = nullptr;
    FunctionTask& task = MakeTask(
        [&]
        {
            ranOn = kernel::CurrentThreadId();
            statusWhileRunning = self->GetStatus();
            done.CountDown();
            return 1;
        });
    self = &task;

    ASSERT_EQ(m_thread.Event(&task), 1);
    ASSERT_TRUE(done.WaitFor());
    EXPECT_EQ(ranOn, m_thread.GetId());
    EXPECT_EQ(statusWhileRunning, CTaskStatus::Running);
    EXPECT_EQ(task.GetThreadId(), m_thread.GetId());
    // The first accepted task fixes the type as TaskQueue.
    EXPECT_EQ(m_thread.GetType(), CThreadType::TaskQueue);

    ASSERT_EQ(m_thread.Stop(), 1);
    // Completed is checked after Stop, which joins the worker, so the status is final.
    EXPECT_EQ(task.GetStatus(), CTaskStatus::Completed);
    EXPECT_EQ(m_thread.GetState(), CThreadState::Down);
}

TEST_F(ThreadTest, RefusesANullTask)
{
    // A null task is refused with 0 and neither queued nor allowed to set the type, and real tasks
    // are still accepted afterwards.
    EXPECT_EQ(m_thread.Event(nullptr), 0);
    EXPECT_EQ(m_thread.GetTaskCount(), 0);
    EXPECT_EQ(m_thread.GetType(), CThreadType::Undefined);

    Latch done;
    ASSERT_EQ(m_thread.Event(&CountingTask(done)), 1);
    EXPECT_TRUE(done.WaitFor());
}

TEST_F(BlockedWorkerTest, TasksPostedWhileBlockedRunLastFirst)
{
    std::mutex orderLock;
    std::vector<int> order;
    Latch allRan(5);
    std::vector<FunctionTask*> posted;
    // Each task records its index, so the run order shows how the stack is taken.
    for (int index = 0; index < 5; ++index)
    {
        FunctionTask& task = MakeTask(
            [&, index]
            {
                {
                    std::lock_guard lock(orderLock);
                    order.push_back(index);
                }
                allRan.CountDown();
                return 1;
            });
        ASSERT_EQ(m_thread.Event(&task), 1);
        posted.push_back(&task);
    }
    EXPECT_EQ(m_thread.GetTaskCount(), 5);
    for (FunctionTask* task : posted)
    {
        // A task waiting on the stack is Queued and already carries the worker's id.
        EXPECT_EQ(task->GetStatus(), CTaskStatus::Queued);
        EXPECT_EQ(task->GetThreadId(), m_thread.GetId());
    }

    Release();
    ASSERT_TRUE(allRan.WaitFor());
    std::lock_guard lock(orderLock);
    // Last posted runs first: the indexes 0 to 4 come back as 4, 3, 2, 1, 0.
    EXPECT_THAT(order, ElementsAre(4, 3, 2, 1, 0));
}

TEST_F(BlockedWorkerTest, StackHoldsAtMost99WaitingTasks)
{
    // The blocker is running and not on the stack, so limit counts only waiting entries.
    constexpr int limit = CThread::StackCapacity - 1;
    Latch allRan(limit);
    for (int index = 0; index < limit - 1; ++index)
    {
        ASSERT_EQ(m_thread.Event(&CountingTask(allRan)), 1) << "task " << index;
    }
    // With limit − 1 tasks waiting, the nearly-full mark is not yet set.
    EXPECT_EQ(m_thread.GetErrors() & ThreadErrorStackNearlyFull, 0u);

    ASSERT_EQ(m_thread.Event(&CountingTask(allRan)), 1);
    EXPECT_EQ(m_thread.GetTaskCount(), limit);
    // The limit-th task is accepted but sets the nearly-full mark, and it is the only error bit.
    EXPECT_EQ(m_thread.GetErrors(), unsigned{ThreadErrorStackNearlyFull});

    std::atomic<bool> refusedRan{false};
    FunctionTask& refused = MakeTask(
        [&]
        {
            refusedRan = true;
            return 1;
        });
    // One more is refused: the full mark joins the nearly-full one, the count stays at limit, and
    // the task stays New.
    EXPECT_EQ(m_thread.Event(&refused), 0);
    EXPECT_EQ(m_thread.GetErrors(), unsigned{ThreadErrorStackFull | ThreadErrorStackNearlyFull});
    EXPECT_EQ(m_thread.GetTaskCount(), limit);
    EXPECT_EQ(refused.GetStatus(), CTaskStatus::New);

    Release();
    ASSERT_TRUE(allRan.WaitFor());
    // Taking tasks off the stack clears both marks.
    EXPECT_EQ(m_thread.GetErrors(), 0u);
    ASSERT_EQ(m_thread.Stop(), 1);
    EXPECT_FALSE(refusedRan);
}

TEST_F(ThreadTest, KeepsServingAfterATaskPostedWhileBusy)
{
    // Each round leaves the wake event set by the task posted while the worker was busy; the
    // wake-up that follows finds no task and must not end the thread. Repeated because whether
    // that wake-up comes before the next post is up to the scheduler.
    for (int round = 0; round < 25; ++round)
    {
        // Fresh latches each round, so a round cannot pass on counts left by the one before.
        Latch firstStarted;
        Latch release;
        Latch bothRan(2);
        Latch laterRan;
        FunctionTask& first = MakeTask(
            [&]
            {
                firstStarted.CountDown();
                release.Wait();
                bothRan.CountDown();
                return 1;
            });
        ASSERT_EQ(m_thread.Event(&first), 1);
        ASSERT_TRUE(firstStarted.WaitFor());
        // Posted while the first task still blocks, so it waits on the stack and sets the wake
        // event that the following wake-up finds empty.
        ASSERT_EQ(m_thread.Event(&CountingTask(bothRan)), 1);
        release.CountDown();
        ASSERT_TRUE(bothRan.WaitFor());

        // The real check: a task posted after the stray wake-up must still run.
        ASSERT_EQ(m_thread.Event(&CountingTask(laterRan)), 1) << "round " << round;
        ASSERT_TRUE(laterRan.WaitFor()) << "round " << round;
    }
    EXPECT_TRUE(m_thread.IsRunning());
}

// One kind of throw: a name for the listing and the function that throws it.
struct ThrowingCase
{
    const char* name;
    void (*raise)();
};

void PrintTo(const ThrowingCase& thrown, std::ostream* out)
{
    *out << thrown.name;
}

class ThrowingTaskTest : public ThreadTest, public testing::WithParamInterface<ThrowingCase>
{
};

TEST_P(ThrowingTaskTest, CountsAsCompletedAndTheThreadGoesOn)
{
    Latch throwerStarted;
    FunctionTask& thrower = MakeTask(
        [&]
        {
            throwerStarted.CountDown();
            // Whatever is thrown escapes the task body; the test requires the worker to absorb it.
            GetParam().raise();
            return 1;
        });
    ASSERT_EQ(m_thread.Event(&thrower), 1);
    ASSERT_TRUE(throwerStarted.WaitFor());

    // Posted only once the thrower runs, so it runs after the thrower has ended.
    Latch followerRan;
    std::atomic<CTaskStatus> throwerStatus{CTaskStatus::New};
    FunctionTask& follower = MakeTask(
        [&]
        {
            // The worker runs one task at a time, so by the time the follower runs, the thrower's
            // status is final.
            throwerStatus = thrower.GetStatus();
            followerRan.CountDown();
            return 1;
        });
    ASSERT_EQ(m_thread.Event(&follower), 1);
    ASSERT_TRUE(followerRan.WaitFor());
    EXPECT_EQ(throwerStatus, CTaskStatus::Completed);
    EXPECT_TRUE(m_thread.IsRunning());
}

// One case throws a standard exception, the other an int, so both kinds of throw are covered.
INSTANTIATE_TEST_SUITE_P(Exceptions, ThrowingTaskTest,
                         testing::Values(ThrowingCase{"StandardException", []
                                                      { throw std::runtime_error("task failed"); }},
                                         ThrowingCase{"OtherValue", [] { throw 42; }}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(BlockedWorkerTest, StopTimesOutWhileATaskBlocks)
{
    m_thread.SetStopTimeout(100ms);
    // With the blocker still running, Stop gives up after 100 ms and answers 0; the worker is
    // still Busy.
    EXPECT_EQ(m_thread.Stop(), 0);
    EXPECT_FALSE(m_thread.IsRunning());
    EXPECT_EQ(m_thread.GetState(), CThreadState::Busy);
    // The earlier worker has not ended, so a second one is not started beside it.
    EXPECT_EQ(m_thread.Start(), 0);
    EXPECT_FALSE(m_thread.IsRunning());

    Release();
    m_thread.SetStopTimeout(30s);
    // Once released, the blocker returns, so Stop can join the worker; the thread is Down and the
    // blocker Completed.
    ASSERT_EQ(m_thread.Stop(), 1);
    EXPECT_EQ(m_thread.GetState(), CThreadState::Down);
    EXPECT_EQ(m_blocker.GetStatus(), CTaskStatus::Completed);

    // The thread starts again and runs work after the timed-out stop.
    ASSERT_EQ(m_thread.Start(), 1);
    Latch done;
    ASSERT_EQ(m_thread.Event(&CountingTask(done)), 1);
    EXPECT_TRUE(done.WaitFor());
}

TEST_F(ThreadTest, StartsAgainAfterStop)
{
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        const kernel::ThreadId previousWorker = m_thread.GetId();
        // Each cycle stops, restarts and runs a task, so three cycles test a restart after a
        // restart.
        ASSERT_EQ(m_thread.Stop(), 1);
        EXPECT_EQ(m_thread.GetState(), CThreadState::Down);
        EXPECT_FALSE(m_thread.IsRunning());
        EXPECT_EQ(m_thread.Stop(), 1) << "a stopped thread stays stopped";

        ASSERT_EQ(m_thread.Start(), 1);
        // Start returns only once the routine runs, so the thread already accepts work.
        EXPECT_TRUE(m_thread.IsRunning());
        EXPECT_EQ(m_thread.GetState(), CThreadState::Waiting);
        EXPECT_EQ(m_thread.Start(), 1) << "starting a running thread changes nothing";
        EXPECT_NE(m_thread.GetId(), 0);
        // Each restart runs a new worker with an id of its own.
        EXPECT_NE(m_thread.GetId(), previousWorker);

        Latch done;
        std::atomic<kernel::ThreadId> ranOn{0};
        FunctionTask& task = MakeTask(
            [&]
            {
                ranOn = kernel::CurrentThreadId();
                done.CountDown();
                return 1;
            });
        ASSERT_EQ(m_thread.Event(&task), 1);
        ASSERT_TRUE(done.WaitFor());
        EXPECT_EQ(ranOn, m_thread.GetId());
    }
}

TEST_F(ThreadTest, StoppedThreadRefusesTasks)
{
    ASSERT_EQ(m_thread.Stop(), 1);
    std::atomic<bool> ran{false};
    FunctionTask& task = MakeTask(
        [&]
        {
            ran = true;
            return 1;
        });
    // A stopped thread refuses with 0, leaves the task New and off the stack, and never runs it.
    EXPECT_EQ(m_thread.Event(&task), 0);
    EXPECT_EQ(task.GetStatus(), CTaskStatus::New);
    EXPECT_EQ(m_thread.GetTaskCount(), 0);
    EXPECT_FALSE(ran);
}

TEST_F(ThreadTest, TaskReturningZeroEndsTheThread)
{
    Latch ran;
    FunctionTask& last = MakeTask(
        [&]
        {
            ran.CountDown();
            // Returning 0 ends the worker after this task.
            return 0;
        });
    ASSERT_EQ(m_thread.Event(&last), 1);
    ASSERT_TRUE(ran.WaitFor());
    // The worker has left on its own; Stop finds it down and joins it.
    ASSERT_EQ(m_thread.Stop(), 1);
    EXPECT_EQ(last.GetStatus(), CTaskStatus::Completed);
    EXPECT_EQ(m_thread.GetState(), CThreadState::Down);
    ASSERT_EQ(m_thread.Start(), 1);
    // The TaskQueue type survives the restart.
    EXPECT_EQ(m_thread.GetType(), CThreadType::TaskQueue);
}

TEST_F(BlockedWorkerTest, TasksLeftByAnEndedWorkerRunAfterRestart)
{
    Latch leftRan;
    std::atomic<bool> endingRan{false};
    // Posted first, so it sits under ending on the stack.
    FunctionTask& left = CountingTask(leftRan);
    FunctionTask& ending = MakeTask(
        [&]
        {
            endingRan = true;
            return 0;
        });
    ASSERT_EQ(m_thread.Event(&left), 1);
    ASSERT_EQ(m_thread.Event(&ending), 1);
    Release();
    // The last posted runs first and ends the worker's round, leaving the other on the stack.
    ASSERT_EQ(m_thread.Stop(), 1);
    EXPECT_TRUE(endingRan);
    // Still Queued and still counted, since the worker left before reaching it.
    EXPECT_EQ(left.GetStatus(), CTaskStatus::Queued);
    EXPECT_EQ(m_thread.GetTaskCount(), 1);

    ASSERT_EQ(m_thread.Start(), 1);
    // The new worker picks up the task the old one left.
    EXPECT_TRUE(leftRan.WaitFor());
}

TEST_F(ThreadTest, FailedCreationLeavesTheThreadInFault)
{
    ASSERT_EQ(m_thread.Stop(), 1);
    // No address space holds a stack this large.
    m_thread.SetStackSize(std::size_t{1} << 60);
    testing::internal::CaptureStderr();
    const int started = m_thread.Start();
    const std::string errorOutput = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, 0);
    EXPECT_THAT(errorOutput, testing::StartsWith("thread creation failed: "));
    EXPECT_EQ(m_thread.GetState(), CThreadState::Fault);
    // The creation failure is the only error bit, and the state is Fault.
    EXPECT_EQ(m_thread.GetErrors(), unsigned{ThreadErrorThreadCreation});
    EXPECT_FALSE(m_thread.IsRunning());
    // Stop answers 0 when no worker exists to report down.
    EXPECT_EQ(m_thread.Stop(), 0) << "there is no worker to report down";

    Latch done;
    FunctionTask& task = CountingTask(done);
    // A faulted thread refuses tasks; the same task is accepted after the restart below.
    EXPECT_EQ(m_thread.Event(&task), 0);

    m_thread.SetStackSize(0);
    ASSERT_EQ(m_thread.Start(), 1);
    // A successful Start clears the creation mark and leaves the thread Waiting.
    EXPECT_EQ(m_thread.GetErrors() & ThreadErrorThreadCreation, 0u);
    EXPECT_EQ(m_thread.GetState(), CThreadState::Waiting);
    ASSERT_EQ(m_thread.Event(&task), 1);
    EXPECT_TRUE(done.WaitFor());
}

// The library's own task bodies only report misuse; a program's standard output is not theirs
// to write to.
TEST_F(ThreadTest, DefaultTaskBodiesReportOnStandardError)
{
    // Stopped first, so the worker cannot run a body of its own meanwhile.
    ASSERT_EQ(m_thread.Stop(), 1);
    // Only used by the case that passes a task, which OnTask must refuse without running.
    FunctionTask& task = MakeTask([] { return 1; });
    // Each case sets a type, calls one OnTask overload directly on the test thread, and gives the
    // return value and the standard-error text expected.
    const struct
    {
        const char* label;
        CThreadType type;
        bool withTask;
        int result;
        const char* text;
    } cases[] = {
        {"interval", CThreadType::Interval, false, 1, "\nthread is alive\n"},
        {"event driven", CThreadType::EventDriven, false, 0,
         "Warning CThread::OnTask:\n\tOnTask() called for a non-event driven thread!\n"},
        {"task to an interval thread", CThreadType::Interval, true, 0,
         "Warning CThread::OnTask:\n\tOnTask(LPVOID) called for a non-homogeneous thread!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_thread.SetThreadType(c.type);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = c.withTask ? m_thread.OnTask(&task) : m_thread.OnTask();
        const std::string errorOutput = testing::internal::GetCapturedStderr();
        // None of the bodies writes to standard output.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(errorOutput, c.text);
    }
    EXPECT_EQ(task.GetStatus(), CTaskStatus::New) << "a refused task is not run";
}

class WrongTypeTest : public ThreadTest, public testing::WithParamInterface<CThreadType>
{
};

// A thread set to EventDriven or Interval accepts no posted task: Event answers 0, prints a
// warning, and sets both the wrong-type and invalid-event bits.
TEST_P(WrongTypeTest, EventIsRefusedWithAFault)
{
    m_thread.SetThreadType(GetParam());
    FunctionTask& task = MakeTask([] { return 1; });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_thread.Event(&task), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: invalid call to CEvent::Event(CTask *), thread type is not specialized\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m_thread.GetErrors(), unsigned{ThreadErrorWrongType | ThreadErrorInvalidEvent});
    // An interval thread's worker sets the state of each of its passes, which may come any
    // moment after the refusal; the error bits stay.
    if (GetParam() != CThreadType::Interval)
    {
        EXPECT_EQ(m_thread.GetState(), CThreadState::Fault);
    }
    EXPECT_EQ(task.GetStatus(), CTaskStatus::New);
    // The refused task is left as new: status New, no thread id.
    EXPECT_EQ(task.GetThreadId(), 0);
    // Stop still succeeds after the refusal.
    EXPECT_EQ(m_thread.Stop(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Types, WrongTypeTest, testing::Values(CThreadType::EventDriven, CThreadType::Interval),
    [](const auto& instance)
    { return std::string(instance.param == CThreadType::Interval ? "Interval" : "EventDriven"); });

namespace
{

// An interval thread whose OnTask only counts down a latch, so the test can see repeated calls
// without posting any task.
class CountingIntervalThread : public CThread
{
public:
    explicit CountingIntervalThread(int calls) : m_calls(calls) {}
    // Stopped in the destructor, so the worker no longer calls OnTask once the latch goes.
    ~CountingIntervalThread() override { Stop(); }

    using CThread::OnTask;
    // Overriding OnTask() alone would hide the OnTask(CTask*) overload; the using declaration
    // above keeps it visible.
    int OnTask() override
    {
        m_calls.CountDown();
        return 1;
    }

    Latch m_calls;
};

} // namespace

TEST(IntervalThreadTest, CallsOnTaskWithoutBeingWokenUntilStopped)
{
    CountingIntervalThread thread(3);
    // Stopped before the type changes, so no worker is running while it switches to Interval.
    ASSERT_EQ(thread.Stop(), 1);
    thread.SetThreadType(CThreadType::Interval);
    ASSERT_EQ(thread.Start(), 1);
    // Three calls arrive with no task posted, which shows the interval worker calls OnTask on its
    // own.
    EXPECT_TRUE(thread.m_calls.WaitFor());
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(thread.GetState(), CThreadState::Down);
}
