#pragma once
// The bookkeeping of the user's start and stop requests, shared by both main windows. Each
// request runs on a short-lived thread of its own (StartStopThread) so that building the first
// file's chain or stopping never holds the GUI thread. This class keeps the window's starting
// flag (atomic: set on the GUI thread, cleared on whichever thread learns the start is over)
// and counts the requests under way, so that closing the window can refuse new ones and wait
// for those still using the list and the converter.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class IMMAVParameter;

// What a request does, implemented by the window; called on the request's thread.
class IStartStopRoutines
{
public:
    // A fresh run of the converter with this parameter set, then the list's start: the
    // list's answer (-1 when nothing was started).
    virtual int RunStart(IMMAVParameter* params) = 0;
    // The stop routine.
    virtual int RunStop() = 0;
    // An exception left RunStart or RunStop (the full edition stops what may have begun).
    virtual void OnRequestFailed(bool start) = 0;

protected:
    ~IStartStopRoutines() = default;
};

class CStartStopControl
{
public:
    CStartStopControl() = default;
    // Waits for the requests still running and joins their threads.
    ~CStartStopControl();
    CStartStopControl(const CStartStopControl&) = delete;
    CStartStopControl& operator=(const CStartStopControl&) = delete;

    // Claims the starting flag for a new start; false when a start is already under way or
    // the window is closing.
    bool TryBeginStart();
    // The start is over: the list reported its first file started or the run stopped, or
    // nothing was started after all. Any thread.
    void EndStart() { m_starting = false; }
    bool IsStarting() const { return m_starting; }
    const std::atomic<bool>& StartingFlag() const { return m_starting; }

    // A request is about to run on its own thread; false (nothing to run) while closing.
    bool BeginRequest();
    // The request's thread no longer touches the window.
    void EndRequest();
    // Runs body as a request on a new thread, which this object joins (never left to outlive
    // the window); false when the window is closing or no thread could be made. GUI thread.
    bool RunOnThread(std::function<void()> body);

    // The body of a request's thread. Nothing escapes: an exception goes to OnRequestFailed;
    // a start that threw or did not come to the list gives up the starting flag, so the
    // window never stays unable to start.
    int Run(bool start, IMMAVParameter* params, IStartStopRoutines& routines);

    // Closing: later requests are refused; CancelClosing lets them in again (the user kept
    // the window open).
    void BeginClosing() { m_closing = true; }
    void CancelClosing() { m_closing = false; }
    bool IsClosing() const { return m_closing; }
    // Waits until no request runs and joins the requests' threads. A request's thread never
    // waits for the GUI thread, so the GUI thread may wait here.
    void WaitIdle();
    int RequestsUnderWay() const;
    // How many threads wait in WaitIdle for the requests under way.
    int ThreadsWaitingForIdle() const;

private:
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_closing{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_requests = 0;
    int m_waiting = 0;

    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the threads whose body has returned.
    void JoinFinished();
    // Touched on the GUI thread only.
    std::vector<Worker> m_workers;
};
