/*
 * Implements the kernel services on the standard library and pthreads. Event combines a mutex, a
 * condition variable and a flag. Thread::Start keeps a StartBlock on its own stack and waits on
 * the block's Event until the new thread has copied its routine and reported its id, so the block
 * can go when Start returns.
 */
#include "platform/KernelServices.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

namespace kernel
{

ThreadId CurrentThreadId()
{
    return gettid();
}

void Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

void Event::Set()
{
    // Notifying under the lock lets a woken waiter destroy the event as soon as it returns.
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    // An automatic event releases a single waiter, because that wait clears the flag again; a
    // manual one releases all of them.
    if (m_mode == ResetMode::Automatic)
    {
        m_changed.notify_one();
    }
    else
    {
        m_changed.notify_all();
    }
}

void Event::Clear()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

WaitResult Event::Wait(std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate form ignores spurious wake-ups and returns at once when the event is already
    // signalled.
    const auto signalled = [this] { return m_signalled; };
    if (!timeout)
    {
        m_changed.wait(lock, signalled);
    }
    else if (!m_changed.wait_for(lock, *timeout, signalled))
    {
        return WaitResult::TimedOut;
    }
    if (m_mode == ResetMode::Automatic)
    {
        m_signalled = false;
    }
    return WaitResult::Signalled;
}

namespace
{

// Lives on the creator's stack until the new thread has reported its id.
struct StartBlock
{
    StartBlock(Thread::Routine routineToRun, void* routineArgument)
        : routine(routineToRun), argument(routineArgument)
    {
    }

    Thread::Routine routine;
    void* argument;
    ThreadId id = 0;
    Event ready;
};

void* ThreadEntry(void* raw)
{
    auto* block = static_cast<StartBlock*>(raw);
    // Routine and argument are copied before Set because the block lives on Start's stack and may
    // be gone once Set lets Start return.
    const Thread::Routine routine = block->routine;
    void* const argument = block->argument;
    block->id = CurrentThreadId();
    block->ready.Set();
    routine(argument);
    return nullptr;
}

// pthread attributes with their destruction tied to scope.
class ThreadAttributes
{
public:
    ThreadAttributes() : m_error(pthread_attr_init(&m_attributes)) {}
    ~ThreadAttributes()
    {
        if (m_error == 0)
        {
            pthread_attr_destroy(&m_attributes);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int Error() const { return m_error; }
    pthread_attr_t* Get() { return &m_attributes; }

private:
    pthread_attr_t m_attributes;
    int m_error;
};

} // namespace

Thread::~Thread()
{
    Join();
}

int Thread::Start(Routine routine, void* argument, std::size_t stackSize)
{
    // EBUSY while a started thread has not yet been joined.
    if (m_held)
    {
        return EBUSY;
    }
    ThreadAttributes attributes;
    if (attributes.Error() != 0)
    {
        return attributes.Error();
    }
    if (stackSize != 0)
    {
        // sysconf answers -1 when the minimum is unknown; the size is then left as given.
        const long minimum = sysconf(_SC_THREAD_STACK_MIN);
        if (minimum > 0 && stackSize < static_cast<std::size_t>(minimum))
        {
            stackSize = static_cast<std::size_t>(minimum);
        }
        if (const int error = pthread_attr_setstacksize(attributes.Get(), stackSize); error != 0)
        {
            return error;
        }
    }
    StartBlock block(routine, argument);
    if (const int error = pthread_create(&m_handle, attributes.Get(), &ThreadEntry, &block);
        error != 0)
    {
        return error;
    }
    // Marked held before waiting, so the destructor or Join still join the thread.
    m_held = true;
    block.ready.Wait();
    m_id = block.id;
    return 0;
}

void Thread::Join()
{
    if (!m_held)
    {
        return;
    }
    pthread_join(m_handle, nullptr);
    m_held = false;
}

} // namespace kernel
