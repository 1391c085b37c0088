/*
 * Reads a profile's XML into a flat list of typed items and stores them in a parameter set.
 * ReadProfileFile walks the root: page elements descend into their categories, and every other
 * element goes to ReadParameter. ReadParameter turns each known element kind into one item holding
 * a wxVariant, and it recurses into parent elements. LoadFromProfileFile resets the set and reads
 * the list. It turns the two preset flags into the set's allowed fields and hands every other
 * item, converted by ValueOf, to StoreProfileValue under its key.
 */
#include "express/ProfileReader.h"

#include "engine/AppUtils.h"
#include "engine/ParameterManager.h"
#include "engine/ProfileEntry.h"
#include "engine/ProfileValues.h"
#include "engine/XmlFile.h"
#include "profiles/core/ProfileFormat.h"

#include <wx/colour.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace
{
void AddItem(ProfileItemList& items, const wxXmlNode& element, const wxString& key,
             const wxVariant& value)
{
    // The element's level and name are kept beside the key, because ValueOf later builds the
    // stored value from the element name.
    auto item = std::make_unique<CProfileParam>();
    item->m_level = ProfileLevel(element);
    item->m_elementName = element.GetName();
    item->m_paramName = key;
    item->m_value = value;
    items.push_back(std::move(item));
}

// A codec choice names its codec by the caption of the item whose number text is the default
// text, compared character for character; nothing when no item has it.
bool FindCodecLabel(const wxString& items, const wxString& chosen, wxString& label)
{
    size_t start = 0;
    for (;;)
    {
        // Items are split at '|', and the last one runs to the end of the text. Each item reads as
        // caption=number. Example: items "Fast=1|Best=2" with chosen "2" give the label "Best". An
        // item without '=' has an empty number, so an empty default matches it and gives an empty
        // label.
        const size_t bar = items.find('|', start);
        const wxString item =
            items.substr(start, bar == wxString::npos ? wxString::npos : bar - start);
        const size_t equals = item.find('=');
        const wxString number = equals == wxString::npos ? wxString() : item.substr(equals + 1);
        if (number == chosen)
        {
            label = equals == wxString::npos ? wxString() : item.substr(0, equals);
            return true;
        }
        if (bar == wxString::npos)
            return false;
        start = bar + 1;
    }
}

void ReadChoice(ProfileItemList& items, const wxXmlNode& element, const wxString& key)
{
    const wxString chosen = ProfileChildText(element, "default");
    const wxString list = ProfileChildText(element, "value");
    // Codec choices store the caption they find and add nothing when no item matches. Every other
    // choice below always adds an item.
    if (key == "V_Codec" || key == "A_Codec")
    {
        wxString label;
        if (FindCodecLabel(list, chosen, label))
            AddItem(items, element, key, wxVariant(label));
        return;
    }
    // The item the grid shows for the default: its caption where the set reads the shown text,
    // its number elsewhere; an empty list has neither.
    const std::vector<ProfileItem> parsed = ParseProfileItems(list, false);
    // The default text is compared as a number here, unlike the codec lookup. A null result still
    // adds the key, with empty text.
    const ProfileItem* item = ChosenProfileItem(parsed, StrToLong(chosen));
    if (!item)
        AddItem(items, element, key, wxVariant(wxString()));
    else if (IsTextReadProfileKey(key))
        AddItem(items, element, key, wxVariant(item->caption));
    else
        AddItem(items, element, key, wxVariant(item->number));
}

void ReadParameter(ProfileItemList& items, const wxXmlNode& element);

void ReadPreset(ProfileItemList& items, const wxXmlNode& element)
{
    // Only the exact attribute text "1" counts. The merge flag goes under "bnomerge", the key
    // LoadFromProfileFile looks for.
    if (element.GetAttribute("nooverwrite", wxString()) == "1")
        AddItem(items, element, "nooverwrite", wxVariant(true));
    if (element.GetAttribute("nomerge", wxString()) == "1")
        AddItem(items, element, "bnomerge", wxVariant(true));
}

void ReadParameter(ProfileItemList& items, const wxXmlNode& element)
{
    const wxString& name = element.GetName();
    const wxString key = ProfileChildText(element, "id");
    if (name == "combobox" || name == "flags")
    {
        // These kinds keep their default text as it stands, with no conversion.
        AddItem(items, element, key, wxVariant(ProfileChildText(element, "default")));
    }
    else if (name == "choice")
    {
        ReadChoice(items, element, key);
    }
    else if (name == "checkbox")
    {
        // The text is lowered and right-trimmed, so "TRUE " counts as true. Any other text, empty
        // included, is false.
        const wxString text = ProfileChildText(element, "value").Lower();
        AddItem(items, element, key, wxVariant(wxString(text).Trim(true) == "true"));
    }
    else if (name == "color")
    {
        // The parsed value is read as 0xRRGGBB: bits 16 to 23 are red, 8 to 15 green and 0 to 7
        // blue. ValueOf packs them back the same way.
        const uint32_t rgb = ParseProfileColour(ProfileChildText(element, "value"));
        wxVariant colour;
        colour << wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        AddItem(items, element, key, colour);
    }
    else if (name == "int")
    {
        AddItem(items, element, key,
                wxVariant(static_cast<long>(StrToLong(ProfileChildText(element, "value")))));
    }
    else if (name == "dir" || name == "textbox" || name == "string")
    {
        AddItem(items, element, key, wxVariant(ProfileChildText(element, "value")));
    }
    else if (name == "parent")
    {
        // A parent's id, label, value and help children describe the parent itself. Every other
        // element child is read as a parameter, and nested parents recurse.
        for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext())
        {
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            const wxString& part = child->GetName();
            if (part != "id" && part != "label" && part != "value" && part != "help")
                ReadParameter(items, *child);
        }
    }
    else if (name == "preset")
    {
        ReadPreset(items, element);
    }
}

