// The renderer's test build: the shipped filter behind the same plug-in door, with the clock
// the tests move by hand added as a role of its own.
#include "engine/interfaces/MMContract.h"
#include "plugins/renderer/RendererFilter.h"
#include "tests/plugins/manual_clock/RendererManualClock.h"

namespace
{
class CManualClockRenderer final : public CRendererFilter, public IRendererManualClock
{
public:
    void UseManualClock(bool manual) override { UseManualTime(manual); }
    uint64_t AdvanceClock(int64_t microseconds) override { return AdvanceManualTime(microseconds); }
};

class CManualClockPluginInfo final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        return kind == MM_FILTER_RENDERER ? &m_renderer : nullptr;
    }

private:
    CManualClockRenderer m_renderer;
};

CManualClockPluginInfo& PluginInfo()
{
    static CManualClockPluginInfo info;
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
