#pragma once
// File names cross the filter contract as wide text, but a Linux file name is bytes and need
// not be UTF-8. Every byte of a name that is not part of a valid UTF-8 sequence travels as the
// private-use code point MM_NAME_BYTE_BASE + byte, as wxWidgets' file-name conversion maps it,
// so host and plug-ins turn a shown name back into the very bytes it was read from. Names are
// converted with platform/text/Utf8.h under its file-name rule, kFileNameUtf8, except by the
// RealMedia plug-in, whose SDK opens standard UTF-8 only: it uses kSdkFileNameUtf8.

#include "platform/text/Utf8.h"

constexpr uint32_t MM_NAME_BYTE_BASE = kUtf8ByteEscapeBase;
