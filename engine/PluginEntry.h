#pragma once
// One loaded filter plug-in: what its plugin.config says, the filters it offers and
// the library they live in.

#include "engine/interfaces/MMInterfaces.h"

#include <cstdint>
#include <map>
#include <memory>
#include <wx/dynlib.h>
#include <wx/string.h>

// Decoder file-extension priorities: extension (lower-cased, or as written for an
// item without "=") to priority; the key "*" stands for every extension.
using ExtensionTable = std::map<wxString, int32_t>;

class CPluginEntry
{
public:
    explicit CPluginEntry(const wxString& configPath);
    ~CPluginEntry();
    CPluginEntry(const CPluginEntry&) = delete;
    CPluginEntry& operator=(const CPluginEntry&) = delete;

    // The folder that holds plugin.config and the library.
    wxString GetFolder() const;

    wxString m_configPath; // <plug-in folder>/plugin.config
    wxString m_name;
    wxString m_desc;
    wxString m_version;
    std::unique_ptr<ExtensionTable> m_extensions; // only when plugin.config has a decoder
    // The plug-in's filters (null when not named or not offered); they belong to the
    // plug-in and are never deleted by the host.
    IMMFilter* m_sourceFilter = nullptr;
    IMMFilter* m_transFilter = nullptr;
    IMMFilter* m_muxerFilter = nullptr;
    IMMFilter* m_renderFilter = nullptr;
    IMMPlugInInfo* m_info = nullptr; // the plug-in's own object, valid while loaded
    std::unique_ptr<wxDynamicLibrary> m_library;
};
