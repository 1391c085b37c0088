#pragma once
// A conversion run's state at one moment, as the conversion queue keeps it and the windows and
// the start/stop thread read it. Each field is read on its own, so a snapshot taken while the
// run changes may mix the moment before a change with the one after.

struct ConvertRunState
{
    // A run is in progress.
    bool busy = false;
    // The first file was handed to the converter and its chain has not reported running.
    bool starting = false;
    // The run ends once the notice being handled has been handled.
    bool stopping = false;
    // The row whose file was handed to the converter last; -1 before the first.
    int jobRow = -1;
};
