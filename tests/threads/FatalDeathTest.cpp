/*
 * Checks that each misuse of the thread library's mutex, event and thread classes ends the program
 * with exit code 255, and that the fatal box's caption and text appear on standard error. Each
 * misuse is a small function that runs in the death test's child. The fatalCases table pairs each
 * one with the caption and text it must produce, and the parameterised test joins them into one
 * pattern through Literal. The last test installs a box handler and calls FatalExit directly. It
 * checks that the text appears both plainly and through the handler, without its leading line feed
 * and tab, and that no static destructor runs on the way out.
 */
#include "engine/threads/EventClass.h"
#include "engine/threads/MutexClass.h"
#include "engine/threads/Task.h"
#include "engine/threads/Thread.h"
#include "platform/FatalBox.h"
#include "tests/threads/TestTasks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// The messages are matched literally; death tests take POSIX extended regular expressions.
std::string Literal(const std::string& text)
{
    // Builds the pattern by putting a backslash before each extended-regex metacharacter and
    // copying every other character as it is; for example "CThread::CEvent (x)" becomes
    // "CThread::CEvent \(x\)".
    std::string pattern;
    for (const char c : text)
    {
        if (std::string_view(".[]{}()\\*+?|^$").find(c) != std::string_view::npos)
        {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

void LockTwice()
{
    CMutexClass mutex;
    mutex.Lock();
    // The same thread already owns the mutex, so this second Lock is the misuse that must be
    // fatal.
    mutex.Lock();
}

void UnlockFromAnotherThread()
{
    CMutexClass mutex;
    mutex.Lock();
    // The misuse happens on the helper thread, so the program ends there; the Unlock after the
    // join is reached only if that call was not fatal.
    std::thread([&] { mutex.Unlock(); }).join();
    mutex.Unlock();
}

void WaitTwice()
{
    CEventClass event;
    event.Set();
    event.Wait();
    // The first Wait used up the Set and no Reset followed, so this Wait is the misuse; the
    // one-second bound keeps the call finite if it were not fatal.
    event.Wait(1s);
}

void WaitWhileAnotherWaits()
{
    CEventClass event;
    std::thread(
        [&]
        {
            // Setting first lets the helper's Wait return at once; it never calls Reset, so it
            // stays the recorded waiter after the join, and the main thread's Wait then finds
            // another thread waiting.
            event.Set();
            event.Wait();
        })
        .join();
    event.Wait(1s);
}

void ResetFromAnotherThread()
{
    CEventClass event;
    event.Set();
    event.Wait();
    // The Wait-Reset pair was opened on the main thread, so a Reset from a different thread is
    // unbalanced.
    std::thread([&] { event.Reset(); }).join();
}

// Runs misuse(thread) as a task on the thread itself; returns only when the misuse was not fatal.
void OnItsOwnWorker(void (*misuse)(CThread& thread))
{
    // The task reads target only when it runs, and that happens after Event has posted it, by
    // which time the pointer is set; returned is counted down only when the misuse comes back, and
    // WaitFor gives up after its default 30 seconds.
    CThread* target = nullptr;
    Latch returned;
    FunctionTask task(
        [&]
        {
            misuse(*target);
            returned.CountDown();
            return 1;
        });
    // Declared after the task, so it is destroyed first and its worker is gone before the task is.
    CThread thread;
    target = &thread;
    thread.Event(&task);
    returned.WaitFor();
}

void PostToItself()
{
    OnItsOwnWorker(
        [](CThread& thread)
        {
            // Static, so the posted task outlives this lambda; posting it from the worker to that
            // same worker is the misuse.
            static FunctionTask another([] { return 1; });
            thread.Event(&another);
        });
}

void StartItself()
{
    OnItsOwnWorker([](CThread& thread) { thread.Start(); });
}

void StopItself()
{
    OnItsOwnWorker([](CThread& thread) { thread.Stop(); });
}

void DestroyAfterStopTimedOut()
{
    Latch started;
    Latch never;
    FunctionTask blocker(
        [&]
        {
            started.CountDown();
            never.Wait();
            return 1;
        });
    auto thread = std::make_unique<CThread>();
    // After 100 ms Stop gives up on a worker that is still in a task and returns 0, as ThreadTest
    // shows.
    thread->SetStopTimeout(100ms);
    thread->Event(&blocker);
    started.Wait();
    // The blocker never returns, so Stop should time out. If it reports success, the function
    // returns normally and the death test fails.
    if (thread->Stop() != 0)
    {
        return;
    }
    // Destroying the thread while its worker is still held in the blocker is the fatal step here.
    thread.reset();
}

// One misuse: a name for the test listing, the function that provokes it in the child, and the box
// caption expected.
struct FatalCase
{
    const char* name;
    void (*provoke)();
    const char* caption;
    // The thrown text as shown: without its leading line feed and tab.
    const char* text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FatalCase& fatal, std::ostream* out)
{
    *out << fatal.name;
}

const FatalCase fatalCases[] = {
    {"LockTwice", &LockTwice, "Fatal exception CMutexClass::Lock",
     "the same thread can not acquire a mutex twice!\n"},
    {"UnlockFromAnotherThread", &UnlockFromAnotherThread, "Fatal exception CMutexClass::Unlock",
     "only the thread that acquires a mutex can release it!"},
    {"WaitTwice", &WaitTwice, "Fatal exception CEventClass::Wait",
     "invalid Wait call, Wait can not be called more than once\n\twithout a corresponding call "
     "to Reset!\n"},
    {"WaitWhileAnotherWaits", &WaitWhileAnotherWaits, "Fatal exception CEventClass::Wait",
     "another thread is already waiting on this event!\n"},
    {"ResetFromAnotherThread", &ResetFromAnotherThread, "Fatal exception CEventClass::Reset",
     "unbalanced call to Reset, Reset must be called from\n\n\tthe same Wait-Reset pair!\n"},
    {"PostToItself", &PostToItself, "Fatal exception CThread::CEvent",
     "it is illegal for a thread to place an event on its own event stack!\n"},
    {"StartItself", &StartItself, "Fatal exception CThread::Start",
     "it is illegal for a thread to attempt to start itself!\n"},
    {"StopItself", &StopItself, "Fatal exception CThread::Stop",
     "it is illegal for a thread to attempt to signal itself to stop!\n"},
    {"DestroyAfterStopTimedOut", &DestroyAfterStopTimedOut, "Fatal exception CThread::Stop",
     "thread failed to stop in a timely manner!\n"},
};

// Every case shares the same check and differs only in the table row it gets.
class ThreadLibraryDeathTest : public testing::TestWithParam<FatalCase>
{
protected:
    // The provoking code starts threads, so the child must be a fresh process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_P(ThreadLibraryDeathTest, EndsTheProgramWithTheBox)
{
    const FatalCase& fatal = GetParam();
    // The pattern is the caption, a line feed, then the text, all matched literally anywhere in
    // the child's standard error.
    EXPECT_EXIT(fatal.provoke(), testing::ExitedWithCode(255),
                Literal(std::string(fatal.caption) + "\n" + fatal.text));
}

// Names each instance after its case, for example
// Misuse/ThreadLibraryDeathTest.EndsTheProgramWithTheBox/LockTwice.
INSTANTIATE_TEST_SUITE_P(Misuse, ThreadLibraryDeathTest, testing::ValuesIn(fatalCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

namespace
{

void RecordBox(const char* caption, const char* text)
{
    // Tags the handler's output so the test can tell it apart from the caption and text printed
    // plainly.
    std::fprintf(stderr, "<box caption=\"%s\">%s</box>", caption, text);
}

struct DestructorWitness
{
    // Prints only if static destructors run, which the test requires not to happen.
    ~DestructorWitness() { std::fputs("static destructor ran", stderr); }
};

} // namespace

TEST(FatalExitDeathTest, ShowsTheBoxAndEndsWithoutStaticDestructors)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* shown = "first line\n\tsecond line\n";
    // In the child, the witness is constructed before the handler is set. FatalExit is then given
    // text starting with a line feed and tab. Both the plain caption-and-text output and the
    // handler's tagged copy must show the text without that prefix.
    EXPECT_EXIT(
        {
            static DestructorWitness witness;
            SetFatalBoxHandler(&RecordBox);
            FatalExit("A caption", "\n\tfirst line\n\tsecond line\n");
        },
        testing::ExitedWithCode(255),
        testing::AllOf(testing::ContainsRegex(Literal(std::string("A caption\n") + shown)),
                       testing::ContainsRegex(
                           Literal(std::string("<box caption=\"A caption\">") + shown + "</box>")),
                       testing::Not(testing::HasSubstr("static destructor ran"))));
}
