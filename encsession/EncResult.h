#pragma once

// The result codes of the encoding SDK, named once for both sides: the SDK stand-in gives
// them and the RealMedia plug-in tests for them. A failure that the system reported with an
// error number (a full disk, a folder without write permission) travels as a result that
// carries that number, so the plug-in can say what went wrong.

#include <cerrno>
#include <cstdint>

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);

// Codec and format failures the plug-in turns into its own engine codes.
inline constexpr HRESULT ENC_E_CODEC_NOT_FOUND = static_cast<HRESULT>(0x80040252u);
inline constexpr HRESULT ENC_E_FORMAT_NOT_SUPPORTED = static_cast<HRESULT>(0x80040258u);
inline constexpr HRESULT ENC_E_CODEC_INIT_FAILED = static_cast<HRESULT>(0x80040253u);
inline constexpr HRESULT ENC_E_INVALID_SETTINGS = static_cast<HRESULT>(0x80041903u);

// System failures in their Windows form (HRESULT_FROM_WIN32 of the system error code).
inline constexpr HRESULT ENC_E_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003u);
inline constexpr HRESULT ENC_E_WRITE_PROTECT = static_cast<HRESULT>(0x80070013u);
inline constexpr HRESULT ENC_E_WRITE_FAULT = static_cast<HRESULT>(0x8007001Du);
inline constexpr HRESULT ENC_E_DISK_FULL = static_cast<HRESULT>(0x80070070u);
inline constexpr HRESULT ENC_E_FILE_TOO_LARGE = static_cast<HRESULT>(0x800700DFu);
inline constexpr HRESULT ENC_E_DISK_QUOTA_EXCEEDED = static_cast<HRESULT>(0x8007050Fu);
// A text with a character that has no narrow form.
inline constexpr HRESULT ENC_E_NO_UNICODE_TRANSLATION = static_cast<HRESULT>(0x80070459u);

// A picture whose packet does not fit the muxer's limit even at the coarsest quality and
// fewest details (HRESULT_FROM_WIN32 of ERROR_BUFFER_OVERFLOW, whose number the plug-in
// reports as EMSGSIZE: see kSystemResults).
inline constexpr HRESULT ENC_E_FRAME_TOO_LARGE = static_cast<HRESULT>(0x8007006Fu);

inline constexpr bool EncSucceeded(HRESULT hr)
{
    return hr >= 0;
}
inline constexpr bool EncFailed(HRESULT hr)
{
    return hr < 0;
}

namespace encresult_detail
{
struct SystemResult
{
    int error;
    HRESULT result;
};
inline constexpr SystemResult kSystemResults[] = {
    {EPERM, E_ACCESSDENIED},      {ENOENT, ENC_E_PATH_NOT_FOUND},      {EIO, ENC_E_WRITE_FAULT},
    {EACCES, E_ACCESSDENIED},     {EFBIG, ENC_E_FILE_TOO_LARGE},       {ENOSPC, ENC_E_DISK_FULL},
    {EROFS, ENC_E_WRITE_PROTECT}, {EDQUOT, ENC_E_DISK_QUOTA_EXCEEDED},
    {EMSGSIZE, ENC_E_FRAME_TOO_LARGE},
};
// Any other error number: a code of our own (customer bit set) with the number in its low
// 16 bits.
inline constexpr uint32_t kSystemErrorBase = 0xA0E50000u;
} // namespace encresult_detail

// The result that carries a system error number; E_FAIL for 0 or a negative number.
inline constexpr HRESULT EncResultFromErrno(int error)
{
    if (error <= 0 || error > 0xFFFF)
        return E_FAIL;
    for (const auto& known : encresult_detail::kSystemResults)
        if (known.error == error)
            return known.result;
    return static_cast<HRESULT>(encresult_detail::kSystemErrorBase | uint32_t(error));
}

// The system error number a result carries, 0 when it carries none. EPERM and EACCES share
// one result, which gives EACCES.
inline constexpr int ErrnoFromEncResult(HRESULT hr)
{
    if (hr == E_ACCESSDENIED)
        return EACCES;
    for (const auto& known : encresult_detail::kSystemResults)
        if (known.result == hr)
            return known.error;
    const uint32_t code = static_cast<uint32_t>(hr);
    if ((code & 0xFFFF0000u) == encresult_detail::kSystemErrorBase && (code & 0xFFFFu) != 0)
        return int(code & 0xFFFFu);
    return 0;
}
