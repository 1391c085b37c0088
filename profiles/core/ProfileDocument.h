#pragma once
// A .profile read once into typed rows, in the order the file gives them. The property sheet
// builds its grid from these rows and hands its edited rows back in the same form to be written;
// the parameter set is filled from them without a grid. wxBase and wxXML only.

#include "engine/XmlFile.h"
#include "profiles/core/ProfileFormat.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

class wxXmlDocument;
class wxXmlNode;

enum class ProfileRowKind
{
    Page,     // a page's label: the rows after it stand on this page
    Category, // a category with its help text
    Parent,   // a row whose child rows follow it and name it as their parent
    Preset,   // the output folder, overwrite and merge rows
    Choice,
    Combobox,
    Flags,
    CheckBox,
    Colour,
    Int,
    TextBox,
    String,
    Dir,
};

struct ProfileRow
{
    ProfileRowKind kind = ProfileRowKind::String;
    wxString element; // the element's name as the file gives it ("choice", "color", ...)
    int32_t level = 1;
    wxString id; // the row's key
    wxString label;
    wxString help;
    // The texts of the last "default" and "value" children as the file gives them.
    wxString defaultText;
    wxString valueText;
    // The index of the row this one stands under: a parent row, or the category a row at the
    // top of a page joins; -1 for none.
    int parent = -1;

    // The typed value by kind: items of a choice, combobox or flags row (hexadecimal numbers
    // for flags, which lose their captionless items); number of a choice (the item it shows),
    // of flags (the items set) and of an int row; truth of a check box; rgb of a colour as
    // 0x00RRGGBB; text of a combobox, a text box, a string or a folder row.
    std::vector<ProfileItem> items;
    long number = 0;
    bool truth = false;
    uint32_t rgb = 0;
    wxString text;
    // A preset leaves out the overwrite or the merge row when its attribute says so.
    bool noOverwrite = false;
    bool noMerge = false;
};

struct ProfileDocument
{
    std::vector<ProfileRow> rows;
};

// Reads the file into the document (emptied first): 0, or -1 when it cannot be read as an XML
// document or has no root element. status, when given, says how the XML file was read.
int ReadProfileDocument(const wxString& path, ProfileDocument& document,
                        XmlStatus* status = nullptr);

// The rows of a loaded XML document; false (the document left empty) without a root element.
bool ReadProfileDocument(const wxXmlDocument& xml, ProfileDocument& document);

// The captions of the flag items a value sets, joined by ", ", as the grid shows them.
wxString ProfileFlagsText(const std::vector<ProfileItem>& items, long value);

// The row a row stands under, when that is a parent row; null otherwise.
const ProfileRow* ParentRowOf(const ProfileDocument& document, const ProfileRow& row);
