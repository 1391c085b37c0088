#pragma once
// The short-lived thread that carries one start or stop request of a main window off the GUI
// thread. What it needs from windows (the filled parameter set) was read on the GUI thread
// before it started; on the thread it makes engine and list calls only. The window's
// CStartStopControl counts it from before it starts until its body has returned, and joins
// it: a thread left to end on its own could still be running while the window, or the whole
// program, is taken down.

#include "mainwindow/shared/StartStopControl.h"

#include <functional>

class StartStopThread
{
public:
    // Called on the request's thread with the request's result once it has run.
    using Ended = std::function<void(int result)>;

    // Starts a request; false when nothing runs: the window is closing, or no thread could be
    // created (then "Can't create thread!" goes to the error log).
    static bool Launch(IStartStopRoutines& routines, CStartStopControl& control, bool start,
                       IMMAVParameter* params = nullptr, Ended ended = {});

private:
    // The thread's body.
    static void Entry(IStartStopRoutines& routines, CStartStopControl& control, bool start,
                      IMMAVParameter* params, const Ended& ended);
};
