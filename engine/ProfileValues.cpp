/*
 * Stores one named setting into a CParameterManager from a ProfileValue, which carries the row's
 * text, its value text and the number, truth value and colour already read from it.
 * StoreProfileValue looks the key up in tables of member pointers by kind, then tries the keys
 * that need their own conversion, and passes any other key on as a custom value. A strict value,
 * as FromText makes, is refused with a message in *error when its text does not fit the key; a
 * value without strict falls back to lenient readings.
 */
#include "engine/ProfileValues.h"

#include "engine/AppUtils.h"

#include <cerrno>
#include <climits>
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

std::wstring Trimmed(const std::wstring& text)
{
    // Only spaces and tabs are trimmed; an all-blank text gives an empty string.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

std::optional<bool> ReadBool(const std::wstring& text)
{
    // Case-insensitive after trimming, so " Yes " is true; any other word gives no value.
    const std::wstring value = Lower(Trimmed(text));
    if (value == L"1" || value == L"true" || value == L"yes" || value == L"on")
        return true;
    if (value == L"0" || value == L"false" || value == L"no" || value == L"off")
        return false;
    return std::nullopt;
}

// The whole text as a decimal number within the range.
std::optional<int64_t> ReadWholeNumber(const std::wstring& text, int64_t low, int64_t high)
{
    const std::wstring value = Trimmed(text);
    if (value.empty())
        return std::nullopt;
    wchar_t* end = nullptr;
    errno = 0;
    // The end-pointer check refuses trailing characters, so "12px" fails while " 12 " passes after
    // trimming; errno catches numbers beyond long long, and the range check refuses the rest:
    // ("300", 0, 255) gives no value.
    const long long number = std::wcstoll(value.c_str(), &end, 10);
    if (errno != 0 || !end || *end != L'\0' || number < low || number > high)
        return std::nullopt;
    return number;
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

// "(r,g,b)" as a colour row shows it, or "#RRGGBB" / "0xRRGGBB".
std::optional<uint32_t> ReadColour(const std::wstring& text)
{
    const std::wstring value = Trimmed(text);
    if (value.size() >= 2 && value.front() == L'(' && value.back() == L')')
    {
        std::wstring rest = value.substr(1, value.size() - 2);
        uint32_t colour = 0;
        for (int part = 0; part < 3; ++part)
        {
            const size_t comma = rest.find(L',');
            // The first two parts must end at a comma and the third must not, so exactly three
            // channels are accepted and "(1,2,3,4)" fails.
            if ((part < 2) != (comma != std::wstring::npos))
                return std::nullopt;
            const auto channel = ReadWholeNumber(rest.substr(0, comma), 0, 255);
            if (!channel)
                return std::nullopt;
            // The first channel ends in the highest byte: "(255, 128,0)" gives 0xFF8000.
            colour = colour << 8 | static_cast<uint32_t>(*channel);
            rest = comma == std::wstring::npos ? std::wstring() : rest.substr(comma + 1);
        }
        return colour;
    }
    size_t start = 0;
    if (!value.empty() && value[0] == L'#')
        start = 1;
    else if (value.size() > 1 && value[0] == L'0' && (value[1] == L'x' || value[1] == L'X'))
        start = 2;
    else
        return std::nullopt;
    // Exactly six hex digits must follow the prefix, so "#fff" and "0x1234567" fail.
    if (value.size() - start != 6)
        return std::nullopt;
    uint32_t colour = 0;
    for (size_t i = start; i < value.size(); ++i)
    {
        const int digit = HexDigit(value[i]);
        if (digit < 0)
            return std::nullopt;
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    return colour;
}

int32_t Clamp32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

using TextMember = std::wstring CParameterManager::*;
using Int32Member = int32_t CParameterManager::*;

// Member pointers let one look-up assign any listed field; these keys copy the row's full text
// unchanged.
const std::map<std::wstring, TextMember>& TextMembers()
{
    static const std::map<std::wstring, TextMember> members = {
        {L"G_Filename", &CParameterManager::m_G_Filename},
        {L"G_Ext", &CParameterManager::m_G_Ext},
        {L"G_OutFolder", &CParameterManager::m_G_OutFolder},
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
        {L"G_FileBitrate", &CParameterManager::m_G_FileBitrate},
        {L"G_FileMaxBitrate", &CParameterManager::m_G_FileMaxBitrate},
        {L"V_Codec", &CParameterManager::m_V_Codec},
        {L"V_FrameRate", &CParameterManager::m_V_FrameRate},
        {L"V_Bitrate", &CParameterManager::m_V_Bitrate},
        {L"A_Codec", &CParameterManager::m_A_Codec},
        {L"A_Bitrate", &CParameterManager::m_A_Bitrate},
        {L"G_PostCommand", &CParameterManager::m_G_PostCommand},
    };
    return members;
}

const std::map<std::wstring, Int32Member>& BoolMembers()
{
    // Flag keys, stored as 1 or 0 in int32 members.
    static const std::map<std::wstring, Int32Member> members = {
        {L"G_Overwrite", &CParameterManager::m_G_Overwrite},
        {L"G_Merge", &CParameterManager::m_G_Merge},
        {L"V_Enable", &CParameterManager::m_V_Enable},
        {L"V_FrameSize_KeepAspect", &CParameterManager::m_V_FrameSize_KeepAspect},
        {L"A_Enable", &CParameterManager::m_A_Enable},
        {L"G_FileCreateThumb", &CParameterManager::m_G_FileCreateThumb},
    };
    return members;
}

// Keys whose number is the row's integer value.
const std::map<std::wstring, Int32Member>& NumberMembers()
{
    static const std::map<std::wstring, Int32Member> members = {
        {L"V_FrameSize_Width", &CParameterManager::m_V_FrameSize_Width},
        {L"V_FrameSize_Height", &CParameterManager::m_V_FrameSize_Height},
    };
    return members;
}

// Keys whose number is read from a text: the full text, or the value text.
struct TextNumberMember
{
    Int32Member member;
    bool fromValueText;
};

const std::map<std::wstring, TextNumberMember>& TextNumberMembers()
{
    // Only A_Channels reads the value text; the other two read the full text.
    static const std::map<std::wstring, TextNumberMember> members = {
        {L"G_FileRecThreads", {&CParameterManager::m_G_FileRecThreads, false}},
        {L"A_SampleRate", {&CParameterManager::m_A_SampleRate, false}},
        {L"A_Channels", {&CParameterManager::m_A_Channels, true}},
    };
    return members;
}

bool Refuse(std::wstring* error, const std::wstring& text)
{
    // error may be null; false is returned so a caller can return the call directly.
    if (error)
        *error = text;
    return false;
}

// The row's boolean reading: its truth value, else an integer's, else 0.
std::optional<int32_t> BooleanOf(const ProfileValue& value)
{
    if (value.boolean)
        return *value.boolean ? 1 : 0;
    // A strict value must carry a truth word: strict "5" is refused even though FromText read the
    // number 5, while a lenient 5 reads as 1 and a lenient unreadable text as 0.
    if (value.strict)
        return std::nullopt;
    if (value.number)
        return *value.number != 0 ? 1 : 0;
    return 0;
}

// A number read from a text: StrToLong's leading number for profiles, the whole text within
// the range when strict.
std::optional<int64_t> NumberFromText(const ProfileValue& value, const std::wstring& text,
                                      int64_t low, int64_t high)
{
    // low and high bound only the strict reading; the lenient one takes StrToLong's result as it
    // is.
    if (value.strict)
        return ReadWholeNumber(text, low, high);
    return StrToLong(wxString(text));
}
} // namespace

ProfileValue ProfileValue::FromText(const std::wstring& text)
{
    // Every reading is taken from the same text, so valueText equals text and a text can hold a
    // number and a truth value at once, as "1" does.
    ProfileValue value;
    value.text = text;
    value.valueText = text;
    value.number = ReadWholeNumber(text, INT64_MIN, INT64_MAX);
    value.boolean = ReadBool(text);
    value.colour = ReadColour(text);
    value.strict = true;
    return value;
}

bool IsTextReadProfileKey(const std::wstring& key)
{
    // True for keys whose value StoreProfileValue takes from the full text: the text keys, the
    // numbers read from text except A_Channels, G_RecDur and the two FourCC keys.
    if (TextMembers().count(key))
        return true;
    if (const auto number = TextNumberMembers().find(key); number != TextNumberMembers().end())
        return !number->second.fromValueText;
    return key == L"G_RecDur" || key == L"V_CodecFourCC" || key == L"A_CodecFourCC";
}

bool StoreProfileValue(CParameterManager& params, const std::wstring& key,
                       const ProfileValue& value, std::wstring* error)
{
    // The tables are tried first, then the keys with their own conversions; a key found nowhere
    // becomes a custom value.
    if (const auto text = TextMembers().find(key); text != TextMembers().end())
    {
        params.*(text->second) = value.text;
        return true;
    }
    if (const auto flag = BoolMembers().find(key); flag != BoolMembers().end())
    {
        const auto boolean = BooleanOf(value);
        if (!boolean)
            return Refuse(error, key + L" takes 1/0 or true/false, not '" + value.text + L"'");
        params.*(flag->second) = *boolean;
        return true;
    }
    if (const auto number = NumberMembers().find(key); number != NumberMembers().end())
    {
        // Strict input needs a whole number within int32; lenient input is clamped, so 5000000000
        // becomes INT32_MAX, and a missing number stores 0.
        if (value.strict &&
            (!value.number || *value.number < INT32_MIN || *value.number > INT32_MAX))
            return Refuse(error, key + L" takes a whole number, not '" + value.text + L"'");
        params.*(number->second) = value.number ? Clamp32(*value.number) : 0;
        return true;
    }
    if (const auto number = TextNumberMembers().find(key); number != TextNumberMembers().end())
    {
        const std::wstring& text = number->second.fromValueText ? value.valueText : value.text;
        const auto read = NumberFromText(value, text, INT32_MIN, INT32_MAX);
        if (!read)
            return Refuse(error, key + L" takes a whole number, not '" + text + L"'");
        params.*(number->second.member) = Clamp32(*read);
        return true;
    }
    if (key == L"G_RecDur")
    {
        // "-1" is the set's own "whole input" when typed; a profile's text is a time.
        if (value.strict && Trimmed(value.text) == L"-1")
            params.m_G_RecDur = -1;
        else
            params.m_G_RecDur = ParseTime(wxString(value.text));
        return true;
    }
    if (key == L"A_Volume")
    {
        // The level is scaled by 256/10 with truncation: 10 gives 256, 5 gives 128 and 3 gives 76;
        // the strict range keeps the scaled value within int32.
        const auto level =
            NumberFromText(value, value.valueText, -INT32_MAX / 256, INT32_MAX / 256);
        if (!level)
        {
            return Refuse(error, L"A_Volume takes a level (10 leaves the volume as it is), not '" +
                                     value.valueText + L"'");
        }
        // In 64 bits, so a level beyond the scale saturates instead of wrapping.
        params.m_A_Volume = Clamp32(*level * 256 / 10);
        return true;
    }
    if (key == L"A_TSOffset")
    {
        // The strict range bounds the milliseconds so the multiplication by 1000 stays within 64
        // bits; 250 is stored as 250000.
        const auto milliseconds =
            NumberFromText(value, value.valueText, INT64_MIN / 1000, INT64_MAX / 1000);
        if (!milliseconds)
            return Refuse(error, L"A_TSOffset takes milliseconds, not '" + value.valueText + L"'");
        params.m_A_TSOffset = *milliseconds * 1000;
        return true;
    }
    if (key == L"V_PadColor")
    {
        // A lenient value without a readable colour leaves the member as it was and still
        // succeeds.
        if (value.colour)
            params.m_V_PadColor = *value.colour;
        else if (value.strict)
            return Refuse(error, L"V_PadColor takes (r,g,b) or #RRGGBB, not '" + value.text + L"'");
        return true;
    }
    // Both FourCC keys take the full text; the key's first letter chooses the video or audio
    // member.
    if (key == L"V_CodecFourCC" || key == L"A_CodecFourCC")
    {
        (key[0] == L'V' ? params.m_V_CodecFourCC : params.m_A_CodecFourCC) =
            CParameterManager::PackFourCC(value.text);
        return true;
    }
    // Custom values: a choice stores its value text, a checkbox stores "1" or "0" (a strict text
    // that is no truth word gives "0"), and anything else its full text; "yes" on a checkbox is
    // stored as "1".
    if (value.element == L"choice")
        params.SetCustomValue(key, value.valueText);
    else if (value.element == L"checkbox")
        params.SetCustomValue(key, std::to_wstring(BooleanOf(value).value_or(0)));
    else
        params.SetCustomValue(key, value.text);
    return true;
}
