// The renderer's test build: the shipped filter behind the same plug-in door, with the clock
// the tests move by hand and the stand-in for the sound device added as roles of their own.
#include "engine/interfaces/MMContract.h"
#include "plugins/renderer/RendererFilter.h"
#include "tests/plugins/test_renderer/RendererManualClock.h"
#include "tests/plugins/test_renderer/RendererSoundStandIn.h"

#include <utility>

namespace
{
class CTestBuildRenderer final : public CRendererFilter,
                                 public IRendererManualClock,
                                 public IRendererSoundStandIn
{
public:
    void UseManualClock(bool manual) override { UseManualTime(manual); }
    uint64_t AdvanceClock(int64_t microseconds) override { return AdvanceManualTime(microseconds); }
    void UseSoundOutput(SoundOutputFactory factory) override
    {
        UseSoundStandIn(std::move(factory));
    }
};

class CTestBuildPluginInfo final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        return kind == MM_FILTER_RENDERER ? &m_renderer : nullptr;
    }

private:
    CTestBuildRenderer m_renderer;
};

CTestBuildPluginInfo& PluginInfo()
{
    static CTestBuildPluginInfo info;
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
