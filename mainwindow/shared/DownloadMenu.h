#pragma once
// The Download menu of both main windows, from the lines of codecs.txt in the resource
// archive: an entry per "name=address" line and a separator per line without "=".

#include "engine/Resources.h"

#include <vector>
#include <wx/string.h>

// The menu has room for this many entries: the identifiers after them are Help's and About's.
inline constexpr int kMaxDownloadEntries = 10;

// The menu's items in order. A carriage return that ends a line (a list written with CR LF
// line ends) is not part of its address; lines after the tenth entry are left out, with the
// separators just before them.
std::vector<CodecMenuItem> DownloadMenuItems(const wxString& codecsText);

// The addresses of the entries, one per entry in menu order.
std::vector<wxString> DownloadAddresses(const std::vector<CodecMenuItem>& items);

// The address entry index opens; empty when there is none (out of range, or an empty
// address, which does nothing).
wxString DownloadAddressAt(const std::vector<wxString>& addresses, int index);