void ReadCategory(ProfileItemList& items, const wxXmlNode& category)
{
    for (const wxXmlNode* child = category.GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString& part = child->GetName();
        // Unlike a parent, a category passes a value child on. ReadParameter adds nothing for an
        // element name it does not know.
        if (part != "id" && part != "label" && part != "help")
            ReadParameter(items, *child);
    }
}

void ReadPage(ProfileItemList& items, const wxXmlNode& page)
{
    for (const wxXmlNode* child = page.GetChildren(); child; child = child->GetNext())
    {
        // Only category children are read; anything else on a page is skipped.
        if (IsProfileElement(child, "category"))
            ReadCategory(items, *child);
    }
}

// The item's value as the set takes it, made as the grid makes it from a row of that kind.
ProfileValue ValueOf(const CProfileParam& item)
{
    const wxVariant& value = item.m_value;
    // The variant's type name picks the kind. Colours repack into 0xRRGGBB, longs also carry their
    // decimal text, bools become truth values, and everything else, null included, becomes text.
    if (value.GetType() == "wxColour")
    {
        wxColour colour;
        colour << value;
        return ProfileColourValue(item.m_elementName,
                                  static_cast<uint32_t>(colour.Red()) << 16 |
                                      static_cast<uint32_t>(colour.Green()) << 8 | colour.Blue());
    }
    if (value.GetType() == "long")
        return ProfileNumberValue(item.m_elementName, value.GetLong(),
                                  wxString::Format("%ld", value.GetLong()));
    if (value.GetType() == "bool")
        return ProfileTruthValue(item.m_elementName, value.GetBool());
    ProfileValue text =
        ProfileTextValue(item.m_elementName, value.IsNull() ? wxString() : value.GetString());
    // The frame size is a number however the file gives it: a text's leading decimal number.
    if (item.m_paramName == "V_FrameSize_Width" || item.m_paramName == "V_FrameSize_Height")
        text.number = StrToLong(value.IsNull() ? wxString() : value.GetString());
    return text;
}
} // namespace

int ReadProfileFile(ProfileItemList& items, const wxString& path)
{
    // The list is emptied first, so a failed read leaves it empty rather than holding an earlier
    // file's items.
    FreeProfileItems(items);
    wxXmlDocument document;
    const XmlStatus status = LoadXmlFile(path, document);
    // A document that loads but has no root element is refused as well.
    if (status != XmlStatus::Loaded || !document.GetRoot())
    {
        wxLogDebug("Profile '%s' not read: %s", path, DescribeXmlStatus(status));
        return -1;
    }
    for (const wxXmlNode* child = document.GetRoot()->GetChildren(); child;
         child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        // At the top level, a page is read through its categories and any other element is read as
        // a parameter. Text nodes were skipped above.
        if (child->GetName() == "page")
            ReadPage(items, *child);
        else
            ReadParameter(items, *child);
    }
    return 0;
}

void FreeProfileItems(ProfileItemList& items)
{
    items.clear();
}

int LoadFromProfileFile(const wxString& path, CPluginEntry* encoder, CParameterManager& params)
{
    try
    {
        // The set is reset and given the plug-in before the read, so a failed read leaves exactly
        // that. After a throw, the items already stored stay stored; the catch only turns the
        // throw into -1.
        params.Reset();
        params.SetEncoderPlugin(encoder);
        ProfileItemList items;
        if (ReadProfileFile(items, path) != 0)
            return -1;
        for (const auto& item : items)
        {
            // The preset flags only clear the two permissions and are never stored as values.
            // Without them, both fields keep what Reset gave them.
            if (item->m_paramName == "nooverwrite")
                params.m_overwriteAllowed = 0;
            else if (item->m_paramName == "bnomerge")
                params.m_mergeAllowed = 0;
            else
                StoreProfileValue(params, item->m_paramName.ToStdWstring(), ValueOf(*item));
        }
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}

int LoadFromProfileFile(const CProfileEntry* profile, CParameterManager* params)
{
    // With either pointer null, neither object is touched.
    if (!profile || !params)
        return -1;
    return LoadFromProfileFile(profile->m_file, profile->m_owner, *params);
}
