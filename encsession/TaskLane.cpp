/*
 * Runs posted tasks one after another on a worker thread that the first Post starts. Post, Wait,
 * Run and the destructor share one mutex and one condition variable. Post blocks while the queued
 * bytes would pass the limit. Run pops a task, runs it with the lock released and keeps the first
 * failure; that failure empties the queue and is what later Posts and Wait return.
 */
#include "encsession/TaskLane.h"

#include <new>
#include <system_error>

namespace encsession
{

TaskLane::~TaskLane()
{
    {
        std::lock_guard guard(lock_);
        // Run checks this only after the task in hand returns, so the running task finishes and no
        // later one starts.
        stopping_ = true;
        pending_.clear();
        pendingBytes_ = 0;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

HRESULT TaskLane::Post(Task task, size_t bytes)
{
    std::unique_lock lock(lock_);
    // An empty queue always admits a task, so a task larger than the limit waits for the queue to
    // drain instead of waiting forever.
    changed_.wait(lock,
                  [&] {
                      return EncFailed(failure_) || pending_.empty() ||
                             pendingBytes_ + bytes <= pendingLimit_;
                  });
    if (EncFailed(failure_))
        return failure_;
    try
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        pending_.push_back(Pending{std::move(task), bytes});
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (const std::system_error&)
    {
        return E_OUTOFMEMORY;
    }
    // Bytes are counted only once the push has succeeded.
    pendingBytes_ += bytes;
    changed_.notify_all();
    return S_OK;
}

HRESULT TaskLane::Wait()
{
    std::unique_lock lock(lock_);
    // Run pops a task before it runs it, so an empty queue alone does not mean the work is done.
    changed_.wait(lock, [&] { return pending_.empty() && !busy_; });
    return failure_;
}

void TaskLane::Run()
{
    std::unique_lock lock(lock_);
    for (;;)
    {
        changed_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (stopping_)
            return;
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        // Bytes come back as soon as a task leaves the queue, so Post can fill the queue again
        // while that task runs.
        pendingBytes_ -= next.bytes;
        busy_ = true;
        lock.unlock();
        HRESULT hr = S_OK;
        try
        {
            hr = next.task();
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        next.task = nullptr; // what it held goes before the caller hears it is done
        lock.lock();
        busy_ = false;
        // Only the first failure is kept; clearing the queue lets Wait return at once.
        if (EncFailed(hr) && EncSucceeded(failure_))
        {
            failure_ = hr;
            pending_.clear();
            pendingBytes_ = 0;
        }
        changed_.notify_all();
    }
}

} // namespace encsession
