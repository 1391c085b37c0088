#include "mainwindow/shared/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

namespace
{
// The write end of the pipe, for the signal handler.
std::atomic<int> g_writeEnd{-1};
// Whether a watcher lives: the handler knows only one pipe.
std::atomic<bool> g_watcherLives{false};

extern "C" void WriteSignalToPipe(int signal)
{
    const int savedErrno = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0)
    {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds enough requests to end the program.
        [[maybe_unused]] const ssize_t written = write(fd, &number, 1);
    }
    errno = savedErrno;
}
} // namespace

struct CTerminationSignals::Caught
{
    struct Previous
    {
        int signal;
        struct sigaction action;
    };
    std::vector<Previous> previous;
};

class CTerminationSignals::PipeReader : public wxEventLoopSourceHandler
{
public:
    PipeReader(int fd, const Handler& handler) : m_fd(fd), m_handler(handler) {}

    void OnReadWaiting() override
    {
        unsigned char numbers[64];
        for (;;)
        {
            const ssize_t count = read(m_fd, numbers, sizeof numbers);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            for (ssize_t i = 0; i < count; ++i)
                m_handler(numbers[i]);
        }
        // What the handler leaves to the toolkit's idle time (deleting a closed window, calls
        // queued for later) would otherwise wait for the next input event.
        wxWakeUpIdle();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    int m_fd;
    const Handler& m_handler;
};

CTerminationSignals::CTerminationSignals(std::initializer_list<int> signals, Handler handler)
    : m_handler(std::move(handler)), m_caught(std::make_unique<Caught>())
{
    if (g_watcherLives.exchange(true))
        throw std::logic_error("a termination watcher already lives in this process");
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    m_reader = std::make_unique<PipeReader>(m_pipe[0], m_handler);
    m_source = wxEventLoopBase::AddSourceForFD(m_pipe[0], m_reader.get(), wxEVENT_SOURCE_INPUT);
    if (!m_source)
        return;
    g_writeEnd.store(m_pipe[1]);

    struct sigaction action = {};
    action.sa_handler = &WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signals)
    {
        Caught::Previous previous{signal, {}};
        // A signal the program was started with ignored (nohup) is meant to pass it by.
        if (sigaction(signal, nullptr, &previous.action) != 0 ||
            previous.action.sa_handler == SIG_IGN)
            continue;
        if (sigaction(signal, &action, &previous.action) == 0)
            m_caught->previous.push_back(previous);
    }
}

CTerminationSignals::~CTerminationSignals()
{
    for (const Caught::Previous& previous : m_caught->previous)
        sigaction(previous.signal, &previous.action, nullptr);
    g_writeEnd.store(-1);
    delete m_source;
    for (const int fd : m_pipe)
    {
        if (fd >= 0)
            close(fd);
    }
    g_watcherLives.store(false);
}
