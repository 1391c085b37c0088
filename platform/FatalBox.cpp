#include "platform/FatalBox.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

namespace
{

std::atomic<FatalBoxHandler> g_handler{nullptr};

// Held by the first thread that goes down; any other fatal call waits here until the process
// ends, so two messages never interleave.
std::mutex g_fatalMutex;
thread_local bool t_inFatalExit = false;

[[noreturn]] void EndProcess()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(-1);
}

} // namespace

FatalBoxHandler SetFatalBoxHandler(FatalBoxHandler handler)
{
    return g_handler.exchange(handler);
}

void FatalExit(const char* caption, const char* thrownText)
{
    if (t_inFatalExit)
    {
        // The box handler itself failed fatally: it must not be entered again.
        EndProcess();
    }
    t_inFatalExit = true;
    g_fatalMutex.lock();

    const char* text = thrownText;
    for (int skipped = 0; skipped < 2 && *text != '\0'; ++skipped)
    {
        ++text;
    }
    std::cout.flush();
    std::fputs(caption, stderr);
    std::fputc('\n', stderr);
    std::fputs(text, stderr);
    const std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n')
    {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);

    if (const FatalBoxHandler handler = g_handler.load())
    {
        handler(caption, text);
    }
    EndProcess();
}
