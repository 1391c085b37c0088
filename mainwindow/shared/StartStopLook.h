#pragma once
// The two looks of a main window's Start/Stop button: Start while the list is idle, Stop
// while a run goes on. Both editions show the same label, colour, pictures and tip.

#include <wx/colour.h>
#include <wx/string.h>

struct StartStopLook
{
    wxString label;
    wxColour labelColour;
    wxString normalPicture;
    wxString disabledPicture;
    wxString tip;
};

// The Stop look while running, else the Start look.
const StartStopLook& StartStopLookFor(bool running);
