/*
 * Tests the building blocks beneath CThread on their own: kernel thread ids and threads, a
 * manual-reset kernel event, and the library's CEventClass, CMutexClass and CTask. Event tests
 * check that a Wait returns 1 when signalled and 0 on time-out, and that the waiting thread is
 * recorded until Reset. Mutex tests check owner recording and that four contending threads lose no
 * updates.
 */
#include "engine/threads/EventClass.h"
#include "engine/threads/MutexClass.h"
#include "engine/threads/MutexLock.h"
#include "engine/threads/Task.h"
#include "platform/KernelServices.h"
#include "tests/threads/TestTasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(KernelServicesTest, ThreadIdsAreNonZeroAndDistinct)
{
    const kernel::ThreadId self = kernel::CurrentThreadId();
    kernel::ThreadId other = 0;
    // The join orders the helper's write before the checks below.
    std::thread([&] { other = kernel::CurrentThreadId(); }).join();
    EXPECT_NE(self, 0);
    EXPECT_NE(other, 0);
    EXPECT_NE(self, other);
}

TEST(KernelServicesTest, NewThreadsIdIsKnownWhenStartReturns)
{
    // The routine takes no captures and gets the shared state through the void pointer, so the
    // context must stay alive until Join.
    struct Context
    {
        Latch reported;
        kernel::ThreadId seen = 0;
    } context;
    kernel::Thread thread;
    // Start answers 0 on success here.
    ASSERT_EQ(thread.Start(
                  [](void* raw)
                  {
                      auto* shared = static_cast<Context*>(raw);
                      shared->seen = kernel::CurrentThreadId();
                      shared->reported.CountDown();
                  },
                  &context, 0),
              0);
    // Read straight after Start returns; it must already equal the id the new thread reported for
    // itself.
    const kernel::ThreadId idOnReturn = thread.Id();
    thread.Join();
    // After Join the kernel thread no longer holds a thread.
    EXPECT_FALSE(thread.IsHeld());
    EXPECT_NE(idOnReturn, 0);
    EXPECT_EQ(idOnReturn, context.seen);
}

// A manual event stays signalled across any number of waits until Clear; each 10 ms wait shows the
// state without blocking the test.
TEST(KernelServicesTest, ManualEventReleasesEveryWaitUntilCleared)
{
    kernel::Event event(kernel::ResetMode::Manual);
    EXPECT_EQ(event.Wait(10ms), kernel::WaitResult::TimedOut);
    event.Set();
    EXPECT_EQ(event.Wait(), kernel::WaitResult::Signalled);
    EXPECT_EQ(event.Wait(10ms), kernel::WaitResult::Signalled);
    event.Clear();
    EXPECT_EQ(event.Wait(10ms), kernel::WaitResult::TimedOut);
}

TEST(CEventClassTest, SetBeforeWaitReturnsAtOnce)
{
    CEventClass event;
    event.Set();
    EXPECT_EQ(event.Wait(), 1);
    // Wait records the calling thread as the event's waiter, and Reset sets it back to 0.
    EXPECT_EQ(event.GetWaiter(), kernel::CurrentThreadId());
    event.Reset();
    EXPECT_EQ(event.GetWaiter(), 0);
}

TEST(CEventClassTest, TwoSetsSatisfyOnlyOneWait)
{
    CEventClass event;
    event.Set();
    event.Set();
    // The two Sets count as one signal; the 30-second bound only keeps a broken event from hanging
    // the test.
    EXPECT_EQ(event.Wait(30s), 1);
    event.Reset();
    // Nothing sets the event again, so this wait can only end by its time-out.
    EXPECT_EQ(event.Wait(50ms), 0);
    event.Reset();
}

TEST(CEventClassTest, SetFromAnotherThreadReleasesTheWaiter)
{
    CEventClass event;
    int result = -1;
    std::thread waiter(
        [&]
        {
            result = event.Wait();
            event.Reset();
        });
    // Spins until the waiter thread is recorded, so the Set arrives after the Wait has begun
    // rather than before it.
    while (event.GetWaiter() == 0)
    {
        std::this_thread::yield();
    }
    event.Set();
    // The waiter resets before it ends, so after the join no waiter is recorded.
    waiter.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(event.GetWaiter(), 0);
}

TEST(CMutexClassTest, RecordsTheOwnerWhileLocked)
{
    CMutexClass mutex;
    EXPECT_TRUE(mutex.IsCreated());
    EXPECT_EQ(mutex.GetOwner(), 0);
    {
        // CMutexLock is taken here by reference and below by pointer; leaving the scope unlocks,
        // and the owner goes back to 0.
        CMutexLock lock(mutex);
        EXPECT_EQ(mutex.GetOwner(), kernel::CurrentThreadId());
    }
    EXPECT_EQ(mutex.GetOwner(), 0);
    // Once released, another thread may take it.
    kernel::ThreadId ownerSeenThere = 0;
    std::thread(
        [&]
        {
            CMutexLock lock(&mutex);
            ownerSeenThere = mutex.GetOwner();
        })
        .join();
    EXPECT_NE(ownerSeenThere, 0);
    EXPECT_NE(ownerSeenThere, kernel::CurrentThreadId());
    EXPECT_EQ(mutex.GetOwner(), 0);
}

// With four threads each adding 20000 under the lock, the counter must end at exactly 4 × 20000 =
// 80000.
TEST(CMutexClassTest, SerialisesThreads)
{
    CMutexClass mutex;
    long counter = 0;
    constexpr int threadCount = 4;
    constexpr int increments = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < increments; ++i)
                {
                    CMutexLock lock(mutex);
                    // A read, a yield point and a write: lost updates show if two threads get in.
                    const long seen = counter;
                    // Yielding on every thousandth pass, while the read is held, gives another
                    // thread the chance to run inside the same window if locking failed.
                    if (i % 1000 == 0)
                    {
                        std::this_thread::yield();
                    }
                    counter = seen + 1;
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(counter, long{threadCount} * increments);
}

// A fresh task is New and tied to no thread (id 0) until it is posted.
TEST(CTaskTest, StartsNewAndUnposted)
{
    FunctionTask task([] { return 1; });
    EXPECT_EQ(task.GetStatus(), CTaskStatus::New);
    EXPECT_EQ(task.GetThreadId(), 0);
    task.SetStatus(CTaskStatus::Running);
    EXPECT_EQ(task.GetStatus(), CTaskStatus::Running);
}
