#pragma once
// Turning a profile's values into the parameter set's members: the one key table behind
// filling the set from the output-settings grid (LoadFromGrid, profiles/ParameterManagerGrid),
// from a profile file without a grid (profiles/core/ProfileParameters) and from "KEY=VALUE"
// texts (qconvert). The readers differ only in how they read a row or an element; each hands
// what it read over as a ProfileValue, and StoreProfileValue makes the conversions: booleans as 0
// or 1, G_RecDur from h:m:s to microseconds, A_Volume from the profile's scale (10 leaves the
// volume unchanged) to 256ths, A_TSOffset from milliseconds to microseconds, FourCC texts
// packed, V_PadColor as 0x00RRGGBB, and every other key into the custom values.
//
// The file reader's two preset keys ("nooverwrite", "bnomerge") clear the set's allowed
// flags; that reader handles them itself before it stores the rest here.

#include "engine/ParameterManager.h"

#include <cstdint>
#include <optional>
#include <string>

struct ProfileValue
{
    // The element that held the value ("choice", "checkbox", "int", ...); decides the form a
    // custom value takes. Empty when there was none.
    std::wstring element;
    // The value as text in its full form: a choice's caption, a flags row's captions joined
    // by ", ", "true" or "false", a colour's "(r,g,b)".
    std::wstring text;
    // The value converted to text by its type: a choice's item number, an integer's digits;
    // otherwise the text.
    std::wstring valueText;
    // The integer value (an integer row's value, a choice's item number), when there is one.
    std::optional<int64_t> number;
    // The truth value, when there is one.
    std::optional<bool> boolean;
    // The colour as 0x00RRGGBB, when there is one.
    std::optional<uint32_t> colour;
    // Strict reading: a number read from a text must be the whole text and fit its member,
    // and a value of a known key that cannot be read in the form the key needs is refused
    // instead of stored as 0. Profiles are read leniently, as the programs always did.
    bool strict = false;

    // A value typed as text (qconvert's --set): strict, with the number, truth value
    // ("1"/"0", "true"/"false", "yes"/"no", "on"/"off") and colour ("(r,g,b)", "#RRGGBB",
    // "0xRRGGBB") read from the text where it holds one.
    static ProfileValue FromText(const std::wstring& text);
};

// Stores the value under its key. False, with the reason in error (when given), when a strict
// value cannot be read as its key needs; the set is then left unchanged.
bool StoreProfileValue(CParameterManager& params, const std::wstring& key,
                       const ProfileValue& value, std::wstring* error = nullptr);

// Whether the set takes the key's member from the value's full text, so a choice must hand
// over the caption it shows (a sample rate listed as "48000" is 48000, not the item's number).
bool IsTextReadProfileKey(const std::wstring& key);
