// The renderer plug-in's door: Init hands out the one plug-in object, which offers only a
// renderer filter.
#include "engine/interfaces/MMContract.h"
#include "plugins/renderer/RendererFilter.h"

namespace
{
class CRendererPluginInfo final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        return kind == MM_FILTER_RENDERER ? &m_renderer : nullptr;
    }

private:
    CRendererFilter m_renderer;
};

CRendererPluginInfo& PluginInfo()
{
    static CRendererPluginInfo info;
    return info;
}
} // namespace

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    if (!info)
        return -1;
    *info = &PluginInfo();
    return 0;
}
