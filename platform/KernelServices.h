#pragma once
// Kernel services the thread library is built on: thread ids, sleeping, a plain mutex, events
// with timed waits and joinable threads with a chosen stack size. Ownership rules and misuse
// checks belong to the thread library; these objects only provide the mechanism.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include <pthread.h>

namespace kernel
{

using ThreadId = pid_t;

// The calling thread's system-wide id. It is never 0, so 0 can stand for "no thread".
ThreadId CurrentThreadId();

void Sleep(std::chrono::milliseconds duration);

// A non-recursive mutex; usable with the standard lock guards.
class Mutex
{
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

enum class WaitResult
{
    Signalled,
    TimedOut,
    Failed,
};

enum class ResetMode
{
    // A satisfied wait clears the event, so any number of Sets before a wait count once.
    Automatic,
    // The event stays signalled until Clear, releasing every wait meanwhile.
    Manual,
};

// An event created not signalled.
class Event
{
public:
    explicit Event(ResetMode mode = ResetMode::Automatic) : m_mode(mode) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Clear();
    // Waits until the event is signalled, or at most the time-out when one is given.
    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    const ResetMode m_mode;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

// One joinable thread. Not safe for concurrent use; its owner serialises Start and Join.
class Thread
{
public:
    using Routine = void (*)(void* argument);

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Joins a thread still held, so the routine never outlives what it was given.
    ~Thread();

    // Runs routine(argument) on a new thread with the given stack size (0: the system default;
    // smaller sizes than the system minimum are raised to it). Returns 0, or the error number
    // when the thread could not be created. On success the new thread's id is known on return.
    int Start(Routine routine, void* argument, std::size_t stackSize);
    // Waits for the thread to end and releases it; does nothing when no thread is held.
    void Join();
    bool IsHeld() const { return m_held; }
    ThreadId Id() const { return m_id; }

private:
    pthread_t m_handle{};
    bool m_held = false;
    ThreadId m_id = 0;
};

} // namespace kernel
