#include "profiles/core/ProfileParameters.h"

#include "engine/AppUtils.h"
#include "engine/ParameterManager.h"
#include "engine/ProfileEntry.h"
#include "engine/ProfileValues.h"

#include <wx/log.h>

namespace
{
// A codec choice names its codec by the caption of the item whose number text is the default
// text, compared character for character; nothing when no item has it.
bool FindCodecLabel(const wxString& items, const wxString& chosen, wxString& label)
{
    size_t start = 0;
    for (;;)
    {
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

void Add(std::vector<ProfileParameter>& parameters, const ProfileRow& row, const wxString& key,
         std::variant<wxString, long, bool, ProfileRgb> value)
{
    parameters.push_back(ProfileParameter{row.level, row.element, key, std::move(value)});
}

void AddChoice(std::vector<ProfileParameter>& parameters, const ProfileRow& row)
{
    if (row.id == "V_Codec" || row.id == "A_Codec")
    {
        wxString label;
        if (FindCodecLabel(row.valueText, row.defaultText, label))
            Add(parameters, row, row.id, label);
        return;
    }
    // A number is the default itself, whether or not an item carries it.
    if (!IsTextReadProfileKey(row.id))
    {
        Add(parameters, row, row.id, long{StrToLong(row.defaultText)});
        return;
    }
    // Where the set reads the shown text, the caption of the item the grid shows for the
    // default; an empty list has none.
    const ProfileItem* item = ChosenProfileItem(row.items, StrToLong(row.defaultText));
    Add(parameters, row, row.id, item ? item->caption : wxString());
}

// The value as the set takes it, made as the grid makes it from a row of that kind.
ProfileValue ValueOf(const ProfileParameter& parameter)
{
    const wxString& element = parameter.element;
    if (const auto* colour = std::get_if<ProfileRgb>(&parameter.value))
        return ProfileColourValue(element, colour->rgb);
    if (const auto* number = std::get_if<long>(&parameter.value))
        return ProfileNumberValue(element, *number, wxString::Format("%ld", *number));
    if (const auto* truth = std::get_if<bool>(&parameter.value))
        return ProfileTruthValue(element, *truth);
    const wxString& text = std::get<wxString>(parameter.value);
    ProfileValue value = ProfileTextValue(element, text);
    // The frame size is a number however the file gives it: a text's leading decimal number.
    if (parameter.key == "V_FrameSize_Width" || parameter.key == "V_FrameSize_Height")
        value.number = StrToLong(text);
    return value;
}
} // namespace

std::vector<ProfileParameter> ProfileParameters(const ProfileDocument& document)
{
    std::vector<ProfileParameter> parameters;
    for (const ProfileRow& row : document.rows)
    {
        switch (row.kind)
        {
        case ProfileRowKind::Combobox:
        case ProfileRowKind::Flags:
            // Flags as the file writes them, not as the items set read them.
            Add(parameters, row, row.id, row.defaultText);
            break;
        case ProfileRowKind::Choice:
            AddChoice(parameters, row);
            break;
        case ProfileRowKind::CheckBox:
            // Unlike the grid, trailing blanks after "true" are allowed here.
            Add(parameters, row, row.id, wxString(row.valueText).Lower().Trim(true) == "true");
            break;
        case ProfileRowKind::Colour:
            Add(parameters, row, row.id, ProfileRgb{row.rgb});
            break;
        case ProfileRowKind::Int:
            Add(parameters, row, row.id, row.number);
            break;
        case ProfileRowKind::TextBox:
        case ProfileRowKind::String:
        case ProfileRowKind::Dir:
            Add(parameters, row, row.id, row.valueText);
            break;
        case ProfileRowKind::Preset:
            if (row.noOverwrite)
                Add(parameters, row, "nooverwrite", true);
            if (row.noMerge)
                Add(parameters, row, "bnomerge", true);
            break;
        case ProfileRowKind::Page:
        case ProfileRowKind::Category:
        case ProfileRowKind::Parent:
            break;
        }
    }
    return parameters;
}

int ReadProfileParameters(const wxString& path, std::vector<ProfileParameter>& parameters)
{
    parameters.clear();
    ProfileDocument document;
    XmlStatus status = XmlStatus::Loaded;
    if (ReadProfileDocument(path, document, &status) != 0)
    {
        wxLogDebug("Profile '%s' not read: %s", path, DescribeXmlStatus(status));
        return -1;
    }
    parameters = ProfileParameters(document);
    return 0;
}

int LoadFromProfileFile(const wxString& path, CPluginEntry* encoder, CParameterManager& params)
{
    try
    {
        params.Reset();
        params.SetEncoderPlugin(encoder);
        std::vector<ProfileParameter> parameters;
        if (ReadProfileParameters(path, parameters) != 0)
            return -1;
        for (const ProfileParameter& parameter : parameters)
        {
            if (parameter.key == "nooverwrite")
                params.m_overwriteAllowed = 0;
            else if (parameter.key == "bnomerge")
                params.m_mergeAllowed = 0;
            else
                StoreProfileValue(params, parameter.key.ToStdWstring(), ValueOf(parameter));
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
    if (!profile || !params)
        return -1;
    return LoadFromProfileFile(profile->m_file, profile->m_owner, *params);
}
