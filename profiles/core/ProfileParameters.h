#pragma once
// The parameter set filled straight from a .profile, without a property grid: what the Express
// edition and qconvert use. Needs no window and no display.

#include "profiles/core/ProfileDocument.h"

#include <cstdint>
#include <variant>
#include <vector>
#include <wx/string.h>

class CParameterManager;
class CPluginEntry;
class CProfileEntry;

// A colour as 0x00RRGGBB.
struct ProfileRgb
{
    uint32_t rgb = 0;
    bool operator==(const ProfileRgb&) const = default;
};

// One value the file gives the set: a parameter row's key and typed value, or one of the
// preset's two keys ("nooverwrite", "bnomerge"), which clear the set's allowed flags.
struct ProfileParameter
{
    int32_t level = 1;
    wxString element; // "choice", "checkbox", ..., "preset"
    wxString key;
    std::variant<wxString, long, bool, ProfileRgb> value;
};

// The values of the document's parameter rows in document order. A codec choice whose default
// names no item gives none; categories, parents and pages give none.
std::vector<ProfileParameter> ProfileParameters(const ProfileDocument& document);

// Reads the file and gives its values (the list emptied first): 0, or -1 when it cannot be
// read as an XML document or has no root element.
int ReadProfileParameters(const wxString& path, std::vector<ProfileParameter>& parameters);

// Resets the set, gives it the encoder plug-in and stores every value of the file under its
// key: 0, or -1 when the file cannot be read (the set then stays reset, with the plug-in set).
int LoadFromProfileFile(const wxString& path, CPluginEntry* encoder, CParameterManager& params);

// The same for a profile of the plug-in manager: its file, and its owner as the encoder
// plug-in. -1 for a null profile or set, which are then left alone.
int LoadFromProfileFile(const CProfileEntry* profile, CParameterManager* params);
