#include "realmedia_plugin/RMPluginInfo.h"

namespace
{
// Built when the library is loaded and destroyed when it is unloaded.
CRMPluginInfo g_pluginInfo;
} // namespace

IMMFilter* CRMPluginInfo::GetFilter(int kind)
{
    return kind == MM_FILTER_MUXER ? &m_muxer : nullptr;
}

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    if (!info)
        return MM_E_FAIL;
    *info = &g_pluginInfo;
    return 0;
}
