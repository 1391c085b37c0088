/*
 * Runs a start or stop of a conversion on a thread that CStartStopControl creates. Launch refuses
 * while the control is closing, and the thread installs the SE translator before calling
 * control.Run.
 */
#include "mainwindow/StartStopThread.h"

#include "engine/AppUtils.h"
#include "engine/UserMessages.h"

bool StartStopThread::Launch(IStartStopRoutines& routines, CStartStopControl& control, bool start,
                             IMMAVParameter* params)
{
    if (control.IsClosing())
        return false;
    // routines and control are captured by reference, so both must outlive the thread.
    if (!control.RunOnThread([&routines, &control, start, params]
                             { Entry(routines, control, start, params); }))
    {
        if (!control.IsClosing())
            LogUserError("Can't create thread!");
        return false;
    }
    return true;
}

void StartStopThread::Entry(IStartStopRoutines& routines, CStartStopControl& control, bool start,
                            IMMAVParameter* params)
{
    InstallSETranslator();
    control.Run(start, params, routines);
}
