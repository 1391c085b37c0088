// The renderer as the host leaves it at exit: loaded, run once with sound that finds no device,
// and unloaded. What ALSA read while it looked for the device must not outlive the plug-in,
// which takes ALSA and its own references to that along when it goes; the address sanitizer's
// leak check reports anything left at exit.
#include "tests/plugins/test_renderer/RendererManualClock.h"
#include "tests/plugins/test_renderer/RendererSoundStandIn.h"
#include "tests/renderer/RendererHarness.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace rendertest;

namespace
{
TEST(RendererUnloadTest, ASoundDeviceThatDoesNotOpenLeavesNothingOnceUnloaded)
{
    ::setenv("QV_RENDERER_SOUND_DEVICE", "qv-no-such-device", 1);
    void* library = dlopen(QV_RENDERER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto init = reinterpret_cast<MMInitFunction>(dlsym(library, MM_INIT_SYMBOL));
    ASSERT_NE(init, nullptr);
    IMMPlugInInfo* info = nullptr;
    ASSERT_EQ(init(&info), 0);
    ASSERT_NE(info, nullptr);
    IMMFilter* filter = info->GetFilter(MM_FILTER_RENDERER);
    ASSERT_NE(filter, nullptr);
    auto* probe = dynamic_cast<IRendererProbe*>(filter);
    ASSERT_NE(probe, nullptr);
    IMMPin* audioPin = nullptr;
    ASSERT_EQ(filter->GetPin(1, &audioPin), 0);
    {
        TestOutputPin source = TestOutputPin::Audio(48000, 2);
        ASSERT_EQ(source.Connect(audioPin), 0);
        ASSERT_EQ(filter->Run(), 0);
        // Stop joins the sound thread, which tried the device first thing.
        ASSERT_EQ(filter->Stop(), 0);
        EXPECT_FALSE(probe->GetProbeState().soundOpen);
        EXPECT_EQ(source.Disconnect(), 0);
    }
    EXPECT_EQ(filter->Close(), 0);
    EXPECT_EQ(filter->Reset(), 0);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(QV_RENDERER_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the plug-in stayed loaded, so nothing it left would show";
}

// The clock the tests move by hand and the stand-in for the sound device are their build's
// alone: the shipped library offers the probe and no such role.
TEST(RendererUnloadTest, TheShippedRendererKeepsNoHandMovedClockAndNoSoundStandIn)
{
    void* library = dlopen(QV_RENDERER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto init = reinterpret_cast<MMInitFunction>(dlsym(library, MM_INIT_SYMBOL));
    ASSERT_NE(init, nullptr);
    IMMPlugInInfo* info = nullptr;
    ASSERT_EQ(init(&info), 0);
    IMMFilter* filter = info->GetFilter(MM_FILTER_RENDERER);
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(dynamic_cast<IRendererProbe*>(filter), nullptr);
    EXPECT_EQ(dynamic_cast<IRendererManualClock*>(filter), nullptr);
    EXPECT_EQ(dynamic_cast<IRendererSoundStandIn*>(filter), nullptr);
    EXPECT_EQ(dlclose(library), 0);
}
} // namespace
