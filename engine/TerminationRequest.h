#pragma once
// Whether the program was asked to end (a logout, a closed terminal). From then on, work that
// would keep it busy for long (loading a long list of files) stops at its next step and no box
// waits for an answer, so that the program reaches its settings and exits while the session
// still lets it. Set on the GUI thread; read from any thread.

// Marks the program as asked to end; there is no way back.
void RequestTermination();
bool TerminationRequested();
