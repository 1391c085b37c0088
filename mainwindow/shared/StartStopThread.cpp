/*
 * Launch hands the request to the control's thread. Entry runs there: it installs the exception
 * translator, runs the request through CStartStopControl::Run and passes the result to the
 * callback.
 */
#include "mainwindow/shared/StartStopThread.h"

#include "engine/AppUtils.h"
#include "engine/UserMessages.h"

bool StartStopThread::Launch(IStartStopRoutines& routines, CStartStopControl& control, bool start,
                             IMMAVParameter* params, Ended ended)
{
    if (control.IsClosing())
        return false;
    if (!control.RunOnThread([&routines, &control, start, params, ended = std::move(ended)]
                             { Entry(routines, control, start, params, ended); }))
    {
        // A refusal while closing is expected and not logged, so only a failed thread creation
        // reaches the error log.
        if (!control.IsClosing())
            LogUserError("Can't create thread!");
        return false;
    }
    return true;
}

void StartStopThread::Entry(IStartStopRoutines& routines, CStartStopControl& control, bool start,
                            IMMAVParameter* params, const Ended& ended)
{
    InstallSETranslator();
    const int result = control.Run(start, params, routines);
    if (ended)
        ended(result);
}
