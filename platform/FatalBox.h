#pragma once
// The thread library's way out when it detects misuse: the message goes to the standard error
// stream and to a box where the program can show one, then the process ends at once.

// Shows a fatal message; the GUI programs install one that raises a box on the GUI thread.
// It may be called on any thread while another thread's fatal call waits, so it must not wait
// for another thread without a time limit.
using FatalBoxHandler = void (*)(const char* caption, const char* text);

// Installs the box handler (null: stderr only); returns the previous one.
FatalBoxHandler SetFatalBoxHandler(FatalBoxHandler handler);

// Writes the caption and the thrown text without its first two characters (the leading line
// feed and tab) to stderr, hands both to the box handler, flushes the standard streams and ends
// the process with exit code -1. Static destructors do not run, since other threads may still be
// using the objects they would destroy.
[[noreturn]] void FatalExit(const char* caption, const char* thrownText);
