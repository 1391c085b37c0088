// The synthetic renderer: keeps a clock from the samples it gets (the last sample's start),
// a volume and the video window's size, and reports completion once its inputs ended.
#include "tests/plugins/synthetic/common/SynthFilter.h"
#include "tests/plugins/synthetic/common/SynthLog.h"
#include "tests/plugins/synthetic/common/SynthMedia.h"

namespace synth
{

class SynthRenderer final : public SynthSink, public IMMRenderFilter, public IMMSeek
{
public:
    SynthRenderer() : SynthSink("renderer", MM_FILTER_RENDERER) {}

    // IMMRenderFilter
    int SetVideoWindow(MMVideoWindow* window) override
    {
        // A null window is refused and leaves the stored size unchanged.
        if (!window)
        {
            Log(LogName(), "SetVideoWindow", "null");
            return -1;
        }
        Log(LogName(), "SetVideoWindow", window->width, window->height);
        m_windowWidth.store(window->width);
        m_windowHeight.store(window->height);
        return 0;
    }

    int SetVolume(int volume) override
    {
        Log(LogName(), "SetVolume", volume);
        m_volume.store(volume);
        return 0;
    }

    int64_t GetCurrentTime() override
    {
        Log(LogName(), "GetCurrentTime");
        return m_position.load();
    }

    // IMMSeek
    int Seek(int64_t position) override
    {
        Log(LogName(), "Seek", position);
        // A seek only moves the clock; the next sample received overwrites it with its own start.
        m_position.store(position);
        return 0;
    }

protected:
    int Consume(SynthInPin&, MMMediaSample* sample) override
    {
        // Whichever input delivered last sets the clock, and the sample's duration is ignored.
        m_position.store(sample->startTime);
        return 0;
    }

    int DoReset() override
    {
        ClearEnded();
        // -1 is the "no sample yet" value that m_position also starts with.
        m_position.store(-1);
        return 0;
    }

    int CheckStart(int state) override
    {
        const Control control = UpstreamControl();
        const char* action = state == MM_STATE_RUNNING ? "run" : "pause";
        // For example, "pause:5" makes a start into pause return 5, while a start into running
        // returns 0.
        return control.action == action ? control.code : 0;
    }

private:
    // The renderer is given no parameter set; the synthetic filter upstream has it.
    Control UpstreamControl()
    {
        // The video input is asked first, and the first upstream owner that holds a non-null
        // parameter set decides; with none, the empty Control matches no action, so CheckStart
        // returns 0.
        for (SynthInPin* pin : {&m_videoIn, &m_audioIn})
        {
            if (auto* holder = dynamic_cast<ISynthParameterHolder*>(pin->PeerOwner()))
            {
                if (IMMAVParameter* params = holder->GetSynthParameters())
                    return ReadControl(params, L"synth_renderer_fail");
            }
        }
        return {};
    }

    std::atomic<int64_t> m_position{-1};
    // The volume is only stored; 256 is its value until SetVolume is called.
    std::atomic<int> m_volume{256};
    std::atomic<int32_t> m_windowWidth{0};
    std::atomic<int32_t> m_windowHeight{0};
};

namespace
{
SynthRenderer g_renderer;
SynthPlugin g_plugin(g_renderer);
} // namespace

} // namespace synth

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    return synth::g_plugin.Init(info);
}
