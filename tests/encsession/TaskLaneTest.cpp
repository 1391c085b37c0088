// The lane the SDK encodes the sound on: tasks run in the order they were posted, one at a
// time, on a thread that is not the caller's, and a failure ends the lane's work.

#include "encsession/TaskLane.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace encsession;

namespace
{

TEST(TaskLaneTest, TasksRunInOrderOnAThreadOfTheirOwn)
{
    // The tasks write from the lane's thread, so `order` and `threads` are only touched under this
    // lock.
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    TaskLane lane(64);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(lane.Post(
                      [&, i]
                      {
                          std::lock_guard guard(lock);
                          order.push_back(i);
                          threads.push_back(std::this_thread::get_id());
                          return S_OK;
                      },
                      8),
                  S_OK);
    // Wait returns only after every posted task has run, so all 50 entries are present.
    ASSERT_EQ(lane.Wait(), S_OK);
    std::lock_guard guard(lock);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    // All ids equal the first one and differ from the test's own thread, which shows a single
    // separate worker.
    for (const std::thread::id& thread : threads)
    {
        EXPECT_EQ(thread, threads.front());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST(TaskLaneTest, AFailureDropsWhatFollowsAndIsKept)
{
    std::mutex lock;
    std::vector<int> ran;
    TaskLane lane(1 << 20);
    HRESULT posted = S_OK;
    // Posting stops once Post fails, so 20 is only an upper bound on what gets posted.
    for (int i = 0; i < 20 && EncSucceeded(posted); ++i)
        posted = lane.Post(
            [&, i]
            {
                std::lock_guard guard(lock);
                ran.push_back(i);
                return i == 3 ? ENC_E_DISK_FULL : S_OK;
            },
            0);
    // Task 3's failure is kept: Wait returns it, a later Post is refused with the same code, and
    // `ran` stops at 3, so tasks queued after it were dropped.
    EXPECT_EQ(lane.Wait(), ENC_E_DISK_FULL);
    EXPECT_EQ(lane.Post([] { return S_OK; }, 0), ENC_E_DISK_FULL);
    EXPECT_EQ(lane.Wait(), ENC_E_DISK_FULL);
    std::lock_guard guard(lock);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(TaskLaneTest, WaitWithNothingPostedReturnsAtOnce)
{
    // Wait with an empty lane returns S_OK without blocking.
    TaskLane lane(16);
    EXPECT_EQ(lane.Wait(), S_OK);
}

} // namespace
