/*
 * Rebuilds the chooser's tree from the plug-in manager by walking its category name list, not its
 * map, so categories appear in that list's order. Each name is looked up in the map, and a leaf is
 * hung under its node for each non-null profile. The first leaf's name is noted for the caller to
 * preselect.
 */
#include "controls/ProfileTree.h"

#include "controls/exTreeCtrlPopup.h"
#include "controls/exTreeItemData.h"
#include "engine/PluginManager.h"
#include "engine/ProfileEntry.h"

#include <vector>
#include <wx/intl.h>

namespace
{
const wxColour kCategoryTextColour(10, 10, 100);
}

ProfileTreeContents FillProfileTree(exTreeCtrlPopup& tree, const CPluginManager* manager)
{
    ProfileTreeContents contents;
    tree.DeleteAllItems();
    contents.root = tree.AddRoot(_("Encoding profiles"), 0, -1, nullptr);
    if (!manager)
        return contents;

    const std::vector<wxString> names = manager->m_categoryNames;
    for (const wxString& name : names)
    {
        const wxTreeItemId node = tree.AppendItem(
            contents.root, name, 0, -1, new exTreeItemData(exTreeItemData::Category, nullptr));
        tree.SetItemTextColour(node, kCategoryTextColour);
        const auto found = manager->m_categories.find(name);
        // A listed name missing from the map still gets its node, left empty.
        if (found == manager->m_categories.end())
            continue;
        const CProfileCategory& category = *found->second;
        for (const CProfileEntry* listed : category.m_profiles)
        {
            // Null entries add no leaf and cannot become firstProfile.
            if (!listed)
                continue;
            tree.AppendItem(
                node, listed->m_name, 0, -1,
                new exTreeItemData(exTreeItemData::Profile, category.FindProfile(listed->m_name)));
            if (!contents.hasProfile)
            {
                contents.firstProfile = listed->m_name;
                contents.hasProfile = true;
            }
        }
    }
    return contents;
}
