#pragma once
// The hidden name an output is written under until it is finished: "." + the output's name
// (shortened when it must be) + "." + six letters or digits + ".qvpart". The host names its
// working folders so and the SDK stand-in its working files, and each recognises them by it.

#include <string>

// A working name for the output's name, with a new random part each call; it fits a file
// system's name length whatever the output's name.
std::string MakeWorkingName(const std::string& name);

// Whether a folder entry's name has that form.
bool IsWorkingName(const std::string& name);
