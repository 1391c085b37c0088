#pragma once
// A Plugins tree laid out in a temporary folder the way the program finds it, with the
// plug-in loaded from there: <tmp>/Plugins/RealMedia/<library> and tools/encsession.so.

#include "engine/interfaces/MMContract.h"
#include "tests/support/TestSupport.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qvtest
{
struct LibraryCloser
{
    void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

class PluginTree
{
public:
    // sdk: the library copied as tools/encsession.so, or empty for none.
    explicit PluginTree(const fs::path& sdk, const std::string& libraryName = "plugin.so",
                        const fs::path& folder = {})
        : m_temp("qv-rm")
    {
        m_folder = folder.empty() ? m_temp / "Plugins" / "RealMedia" : folder;
        fs::create_directories(m_folder / "tools");
        m_library = m_folder / libraryName;
        fs::copy_file(QV_REALMEDIA_PLUGIN, m_library);
        if (!sdk.empty())
            fs::copy_file(sdk, m_folder / "tools" / "encsession.so");
    }

    // Loads the library and asks Init for its info object; false when either fails.
    bool Load()
    {
        m_handle.reset(dlopen(m_library.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!m_handle)
            return false;
        m_init = reinterpret_cast<MMInitFunction>(dlsym(m_handle.get(), MM_INIT_SYMBOL));
        return m_init && m_init(&m_info) == 0 && m_info;
    }
    void Unload()
    {
        m_info = nullptr;
        m_init = nullptr;
        m_handle.reset();
    }

    IMMFilter* Muxer() const { return m_info ? m_info->GetFilter(MM_FILTER_MUXER) : nullptr; }
    IMMPlugInInfo* Info() const { return m_info; }
    MMInitFunction InitFunction() const { return m_init; }
    const fs::path& Folder() const { return m_folder; }
    const fs::path& Library() const { return m_library; }
    const TempDir& Temp() const { return m_temp; }

private:
    TempDir m_temp;
    fs::path m_folder;
    fs::path m_library;
    LibraryHandle m_handle;
    MMInitFunction m_init = nullptr;
    IMMPlugInInfo* m_info = nullptr;
};
} // namespace qvtest
