#pragma once

#include "encsession/EncResult.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace encsession
{

// Runs tasks one at a time, in the order they were posted, on a thread of its own. Once a task
// fails, its result is kept and the tasks after it are dropped. Post and Wait are called from
// one thread at a time.
class TaskLane
{
public:
    using Task = std::function<HRESULT()>;

    // Tasks waiting to run may hold this many bytes; Post waits while more do.
    explicit TaskLane(size_t pendingLimit) : pendingLimit_(pendingLimit) {}
    // Drops what waits and ends the thread once the running task is done.
    ~TaskLane();
    TaskLane(const TaskLane&) = delete;
    TaskLane& operator=(const TaskLane&) = delete;

    // Queues a task that holds `bytes`; the kept failure when one failed (the task is dropped),
    // E_OUTOFMEMORY when no thread could be started.
    HRESULT Post(Task task, size_t bytes);
    // Returns once every posted task has run: the kept failure, or S_OK.
    HRESULT Wait();

private:
    struct Pending
    {
        Task task;
        size_t bytes = 0;
    };

    void Run();

    const size_t pendingLimit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Pending> pending_;
    size_t pendingBytes_ = 0;
    bool busy_ = false; // a task runs
    bool stopping_ = false;
    HRESULT failure_ = S_OK;
    std::thread thread_;
};

} // namespace encsession
