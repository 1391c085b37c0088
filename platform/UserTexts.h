#pragma once
// Texts the user reads that more than one window or layer shows, written once. Plain UTF-8, so
// the engine, the windows and the command line share them.

#include <string>

// The refusal of a start without an output folder.
inline constexpr const char* kNoOutputFolderText = "Please enter an output folder.";

// The box for a chosen profile whose file could not be read.
std::string UnreadableProfileText(const std::string& name);
