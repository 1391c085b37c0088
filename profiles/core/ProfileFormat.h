#pragma once
// The .profile format's rules: item lists, the chosen item of a choice, colours, levels and
// element texts, and a row's value for the parameter set made in one way for the engine's one
// key table, so the grid and the reader without a grid give the same set for the same file.
// Over wxBase, wxXML and the engine.

#include "engine/AppUtils.h"
#include "engine/ParameterManager.h"
#include "engine/ProfileValues.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <string>
#include <vector>
#include <wx/string.h>
#include <wx/xml/xml.h>

// One item of a choice, combobox or flags list: its caption and its number.
struct ProfileItem
{
    wxString caption;
    long number = 0;
};

// The content of an element's first text or CDATA child; empty when it has none.
inline wxString ProfileNodeText(const wxXmlNode* element)
{
    if (!element)
        return wxString();
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
            return child->GetContent();
    }
    return wxString();
}

inline bool IsProfileElement(const wxXmlNode* node, const char* name)
{
    return node && node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == name;
}

// The text of the last child element of that name ("id", "label", ...): a child may be given
// more than once and the last one counts. Empty when there is none.
inline wxString ProfileChildText(const wxXmlNode& element, const char* name)
{
    const wxXmlNode* last = nullptr;
    for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
    {
        if (IsProfileElement(child, name))
            last = child;
    }
    return ProfileNodeText(last);
}

// The level in the attribute "type": its leading decimal number, 0 without one.
inline int32_t ProfileLevel(const wxXmlNode& element)
{
    return StrToLong(element.GetAttribute("type", wxString()));
}

// An unsigned hexadecimal number with an optional "0x", up to the first other character;
// clamped to 32 bits. Flag items keep their bit pattern in a long.
inline long ReadHexNumber(const wxString& text)
{
    size_t at = 0;
    while (at < text.length() && std::iswspace(static_cast<wint_t>(text[at].GetValue())))
        ++at;
    if (at + 1 < text.length() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
        at += 2;
    uint64_t value = 0;
    for (; at < text.length(); ++at)
    {
        const wxUniChar c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = static_cast<int>(c.GetValue() - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<int>(c.GetValue() - 'a') + 10;
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<int>(c.GetValue() - 'A') + 10;
        if (digit < 0)
            break;
        value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit), UINT32_MAX);
    }
    return static_cast<long>(value);
}

// An item list such as "Low=1|High=2|Best": cut at every "|", where an empty item counts only
// when a non-empty one follows it; each item cut at its first "=" into caption and number
// (decimal, or hexadecimal for flags); an item without "=" has the number 0.
inline std::vector<ProfileItem> ParseProfileItems(const wxString& text, bool hexadecimal)
{
    std::vector<wxString> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == wxString::npos ? wxString::npos : bar - start));
        if (bar == wxString::npos)
            break;
        start = bar + 1;
    }
    // Trailing empty items do not count; a text made only of "|" still gives one empty item.
    const bool onlyBars = !text.empty() && text.find_first_not_of('|') == wxString::npos;
    while (!parts.empty() && parts.back().empty())
        parts.pop_back();
    if (onlyBars)
        parts.assign(1, wxString());

    std::vector<ProfileItem> items;
    items.reserve(parts.size());
    for (const wxString& part : parts)
    {
        ProfileItem item;
        const size_t equals = part.find('=');
        if (equals == wxString::npos)
        {
            item.caption = part;
        }
        else
        {
            item.caption = part.substr(0, equals);
            const wxString number = part.substr(equals + 1);
            item.number = hexadecimal ? ReadHexNumber(number) : StrToLong(number);
        }
        items.push_back(item);
    }
    return items;
}

// The item a choice shows for a number: the first item with that number, or the first item
// when none has it; null for an empty list.
inline const ProfileItem* ChosenProfileItem(const std::vector<ProfileItem>& items, long number)
{
    if (items.empty())
        return nullptr;
    const auto found =
        std::find_if(items.begin(), items.end(),
                     [number](const ProfileItem& item) { return item.number == number; });
    return found != items.end() ? &*found : &items.front();
}

