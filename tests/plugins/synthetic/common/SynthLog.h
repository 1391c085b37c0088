#pragma once
// The call log of the synthetic filters. When QV_SYNTH_LOG names a file, every contract call
// appends one line "<thread id> <filter> <Operation> <args>"; each line goes out in a single
// write on a descriptor opened with O_APPEND, so lines of several libraries never mix.

#include <sstream>
#include <string>

namespace synth
{

// Reads QV_SYNTH_LOG again; called by Init, so a test sets the variable before loading.
void ConfigureLog();
bool LogEnabled();
void WriteLogLine(const char* filter, const std::string& text);

template <typename... Args> void Log(const char* filter, const char* operation, const Args&... args)
{
    if (!LogEnabled())
        return;
    std::ostringstream text;
    text << operation;
    ((text << ' ' << args), ...);
    WriteLogLine(filter, text.str());
}

} // namespace synth
