#pragma once
// The Express edition's profile reader: fills the parameter set straight from a .profile file,
// without a property grid, as the full edition fills it from the grid's rows. Usable from any
// program (a command-line tool included): it needs no window and no display.

#include "profiles/ProfileParam.h"

#include <memory>
#include <vector>
#include <wx/string.h>

class CParameterManager;
class CPluginEntry;
class CProfileEntry;

// The parameter elements of a profile in document order, each with its key and typed value.
using ProfileItemList = std::vector<std::unique_ptr<CProfileParam>>;

// Reads the file into the list (emptied first): 0, or -1 when it cannot be read as an XML
// document or has no root element.
int ReadProfileFile(ProfileItemList& items, const wxString& path);

// Frees every item of the list.
void FreeProfileItems(ProfileItemList& items);

// Resets the set, gives it the encoder plug-in and stores every item of the file under its key:
// 0, or -1 when the file cannot be read (the set then stays reset, with the plug-in set).
int LoadFromProfileFile(const wxString& path, CPluginEntry* encoder, CParameterManager& params);

// The same for a profile of the plug-in manager: its file, and its owner as the encoder
// plug-in. -1 for a null profile or set, which are then left alone.
int LoadFromProfileFile(const CProfileEntry* profile, CParameterManager* params);