// The union of the numbers of the flag items that a text such as "Fast, Safe" names; blanks
// around the captions are ignored, unknown captions too.
inline long ProfileFlagsValue(const std::vector<ProfileItem>& items, const wxString& names)
{
    long value = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = names.find(',', start);
        wxString name =
            names.substr(start, comma == wxString::npos ? wxString::npos : comma - start);
        name.Trim(true).Trim(false);
        for (const ProfileItem& item : items)
        {
            if (item.caption == name)
                value |= item.number;
        }
        if (comma == wxString::npos)
            break;
        start = comma + 1;
    }
    return value;
}

// The named colours a colour row offers, with their components as 0x00RRGGBB.
struct ProfileColourName
{
    const char* name;
    uint32_t rgb;
};

inline constexpr ProfileColourName kProfileColourNames[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Navy", 0x000080},    {"Purple", 0x800080},
    {"Teal", 0x008080},   {"Gray", 0x808080},   {"Green", 0x008000},   {"Olive", 0x808000},
    {"Brown", 0xA52A2A},  {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Red", 0xFF0000},
    {"Orange", 0xFFA500}, {"Silver", 0xC0C0C0}, {"Lime", 0x00FF00},    {"Aqua", 0x00FFFF},
    {"Yellow", 0xFFFF00}, {"White", 0xFFFFFF},
};

// A colour text as 0x00RRGGBB: "(r,g,b)" read as the pattern "(%i,%i,%i)" would read it, every
// component read kept (clamped to 0..255) and those it cannot read left 0; or the name of one
// of the colours above, in any case. Anything else is black.
inline uint32_t ParseProfileColour(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* at = utf8.data();
    if (*at == '(')
    {
        ++at;
        uint32_t rgb = 0;
        for (int component = 0; component < 3; ++component)
        {
            if (component > 0)
            {
                if (*at != ',')
                    break;
                ++at;
            }
            char* end = nullptr;
            const long long value = std::strtoll(at, &end, 0);
            if (end == at)
                break;
            at = end;
            const uint32_t clamped = static_cast<uint32_t>(std::clamp<long long>(value, 0, 255));
            rgb |= clamped << (8 * (2 - component));
        }
        return rgb;
    }
    for (const ProfileColourName& colour : kProfileColourNames)
    {
        if (text.CmpNoCase(colour.name) == 0)
            return colour.rgb;
    }
    return 0;
}

inline wxString FormatProfileColour(uint32_t rgb)
{
    return wxString::Format("(%i,%i,%i)", static_cast<int>((rgb >> 16) & 0xFF),
                            static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

// A row's value as the parameter set takes it (engine/ProfileValues.h), made the same way by
// both readers from what the row holds: a text, a number shown as a text (a choice's caption,
// an integer's digits), a truth value or a colour.
inline ProfileValue ProfileTextValue(const wxString& element, const wxString& text)
{
    ProfileValue value;
    value.element = element.ToStdWstring();
    value.text = text.ToStdWstring();
    value.valueText = value.text;
    return value;
}

inline ProfileValue ProfileNumberValue(const wxString& element, long number, const wxString& shown)
{
    ProfileValue value;
    value.element = element.ToStdWstring();
    value.text = shown.ToStdWstring();
    value.valueText = std::to_wstring(number);
    value.number = number;
    return value;
}

inline ProfileValue ProfileTruthValue(const wxString& element, bool truth)
{
    ProfileValue value;
    value.element = element.ToStdWstring();
    value.text = truth ? L"true" : L"false";
    value.valueText = value.text;
    value.boolean = truth;
    return value;
}

inline ProfileValue ProfileColourValue(const wxString& element, uint32_t rgb)
{
    ProfileValue value;
    value.element = element.ToStdWstring();
    value.text = FormatProfileColour(rgb).ToStdWstring();
    value.valueText = value.text;
    value.colour = rgb & 0xFFFFFFu;
    return value;
}

// Keys whose member the set takes from the text a row shows (the set's own table decides).
inline bool IsTextReadProfileKey(const wxString& key)
{
    return IsTextReadProfileKey(key.ToStdWstring());
}
