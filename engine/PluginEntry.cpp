#include "engine/PluginEntry.h"

CPluginEntry::CPluginEntry(const wxString& configPath) : m_configPath(configPath) {}

CPluginEntry::~CPluginEntry()
{
    // The filters and the info object live in the library, so every pointer into it
    // is dropped before it goes, and unloading is the last thing done.
    m_sourceFilter = nullptr;
    m_transFilter = nullptr;
    m_muxerFilter = nullptr;
    m_renderFilter = nullptr;
    m_info = nullptr;
    m_extensions.reset();
    m_library.reset();
}

wxString CPluginEntry::GetFolder() const
{
    const size_t slash = m_configPath.find_last_of('/');
    return slash == wxString::npos ? wxString() : m_configPath.substr(0, slash);
}
