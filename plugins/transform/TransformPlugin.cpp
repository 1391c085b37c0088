// Entry of the FFmpeg transform plug-in: one transform filter for the program's lifetime.
#include "engine/interfaces/MMContract.h"
#include "plugins/media/FFUtil.h"
#include "plugins/transform/FFTransformFilter.h"

namespace
{
class CTransformPluginInfo final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        return kind == MM_FILTER_TRANSFORM ? static_cast<IMMFilter*>(&m_transform) : nullptr;
    }

private:
    CFFTransformFilter m_transform;
};
} // namespace

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    if (!info)
        return -1;
    QuietFFmpegLog();
    static CTransformPluginInfo s_info;
    *info = &s_info;
    return 0;
}
