/*
 * Finds the folder of the shared object that holds this code by asking dladdr about one of its own
 * functions, once at load, and hands out that cached string.
 */
#include "realmedia_plugin/PluginFolder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace
{
std::string FindModuleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FindModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(info.dli_fname, nullptr),
                                                         &std::free);
    // If realpath fails, dladdr's own name is used; a name without '/' gives an empty folder.
    std::string path = resolved ? resolved.get() : info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

// Initialised while the module loads, before any host call.
const std::string g_folder = FindModuleFolder();
} // namespace

const std::string& GetPluginFolder()
{
    return g_folder;
}
