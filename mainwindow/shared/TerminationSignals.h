#pragma once
// Termination requests (SIGTERM at a logout, SIGHUP when its terminal closes, SIGINT from a
// terminal) as events of the GUI thread's loop. The toolkit's own signal handling notices a
// signal only once something else wakes its loop, so an idle program would sit out a logout
// with its settings unwritten. Here the handler only writes the signal's number into a pipe,
// and the loop, which watches the pipe in every (also a nested) event loop, wakes at once and
// makes the call on the GUI thread.

#include <functional>
#include <initializer_list>
#include <memory>

class wxEventLoopSource;

class CTerminationSignals
{
public:
    using Handler = std::function<void(int signal)>;

    // Catches the signals from now on, but for one the process was started with ignored (as
    // nohup starts it), which stays ignored; handler runs on the GUI thread once per signal
    // delivered, in whatever loop runs then (also before the main loop). One watcher per
    // process: the handler writes into one pipe, so a second one throws std::logic_error
    // while the first lives.
    CTerminationSignals(std::initializer_list<int> signals, Handler handler);
    // Gives the signals back their earlier actions.
    ~CTerminationSignals();
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // False when the pipe or the loop's watch could not be set up: the signals then keep
    // their earlier actions.
    bool Watching() const { return m_source != nullptr; }

private:
    class PipeReader;

    Handler m_handler;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<PipeReader> m_reader;
    wxEventLoopSource* m_source = nullptr;
    struct Caught;
    std::unique_ptr<Caught> m_caught;
};
