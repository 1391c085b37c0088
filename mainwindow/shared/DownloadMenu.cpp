/*
 * Turns the split codecs text into menu items limited to kMaxDownloadEntries entries. It also
 * derives the address list in menu order, which menu indices select from.
 */
#include "mainwindow/shared/DownloadMenu.h"

std::vector<CodecMenuItem> DownloadMenuItems(const wxString& codecsText)
{
    std::vector<CodecMenuItem> items;
    int entries = 0;
    for (CodecMenuItem& item : SplitCodecsText(codecsText))
    {
        if (!item.separator)
        {
            // Reached with the eleventh entry: separators already queued before it are dropped, so
            // the menu never ends on a separator, and that entry and everything after it are left
            // out.
            if (entries == kMaxDownloadEntries)
            {
                while (!items.empty() && items.back().separator)
                    items.pop_back();
                break;
            }
            ++entries;
            // Only one trailing carriage return is removed, and only from entries.
            if (item.address.EndsWith("\r"))
                item.address.RemoveLast();
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<wxString> DownloadAddresses(const std::vector<CodecMenuItem>& items)
{
    std::vector<wxString> addresses;
    for (const CodecMenuItem& item : items)
    {
        if (!item.separator)
            addresses.push_back(item.address);
    }
    return addresses;
}

wxString DownloadAddressAt(const std::vector<wxString>& addresses, int index)
{
    if (index < 0 || index >= static_cast<int>(addresses.size()))
        return wxString();
    return addresses[index];
}
