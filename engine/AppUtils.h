#pragma once
// Small helpers both programs use: the program's own folder, media times shown and
// typed as hours:minutes:seconds, output folders, numbers read from text, crash-safe
// file replacement, and the texts that conversion threads report for a fatal fault.
// Media times are int64 microseconds; INT64_MIN marks an absent time.

#include <cstdint>
#include <string>
#include <wx/string.h>

// The folder of the running program, without a trailing separator; read once per process.
wxString GetAppDir();

// Makes wxWidgets' file-name conversion lossless for names that are not UTF-8, as the GTK
// programs already have it: each such byte becomes the code point the filter contract uses
// for it (engine/interfaces/MMFileNames.h) and turns back into the same byte. Programs without
// a GTK start (the command-line tool) call it once after wxWidgets starts.
void UseByteExactFileNames();

// The path as the system takes it (wxWidgets' file-name conversion); empty when it cannot be
// converted.
std::string NativePath(const wxString& path);

// A file name given as bytes (a command-line argument), as wxWidgets' file-name conversion
// reads it; a name that conversion cannot read is taken as UTF-8 with its odd bytes escaped.
wxString FileNameFromBytes(const std::string& bytes);

// "hh:mm:ss" (hours may take more digits, negative times give negative fields);
// "N/A" for the absent time.
wxString FormatTime(int64_t microseconds);

// Reads "h:m:s", "m:s" or "s"; a part that is not wholly a decimal number counts 0.
// A result beyond the int64 range is clamped, never reaching the absent-time value.
int64_t ParseTime(const wxString& text);

// Creates the folder with all missing parents; 0 when it exists afterwards, else -1 with the
// system's reason ("Permission denied", "Not a directory", ...) in reason when one is asked for.
int MakeDir(const wxString& path, wxString* reason = nullptr);

// The decimal number at the start of the text (white space and sign allowed, the rest
// ignored), clamped to the 32-bit range; 0 when the text does not begin with a number.
int32_t StrToLong(const wxString& text);

// What ReadRegularFile found.
enum class FileReadResult
{
    Read,
    Unreadable, // missing, not a regular file (a pipe, a device, a folder) or a read error
    TooLarge,   // more than the bound, also when it grew beyond it while it was read
};

// Reads a whole regular file of at most maxBytes into bytes. It is opened without blocking and
// anything but a regular file is refused, so a named pipe or a device in its place (a FIFO that
// never opens, /dev/zero that never ends) cannot hang the program.
FileReadResult ReadRegularFile(const wxString& path, std::size_t maxBytes, std::string& bytes);

// Writes bytes to a temporary file beside the path and renames it over the path, so a
// failed write leaves the previous file as it was. Keeps an existing file's permissions. A
// path that is a symbolic link is written at the link's target, and the link stays.
bool WriteFileAtomically(const wxString& path, const std::string& bytes);

// The text a conversion thread reports for a fatal fault with the given code.
const char* SEExceptionText(unsigned int code);

// Turns a fault into an ordinary exception: throws SEExceptionText(code) as const char*.
[[noreturn]] void SETranslator(unsigned int code, void* info);

// Hardware faults are not translated into exceptions on this platform; threads still call
// this where they start conversion work, so the installation points stay in one place.
void InstallSETranslator();
