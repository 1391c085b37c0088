#pragma once
// wx's message boxes on GTK run the toolkit's own dialog loop (gtk_dialog_run), which no wx
// event loop call can leave: a program asked to end while one is open would wait for the
// user. This ends such a box as if its window had been closed, through the toolkit's own
// function, found at run time (the programs reach the toolkit through wx only).

class wxWindow;

// Ends the native dialog loop of the box; the box answers Cancel. False when the box has no
// native window or the toolkit offers no such function.
bool EndNativeDialog(wxWindow* box);
