/*
 * Turns "key=value" settings into CParameterManager fields. SplitSetting cuts the text at its
 * first '=', and ApplyParameterSetting first looks the key up in three static tables of
 * pointers-to-member for text, boolean and 32-bit integer fields. It then handles a few keys that
 * need a conversion, and stores any other key as a custom value. A value that fails to parse
 * leaves the field unchanged and returns false with an error naming the key.
 */
#include "tests/tools/ParameterSettings.h"

#include "engine/AppUtils.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <map>

namespace
{
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Only spaces and tabs are trimmed; an all-blank text becomes empty.
std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

bool ReadBool(const std::wstring& text, int32_t& out)
{
    // Words are matched after trimming and lowering, so " TRUE " gives 1; on failure out is left
    // unchanged.
    const std::wstring value = Lower(Trimmed(text));
    if (value == L"1" || value == L"true" || value == L"yes" || value == L"on")
        out = 1;
    else if (value == L"0" || value == L"false" || value == L"no" || value == L"off")
        out = 0;
    else
        return false;
    return true;
}

// The whole text must be a decimal number that fits the range.
bool ReadInteger(const std::wstring& text, int64_t low, int64_t high, int64_t& out)
{
    const std::wstring value = Trimmed(text);
    // The explicit empty check is needed because wcstoll on "" returns 0 with end at the
    // terminator, which the test below would accept.
    if (value.empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long number = std::wcstoll(value.c_str(), &end, 10);
    // wcstoll accepts a sign; errno catches out-of-range numbers, and the *end check rejects
    // trailing text ("320px" stops at 'p').
    if (errno != 0 || !end || *end != L'\0' || number < low || number > high)
        return false;
    out = number;
    return true;
}

bool ReadInt32(const std::wstring& text, int32_t& out)
{
    int64_t number = 0;
    // "99999999999" parses as a long long but is above INT32_MAX, so it is refused here.
    if (!ReadInteger(text, INT32_MIN, INT32_MAX, number))
        return false;
    out = static_cast<int32_t>(number);
    return true;
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    c = static_cast<wchar_t>(std::towlower(c));
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// "(r,g,b)" as a profile's colour row shows it, or "#RRGGBB" / "0xRRGGBB".
bool ReadColour(const std::wstring& text, uint32_t& out)
{
    const std::wstring value = Trimmed(text);
    if (value.size() >= 2 && value.front() == L'(' && value.back() == L')')
    {
        std::wstring rest = value.substr(1, value.size() - 2);
        uint32_t colour = 0;
        for (int part = 0; part < 3; ++part)
        {
            const size_t comma = rest.find(L',');
            // The first two parts must end at a comma and the third must not: "(1,2)" fails at
            // part 1, and "(1,2,3,4)" fails at part 2.
            if ((part < 2) != (comma != std::wstring::npos))
                return false;
            int64_t channel = 0;
            if (!ReadInteger(rest.substr(0, comma), 0, 255, channel))
                return false;
            // Each channel is trimmed by ReadInteger and shifted in: "(255, 0, 16)" gives 0xFF,
            // then 0xFF00, then 0xFF0010.
            colour = colour << 8 | static_cast<uint32_t>(channel);
            rest = comma == std::wstring::npos ? std::wstring() : rest.substr(comma + 1);
        }
        out = colour;
        return true;
    }
    size_t start = 0;
    if (value.size() > 0 && value[0] == L'#')
        start = 1;
    else if (value.size() > 1 && value[0] == L'0' && (value[1] == L'x' || value[1] == L'X'))
        start = 2;
    else
        return false;
    // Exactly six digits are needed, so "#12345" is refused; the top byte always stays zero.
    if (value.size() - start != 6)
        return false;
    uint32_t colour = 0;
    for (size_t i = start; i < value.size(); ++i)
    {
        const int digit = HexDigit(value[i]);
        if (digit < 0)
            return false;
        // "#00aBcD" accumulates digits case-insensitively to 0x0000ABCD.
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    out = colour;
    return true;
}

using TextMember = std::wstring CParameterManager::*;
using Int32Member = int32_t CParameterManager::*;

const std::map<std::wstring, TextMember>& TextMembers()
{
    // A function-local static builds each table once, on first use.
    static const std::map<std::wstring, TextMember> members = {
        {L"G_Filename", &CParameterManager::m_G_Filename},
        {L"G_Ext", &CParameterManager::m_G_Ext},
        {L"G_OutFolder", &CParameterManager::m_G_OutFolder},
        {L"G_PostCommand", &CParameterManager::m_G_PostCommand},
        {L"G_FileBitrate", &CParameterManager::m_G_FileBitrate},
        {L"G_FileMaxBitrate", &CParameterManager::m_G_FileMaxBitrate},
        {L"G_FileTitle", &CParameterManager::m_G_FileTitle},
        {L"G_FileAuthor", &CParameterManager::m_G_FileAuthor},
        {L"G_FileCopyright", &CParameterManager::m_G_FileCopyright},
        {L"G_FileKeywords", &CParameterManager::m_G_FileKeywords},
        {L"G_FileComment", &CParameterManager::m_G_FileComment},
        {L"G_FileAlbum", &CParameterManager::m_G_FileAlbum},
        {L"G_FileYear", &CParameterManager::m_G_FileYear},
        {L"G_FileLyrics", &CParameterManager::m_G_FileLyrics},
        {L"G_FileGenre", &CParameterManager::m_G_FileGenre},
        {L"G_FileTrackNumber", &CParameterManager::m_G_FileTrackNumber},
        {L"V_Codec", &CParameterManager::m_V_Codec},
        {L"V_FrameRate", &CParameterManager::m_V_FrameRate},
        {L"V_Bitrate", &CParameterManager::m_V_Bitrate},
        {L"A_Codec", &CParameterManager::m_A_Codec},
        {L"A_Bitrate", &CParameterManager::m_A_Bitrate},
    };
    return members;
}

const std::map<std::wstring, Int32Member>& BoolMembers()
{
    static const std::map<std::wstring, Int32Member> members = {
        {L"G_Overwrite", &CParameterManager::m_G_Overwrite},
        {L"G_Merge", &CParameterManager::m_G_Merge},
        {L"G_FileCreateThumb", &CParameterManager::m_G_FileCreateThumb},
        {L"V_Enable", &CParameterManager::m_V_Enable},
        {L"V_FrameSize_KeepAspect", &CParameterManager::m_V_FrameSize_KeepAspect},
        {L"A_Enable", &CParameterManager::m_A_Enable},
    };
    return members;
}

const std::map<std::wstring, Int32Member>& IntegerMembers()
{
    static const std::map<std::wstring, Int32Member> members = {
        {L"G_FileRecThreads", &CParameterManager::m_G_FileRecThreads},
        {L"V_FrameSize_Width", &CParameterManager::m_V_FrameSize_Width},
        {L"V_FrameSize_Height", &CParameterManager::m_V_FrameSize_Height},
        {L"A_Channels", &CParameterManager::m_A_Channels},
        {L"A_SampleRate", &CParameterManager::m_A_SampleRate},
    };
    return members;
}
} // namespace

void ApplyConvertDefaults(CParameterManager& params)
{
    params.m_converting = 1;
    params.m_G_Ext = L".rm";
    params.m_V_Enable = 1;
    params.m_A_Enable = 1;
}

bool ApplyParameterSetting(CParameterManager& params, const std::wstring& key,
                           const std::wstring& value, std::wstring& error)
{
    if (const auto text = TextMembers().find(key); text != TextMembers().end())
    {
        // Text values are stored untrimmed and may contain '=', as in "A title = yes".
        params.*(text->second) = value;
        return true;
    }
    if (const auto flag = BoolMembers().find(key); flag != BoolMembers().end())
    {
        if (ReadBool(value, params.*(flag->second)))
            return true;
        error = key + L" takes 1/0 or true/false, not '" + value + L"'";
        return false;
    }
    if (const auto number = IntegerMembers().find(key); number != IntegerMembers().end())
    {
        if (ReadInt32(value, params.*(number->second)))
            return true;
        error = key + L" takes a whole number, not '" + value + L"'";
        return false;
    }
    if (key == L"G_RecDur")
    {
        // -1 is the set's own "whole input"; anything else is a time as a profile types it.
        params.m_G_RecDur = Trimmed(value) == L"-1" ? -1 : ParseTime(wxString(value));
        return true;
    }
    if (key == L"A_Volume")
    {
        int32_t level = 0;
        // The bound INT32_MAX / 256 keeps level * 256 within int32, so "2147483647" is refused.
        if (!ReadInt32(value, level) || level < -INT32_MAX / 256 || level > INT32_MAX / 256)
        {
            error = L"A_Volume takes a level (10 leaves the volume as it is), not '" + value + L"'";
            return false;
        }
        // Integer division: level 5 gives 5 * 256 / 10 = 128, and level 10 gives 256.
        params.m_A_Volume = level * 256 / 10;
        return true;
    }
    if (key == L"A_TSOffset")
    {
        int64_t milliseconds = 0;
        // The range is divided by 1000 so the multiplication below cannot overflow; "-40" becomes
        // -40,000.
        if (!ReadInteger(value, INT64_MIN / 1000, INT64_MAX / 1000, milliseconds))
        {
            error = L"A_TSOffset takes milliseconds, not '" + value + L"'";
            return false;
        }
        params.m_A_TSOffset = milliseconds * 1000;
        return true;
    }
    if (key == L"V_PadColor")
    {
        if (ReadColour(value, params.m_V_PadColor))
            return true;
        error = L"V_PadColor takes (r,g,b) or #RRGGBB, not '" + value + L"'";
        return false;
    }
    // The first letter of the key picks the video or the audio field; PackFourCC has no failure
    // path here.
    if (key == L"V_CodecFourCC" || key == L"A_CodecFourCC")
    {
        (key[0] == L'V' ? params.m_V_CodecFourCC : params.m_A_CodecFourCC) =
            CParameterManager::PackFourCC(value);
        return true;
    }
    // Any unknown key is accepted, so a misspelt field name becomes a custom value instead of an
    // error.
    params.SetCustomValue(key, value);
    return true;
}

bool SplitSetting(const std::wstring& setting, std::wstring& key, std::wstring& value)
{
    const size_t equals = setting.find(L'=');
    // The text is split at its first '=' only; a missing '=' or an empty key is refused, while an
    // empty value is allowed.
    if (equals == std::wstring::npos || equals == 0)
        return false;
    key = setting.substr(0, equals);
    value = setting.substr(equals + 1);
    return true;
}
