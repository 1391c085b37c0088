// The preview player over the FFmpeg decoder and transform and the renderer of the runnable
// tree, with the renderer's clock moved by hand: H.264 clips with sound, in the containers a
// user plays, show each picture when the clock reaches its time, not later.
#include "engine/MMPlayer.h"
#include "engine/MediaProbe.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "plugins/renderer/RendererProbe.h"
#include "tests/converter/Recorders.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/plugins/test_renderer/RendererManualClock.h"
#include "tests/support/TestSupport.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWaitMs = 30000;
constexpr int64_t kFrame = 40000; // 25 pictures a second
constexpr double kSeconds = 4;

// A moving picture with a tone, H.264 with the sound in the given codec.
bool MakeClip(const fs::path& path, const std::string& sound)
{
    const std::string length = std::to_string(kSeconds);
    return e2e::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=" + length,
                           "-f", "lavfi", "-i", "sine=duration=" + length + ":sample_rate=48000",
                           "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", sound,
                           "-shortest", path.string()});
}

// The plug-ins of the runnable tree (decoder, transform, renderer), loaded once for the test
// program from a Plugins folder of their own.
class PlayerWorld
{
public:
    static PlayerWorld& Get()
    {
        static PlayerWorld world;
        return world;
    }

    bool ready = false;
    fs::path media;

private:
    PlayerWorld()
    {
        CPluginManager* manager = CPluginManager::Instance();
        manager->m_pluginsDir = wxString::FromUTF8(m_plugins.Path().string());
        media = m_media.Path();
        ready = manager->LoadPlugins() == 0 && manager->m_plugins.size() == 3;
    }

    // The renderer is its test build (a Renderer folder too), whose clock the tests move.
    e2e::PluginsTree m_plugins{{fs::path(QV_PLUGINS_DIR) / "Decoder",
                                fs::path(QV_PLUGINS_DIR) / "Transform",
                                fs::path(QV_TEST_BUILD_RENDERER_DIR)}};
    qvtest::TempDir m_media{"qv-pace-media"};
};

struct ClipCase
{
    const char* name;
    const char* file;
    const char* sound;
};

void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlayerPaceTest : public testing::TestWithParam<ClipCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PlayerWorld::Get().ready) << "the plug-ins are missing";
        m_params.m_converting = 0;
        m_player.SetParameter(&m_params);
        m_player.SetVideoWindow(&m_window);
        for (const auto& plugin : CPluginManager::Instance()->m_plugins)
            if (plugin->m_renderFilter)
            {
                m_renderer = dynamic_cast<IRendererProbe*>(plugin->m_renderFilter);
                m_clock = dynamic_cast<IRendererManualClock*>(plugin->m_renderFilter);
                m_render = dynamic_cast<IMMRenderFilter*>(plugin->m_renderFilter);
            }
        ASSERT_TRUE(m_renderer && m_clock && m_render);
    }

    void TearDown() override
    {
        m_player.Stop();
        m_clock->UseManualClock(false);
    }

    qvtest::MessageRecorder m_messages;
    qvtest::PlayerRecorder m_listener;
    CParameterManager m_params;
    MMVideoWindow m_window{0, 320, 180};
    CMMPlayer m_player{&m_listener};
    IRendererProbe* m_renderer = nullptr;
    IRendererManualClock* m_clock = nullptr;
    IMMRenderFilter* m_render = nullptr;
};

TEST_P(PlayerPaceTest, EachPictureComesAtItsTime)
{
    const ClipCase& c = GetParam();
    const fs::path clip = PlayerWorld::Get().media / c.file;
    ASSERT_TRUE(MakeClip(clip, c.sound));
    // Without a device the renderer keeps time by its clock alone, which the test moves.
    qvtest::ScopedEnv device("QV_RENDERER_SOUND_DEVICE", "none");
    MediaFileInfo file{};
    ASSERT_EQ(ProbeMediaFile(*CPluginManager::Instance(), wxString::FromUTF8(clip.string()), file),
              MediaProbeResult::Ready);

    // The clock stands still until the test moves it, a picture's time at a time; the first
    // sample to arrive sets where it starts.
    m_clock->UseManualClock(true);
    ASSERT_EQ(m_player.Open(&file), 0);
    ASSERT_EQ(m_player.Play(), 0);
    ASSERT_TRUE(m_renderer->WaitForProbe([](const RendererProbeState& s)
                                         { return s.samplesTaken > 0; },
                                         kWaitMs));
    const int64_t last = int64_t(kSeconds * 1000000) - 2 * kFrame;
    for (int64_t clock = m_render->GetCurrentTime(); clock <= last;
         clock = m_render->GetCurrentTime())
    {
        // The picture of this moment is due: it is shown, not one from a while ago.
        ASSERT_TRUE(m_renderer->WaitForProbe([&](const RendererProbeState& s)
                                             { return s.lastShownStart > clock - kFrame; },
                                             kWaitMs))
            << "at " << clock << " us the last picture shown is from "
            << m_renderer->GetProbeState().lastShownStart << " us";
        ASSERT_LE(m_renderer->GetProbeState().lastShownStart, clock) << "a picture came early";
        const uint64_t nudge = m_clock->AdvanceClock(kFrame);
        ASSERT_TRUE(m_renderer->WaitForProbe([&](const RendererProbeState& s)
                                             { return s.settled >= nudge; },
                                             kWaitMs));
    }
    EXPECT_TRUE(m_messages.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Clips, PlayerPaceTest,
    testing::Values(ClipCase{"Mp4Aac", "aac.mp4", "aac"},
                    ClipCase{"Mp4Mp3", "mp3.mp4", "libmp3lame"},
                    ClipCase{"MkvOpus", "opus.mkv", "libopus"}),
    [](const testing::TestParamInfo<ClipCase>& instance) { return std::string(instance.param.name); });
} // namespace
