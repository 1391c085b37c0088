// Entry of the FFmpeg decoder plug-in: one source filter for the program's lifetime.
#include "engine/interfaces/MMContract.h"
#include "plugins/decoder/FFDecoderFilter.h"
#include "plugins/media/FFUtil.h"

namespace
{
class CDecoderPluginInfo final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        return kind == MM_FILTER_SOURCE ? &m_decoder : nullptr;
    }

private:
    CFFDecoderFilter m_decoder;
};
} // namespace

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    if (!info)
        return -1;
    QuietFFmpegLog();
    static CDecoderPluginInfo s_info;
    *info = &s_info;
    return 0;
}
