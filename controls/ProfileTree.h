#pragma once
// The profile chooser's tree as both editions show it: under the root "Encoding profiles", one
// node per category of the loaded plug-ins in the manager's order, each holding its profiles.

#include <wx/string.h>
#include <wx/treebase.h>

class CPluginManager;
class exTreeCtrlPopup;

struct ProfileTreeContents
{
    wxTreeItemId root;
    bool hasProfile = false; // at least one leaf, so firstProfile names a real profile
    wxString firstProfile;   // the first leaf's name in the tree's order
};

// Fills the tree anew (what it held goes) with the root, the categories and their profiles. A
// leaf's payload is the entry that the category's own name map holds for that name (with two
// profiles of one name the leaf shows the first and loads the later). A null manager gives the
// root alone.
ProfileTreeContents FillProfileTree(exTreeCtrlPopup& tree, const CPluginManager* manager);
