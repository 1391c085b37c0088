/*
 * Builds each look once, on the first call, and returns a reference to the Stop look while
 * running, else to the Start look.
 */
#include "mainwindow/shared/StartStopLook.h"

const StartStopLook& StartStopLookFor(bool running)
{
    static const StartStopLook start{"Start", wxColour(10, 10, 100), "convert1.png", "convert2.png",
                                     "Start converting"};
    static const StartStopLook stop{"Stop", wxColour(100, 10, 10), "stopconv1.png", "stopconv2.png",
                                    "Stop converting"};
    return running ? stop : start;
}
