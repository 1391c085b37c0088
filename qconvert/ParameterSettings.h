#pragma once
// Fills a parameter set from KEY=VALUE texts, the way qconvert's --set takes them, through the
// engine's profile value conversions (ProfileValues.h) read strictly: booleans as 1/0 or
// true/false, G_RecDur as h:m:s, A_Volume on the profile's scale (10 leaves the volume
// unchanged), A_TSOffset in milliseconds, V_PadColor as "(r,g,b)" or "#RRGGBB". A key that is
// no member of the set becomes a custom value.

#include "engine/ParameterManager.h"

#include <string>

// The defaults of a qconvert run on top of the set's own: video and audio enabled, ".rm".
void ApplyConvertDefaults(CParameterManager& params);

// Stores one value; false (with the reason in error) when a known key's value cannot be read,
// so a typing mistake is not converted silently with a default.
bool ApplyParameterSetting(CParameterManager& params, const std::wstring& key,
                           const std::wstring& value, std::wstring& error);

// Splits "KEY=VALUE" at the first '='; false when there is no '=' or the key is empty.
bool SplitSetting(const std::wstring& setting, std::wstring& key, std::wstring& value);
