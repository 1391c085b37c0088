#pragma once
// Narrow copies of wide texts for the encoding SDK, whose texts are 8-bit. The narrow
// encoding here is UTF-8, whatever the locale of the process.

#include "encsession/EncSdk.h"

#include <memory>

// Converts a wide text into a new narrow buffer. E_INVALIDARG for a null text or out pointer,
// E_OUTOFMEMORY when no buffer can be had, and HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)
// for a character that has no UTF-8 form (a surrogate half, or beyond U+10FFFF).
HRESULT ToAnsi(const wchar_t* text, std::unique_ptr<char[]>* ansi);

// The same for a file name: a byte of a name that is not UTF-8, which the host hands over as
// its escape code point (engine/interfaces/MMFileNames.h), becomes that byte again; a
// character with no UTF-8 form is refused as ToAnsi refuses it.
HRESULT ToAnsiFileName(const wchar_t* path, std::unique_ptr<char[]>* ansi);
