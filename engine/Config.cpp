/*
 * Keeps the process-wide settings map and moves it between memory and an XML file. Load reads each
 * element child of the root as a name and its text. Save writes the entries, sorted by name, under
 * a "config" root with a version attribute. Entries that XML cannot hold are dropped only when
 * saving, so they stay readable in memory until exit. Save fails until Load has remembered a path.
 */
#include "engine/Config.h"

#include "engine/UserMessages.h"
#include "engine/XmlFile.h"

#include <algorithm>
#include <new>
#include <vector>
#include <wx/filefn.h>

namespace
{
// Reset by the destructor, so a later Instance() builds a fresh store instead of returning a
// dangling pointer.
CConfig* g_instance = nullptr;

bool IsNameStartChar(wxUniChar::value_type c)
{
    // A name may start with ':', '_', an ASCII letter or a code point in these ranges; digits,
    // '-', '.' and combining marks are allowed only after the first character (IsNameChar).
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(wxUniChar::value_type c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An entry XML cannot hold (a name that is no element name, a control character in the
// value) would make the whole file unreadable next time, so it is left out of the file.
bool IsXmlName(const wxString& name)
{
    if (name.empty() || !IsNameStartChar(name[0].GetValue()))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](const wxUniChar& c) { return IsNameChar(c.GetValue()); });
}

bool IsXmlText(const wxString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](const wxUniChar& uc)
                       {
                           const wxUniChar::value_type c = uc.GetValue();
                           // Tab, LF and CR are the only control characters kept; surrogates
                           // (0xD800–0xDFFF) and 0xFFFE/0xFFFF also fail, so "a\x01b" is rejected.
                           return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                                  (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
                       });
}
} // namespace

// 100 is the initial bucket count.
CConfig::CConfig() : m_values(100) {}

CConfig::~CConfig()
{
    if (g_instance == this)
        g_instance = nullptr;
}

CConfig* CConfig::Instance()
{
    if (!g_instance)
        g_instance = new (std::nothrow) CConfig;
    return g_instance;
}

int CConfig::Load(const wxString& path)
{
    m_path = path;
    if (!wxFileExists(path))
        return -1;

    // Cleared only after the existence check, so a missing file keeps what was stored, while a
    // damaged one leaves the store empty.
    m_values.clear();
    // Any exception leaves the entries read so far and still reports 0.
    try
    {
        // A damaged settings file is not worth a message; the program starts with defaults.
        wxXmlDocument document;
        const XmlStatus status = LoadXmlFile(path, document, wxXMLDOC_KEEP_WHITESPACE_NODES);
        if (status != XmlStatus::Loaded)
        {
            // Malformed and unreadable files are dropped silently; other statuses are logged.
            if (status != XmlStatus::Malformed && status != XmlStatus::Unreadable)
                LogUserError(wxString::Format("Settings file '%s' ignored: it %s.", path,
                                              DescribeXmlStatus(status)));
            return 0;
        }
        if (!document.GetRoot())
            return 0;
        // Only direct children of the root count; text nodes between elements are skipped, and a
        // repeated name keeps its last value.
        for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node;
             node = node->GetNext())
        {
            if (node->GetType() == wxXML_ELEMENT_NODE)
                m_values[node->GetName()] = node->GetNodeContent();
        }
    }
    catch (...)
    {
    }
    return 0;
}

wxString CConfig::GetValue(const wxString& name) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? wxString() : found->second;
}

int CConfig::SetValue(const wxString& name, const wxString& value)
{
    m_values[name] = value;
    return 0;
}

int CConfig::Save()
{
    if (m_path.empty())
        return -1;

    // Sorted, so the same settings always give the same file.
    std::vector<const std::pair<const wxString, wxString>*> entries;
    entries.reserve(m_values.size());
    for (const auto& entry : m_values)
    {
        if (IsXmlName(entry.first) && IsXmlText(entry.second))
            entries.push_back(&entry);
    }
    // The pointers stay valid because the map is not changed while they are in use.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });

    wxXmlDocument document;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "config");
    root->AddAttribute("version", "1.0");
    document.SetRoot(root);
    wxXmlNode* last = nullptr;
    for (const auto* entry : entries)
    {
        auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, entry->first);
        element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), entry->second));
        // Inserting after the previous element keeps the children in sorted order without walking
        // the list.
        root->InsertChildAfter(element, last);
        last = element;
    }

    return SaveXmlFile(document, m_path, 1) ? 0 : -1;
}
