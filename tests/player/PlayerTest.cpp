// The preview player over the synthetic source, transform and renderer.
#include "tests/converter/SynthHarness.h"

#include "engine/MMPlayer.h"
#include "engine/ParameterManager.h"
#include "tests/converter/Recorders.h"
#include "tests/plugins/synthetic/common/SynthMedia.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using qvtest::CallLine;
using qvtest::SynthPlugins;

std::string Text(const wchar_t* text)
{
    return wxString(text).utf8_string();
}

// Searches the log from the end for the last Close and the last Reset. It is true only when both
// exist and that Reset comes after that Close. For example, Open, Close, Reset reversed puts Reset
// at 0 and Close at 1, so the result is true; a log ending Reset, Close gives false.
bool EndsClosedAndReset(const std::vector<CallLine>& calls)
{
    auto close = std::find_if(calls.rbegin(), calls.rend(),
                              [](const CallLine& c) { return c.operation == "Close"; });
    auto reset = std::find_if(calls.rbegin(), calls.rend(),
                              [](const CallLine& c) { return c.operation == "Reset"; });
    return close != calls.rend() && reset != calls.rend() && reset < close;
}

// Each test gets its own temp folder, recorders, parameter set and window. m_player is declared
// last, so it is built after the listener it is given and destroyed before it.
class PlayerTest : public testing::Test
{
protected:
    PlayerTest()
    {
        m_params.m_converting = 0;
        m_player.SetParameter(&m_params);
        m_player.SetVideoWindow(&m_window);
    }
    // Stop runs before any member is destroyed. A test that fails mid-play therefore ends its
    // chain while the recorders and window are still alive.
    ~PlayerTest() override { m_player.Stop(); }

    // The synthetic plug-ins and their call log are shared by every test, which is why tests call
    // ClearLog before the steps they check.
    static SynthPlugins& Synth() { return SynthPlugins::Get(); }

    // Every test writes the same clip.syn in its own folder. The body is the synthetic file's
    // settings, one key=value per line.
    std::unique_ptr<MediaFileInfo> MakeFile(const std::string& body)
    {
        return Synth().MakeFile(m_dir / "clip.syn", body);
    }

    IMMRenderFilter* Renderer() const
    {
        return dynamic_cast<IMMRenderFilter*>(Synth().renderer->m_renderFilter);
    }

    // Plays a file that stays running once everything is pushed (block=1), and waits for the
    // renderer to have its last sample: the synthetic renderer's position is the start of the
    // last sample it got, and the file's schedule says which one that is.
    void PlayToTheEnd(MediaFileInfo* file)
    {
        synth::SynthMedia media;
        ASSERT_TRUE(synth::LoadSynthMedia(Text(file->srcPath), media));
        // The schedule covers only the file's range, so lastStart is the start of the last sample
        // the renderer will get for that range.
        synth::SampleSchedule schedule(media, file->rangeStart, file->rangeEnd);
        // Starting at -1 means an empty schedule fails the ASSERT_GT below instead of waiting for
        // a start that never comes.
        int64_t lastStart = -1;
        for (synth::SampleSlot slot; schedule.Next(slot);)
            lastStart = std::max(lastStart, slot.start);
        ASSERT_GT(lastStart, 0);

        ASSERT_EQ(m_player.Open(file), 0);
        ASSERT_EQ(m_player.Play(), 0);
        // Polls every 2 ms for up to 60 s. The assertion after the loop turns a timeout into a
        // failure with its message rather than a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Renderer()->GetCurrentTime() != lastStart &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(Renderer()->GetCurrentTime(), lastStart) << "the renderer got the last sample";
    }

    qvtest::TempDir m_dir{"qv-player"};
    qvtest::MessageRecorder m_messages;
    qvtest::PlayerRecorder m_listener;
    CParameterManager m_params;
    MMVideoWindow m_window{0x2a, 320, 240};
    CMMPlayer m_player{&m_listener};
};

TEST_F(PlayerTest, VolumeIsAPercentageClampedAndScaled)
{
    // The stored volume is the percentage clamped to 0..100, then scaled to 0..256 with the
    // fraction dropped: 75 gives 192, 1 gives 2 (2.56), and 99 gives 253 (253.44). 150, -5 and the
    // int extremes must land on 256 or 0.
    const std::vector<std::pair<int, int>> cases = {
        {75, 192}, {0, 0},     {100, 256}, {50, 128},    {1, 2},
        {99, 253}, {150, 256}, {-5, 0},    {INT_MIN, 0}, {INT_MAX, 256}};
    for (const auto& [percent, stored] : cases)
    {
        // Out-of-range percentages are accepted with 0; only the stored value shows the clamp.
        EXPECT_EQ(m_player.SetVolume(percent), 0);
        EXPECT_EQ(m_player.GetVolume(), stored) << percent;
    }
}

TEST_F(PlayerTest, OpenHandsTheRendererWindowAndVolumeAndLaterChanges)
{
    auto file = MakeFile("duration_ms=200\n");
    m_player.SetVolume(75);
    // Clearing here means only the calls made by Open and after are counted, although the volume
    // was set before Open.
    Synth().ClearLog();

    ASSERT_EQ(m_player.Open(file.get()), 0);
    m_player.SetVolume(50);
    MMVideoWindow resized{0x2a, 640, 480};
    m_player.SetVideoWindow(&resized);

    const auto calls = qvtest::CallsOf(Synth().ReadLog(), "renderer");
    std::vector<std::string> volumeAndWindow;
    for (const CallLine& call : calls)
    {
        if (call.operation == "SetVolume" || call.operation == "SetVideoWindow")
            volumeAndWindow.push_back(call.operation + " " + call.args);
    }
    // Open hands the window (width 320) and then the volume set before Open (192); each later
    // change is passed on at once, giving four calls in that order.
    ASSERT_EQ(volumeAndWindow.size(), 4u) << testing::PrintToString(volumeAndWindow);
    EXPECT_EQ(volumeAndWindow[0].rfind("SetVideoWindow", 0), 0u);
    EXPECT_NE(volumeAndWindow[0].find("320"), std::string::npos);
    EXPECT_EQ(volumeAndWindow[1], "SetVolume 192");
    EXPECT_EQ(volumeAndWindow[2], "SetVolume 128");
    EXPECT_NE(volumeAndWindow[3].find("640"), std::string::npos);
    // Hands back the fixture's window, which outlives the destructor's Stop, so the last window
    // given to the player is not the local resized.
    m_player.SetVideoWindow(&m_window);
}

TEST_F(PlayerTest, SeekGoesToRendererTransformSourceInThatOrder)
{
    auto file = MakeFile("duration_ms=10000\nblock=1\n");
    // A player with nothing open refuses a seek.
    EXPECT_EQ(m_player.Seek(50), -1);
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(file.get()));
    Synth().ClearLog();

    // Seek takes a percentage of the file: 50 % of 10000 ms is 5000000 us, the argument each
    // seekable filter must get.
    EXPECT_EQ(m_player.Seek(50), 0);

    std::vector<std::string> expected;
    // Only filters that implement IMMSeek are expected, in the order renderer, transform, source.
    // ASSERT_FALSE below makes sure the comparison checks at least one.
    const std::pair<const char*, IMMFilter*> filters[] = {
        {"renderer", Synth().renderer->m_renderFilter},
        {"transform", Synth().transform->m_transFilter},
        {"source", Synth().source->m_sourceFilter}};
    for (const auto& [name, filter] : filters)
    {
        if (dynamic_cast<IMMSeek*>(filter))
            expected.push_back(std::string(name) + " 5000000");
    }
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> seeks;
    for (const CallLine& call : Synth().ReadLog())
    {
        if (call.operation == "Seek")
            seeks.push_back(call.filter + " " + call.args);
    }
    EXPECT_EQ(seeks, expected);

    m_player.Stop();
    // After Stop the chain is gone, so seeking is refused again.
    EXPECT_EQ(m_player.Seek(50), -1);
}

TEST_F(PlayerTest, PositionFollowsTheRenderer)
{
    auto file = MakeFile("duration_ms=1000\nblock=1\n");
    // The range is in microseconds. The position is the renderer's time as a percentage of it; for
    // example, a time of 960000 us gives 96.0 and 0 elapsed seconds, because that count is whole
    // seconds.
    file->rangeStart = 0;
    file->rangeEnd = 1000000;
    EXPECT_EQ(m_player.GetPosition(), 0);
    EXPECT_EQ(m_player.GetElapsedSeconds(), 0);
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(file.get()));

    const int64_t played = Renderer()->GetCurrentTime();
    ASSERT_GT(played, 0);
    EXPECT_DOUBLE_EQ(m_player.GetPosition(), static_cast<double>(played) / 1000000 * 100);
    EXPECT_EQ(m_player.GetElapsedSeconds(), played / 1000000);

    m_player.Stop();
    // After Stop both the position and the elapsed seconds read 0 again.
    EXPECT_EQ(m_player.GetPosition(), 0);
    EXPECT_EQ(m_player.GetElapsedSeconds(), 0);
}

TEST_F(PlayerTest, PositionIsUnknownBeforeTheRendererHasASample)
{
    // Without block=1 the file is not held running. Pausing straight after Open leaves the
    // renderer with no sample, so its time is -1 and the player reports -1 rather than 0.
    auto file = MakeFile("duration_ms=1000\n");
    file->rangeStart = 0;
    file->rangeEnd = 1000000;
    ASSERT_EQ(m_player.Open(file.get()), 0);
    ASSERT_EQ(m_player.Pause(), 0);
    ASSERT_EQ(Renderer()->GetCurrentTime(), -1);
    EXPECT_EQ(m_player.GetPosition(), -1);
}

// An open-ended range runs to the end of the file, so the position counts against the whole
// duration (otherwise the seek bar would never move for an ordinary file).
TEST_F(PlayerTest, OpenEndedRangeRunsToTheEndOfTheFile)
{
    auto file = MakeFile("duration_ms=1000\nblock=1\n");
    // MakeFile leaves the range open-ended; the duration is 1000 ms in microseconds.
    ASSERT_EQ(file->rangeEnd, MM_TIME_NONE);
    ASSERT_EQ(file->duration, 1000000);
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(file.get()));
    const int64_t played = Renderer()->GetCurrentTime();
    ASSERT_GT(played, 0);
    EXPECT_DOUBLE_EQ(m_player.GetPosition(), static_cast<double>(played) / 1000000 * 100);
}

TEST_F(PlayerTest, SnapshotNeedsARunningChain)
{
    // Without Open there is no chain to take a picture from, so the call answers -1.
    EXPECT_EQ(m_player.SaveSnapshot((m_dir / "shot.jpg").wstring().c_str()), -1);
}

TEST_F(PlayerTest, EndOfStreamReportsNullAndReleasesTheChain)
{
    auto file = MakeFile("duration_ms=200\n");
    ASSERT_EQ(m_player.Open(file.get()), 0);
    Synth().ClearLog();
    ASSERT_EQ(m_player.Play(), 0);

    // A 200 ms file ends by itself. The listener gets one event carrying null, and each filter's
    // log must end in Close followed by Reset.
    ASSERT_TRUE(m_listener.WaitEvents(1));
    EXPECT_EQ(m_listener.Events(), std::vector<MediaFileInfo*>{nullptr});
    EXPECT_EQ(m_player.GetState(), MM_STATE_STOPPED);
    const auto log = Synth().ReadLog();
    for (const char* filter : {"source", "transform", "renderer"})
        EXPECT_TRUE(EndsClosedAndReset(qvtest::CallsOf(log, filter))) << filter;
    EXPECT_EQ(file->failed, 0);
}

TEST_F(PlayerTest, StreamingFailureLooksLikeTheEnd)
{
    // fail=stream makes the synthetic file fail while streaming. The player reports a null event
    // as at the end, and does not mark the file failed or give it error text.
    auto file = MakeFile("duration_ms=400\nfail=stream\n");
    ASSERT_EQ(m_player.Open(file.get()), 0);
    ASSERT_EQ(m_player.Play(), 0);

    ASSERT_TRUE(m_listener.WaitEvents(1));
    EXPECT_EQ(m_listener.Events(), std::vector<MediaFileInfo*>{nullptr});
    EXPECT_EQ(file->failed, 0);
    EXPECT_EQ(Text(file->errorText), "");
}

struct StartFailure
{
    // The text is "run:CODE" or "pause:CODE": the step that should fail and the code it answers
    // with.
    const char* control; // synth_renderer_fail
    const char* text;
};

class PlayerStartFailureTest : public PlayerTest, public testing::WithParamInterface<StartFailure>
{
};

TEST_P(PlayerStartFailureTest, MarksTheFileAndReleasesTheChain)
{
    const StartFailure& c = GetParam();
    m_params.SetCustomValue(L"synth_renderer_fail", wxString::FromUTF8(c.control).ToStdWstring());
    auto file = MakeFile("duration_ms=200\n");
    ASSERT_EQ(m_player.Open(file.get()), 0);
    Synth().ClearLog();

    // The "pause" prefix (rfind at 0 is a starts-with test) picks Pause instead of Play.
    const bool pausing = std::string(c.control).rfind("pause", 0) == 0;
    EXPECT_EQ(pausing ? m_player.Pause() : m_player.Play(), -1);

    // A start failure reports the file itself, not null, marks it failed with the text for its
    // code, and shows no message box.
    EXPECT_EQ(m_listener.Events(), std::vector<MediaFileInfo*>{file.get()});
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), c.text);
    EXPECT_EQ(m_player.GetState(), MM_STATE_STOPPED);
    const auto log = Synth().ReadLog();
    for (const char* filter : {"source", "transform", "renderer"})
        EXPECT_TRUE(EndsClosedAndReset(qvtest::CallsOf(log, filter))) << filter;
    EXPECT_TRUE(m_messages.Texts().empty());
}

// Some codes share a text: -801 and -802, and -1 with -10001. The name lambda makes gtest-valid
// names, for example "run:-800" becomes "run_m800".
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerStartFailureTest,
    testing::Values(
        StartFailure{"run:-800",
                     "Can not find codecs, please download and install the newest codec packages."},
        StartFailure{"run:-801", "Open codecs failed, please check your output settings."},
        StartFailure{"run:-802", "Open codecs failed, please check your output settings."},
        StartFailure{"run:-1000", "Can not find the video codec, please download and install the "
                                  "newest codec packages."},
        StartFailure{"run:-1001", "Open video codec failed, please check your output settings."},
        StartFailure{"run:-1002", "Open video codec failed, please check your output settings."},
        StartFailure{"run:-1010", "Can not find the audio codec, please download and install the "
                                  "newest codec packages."},
        StartFailure{"run:-1011", "Open audio codec failed, please check your output settings."},
        StartFailure{"run:-1012", "Open audio codec failed, please check your output settings."},
        StartFailure{"run:-2001",
                     "Create encoding profile failed, please check your output settings."},
        StartFailure{"run:-10000",
                     "The output format is invalid, please check your output settings."},
        StartFailure{"run:-10001", "Unexpected exeption, please check your output settings."},
        StartFailure{"run:-1", "Unexpected exeption, please check your output settings."},
        StartFailure{"pause:-1000", "Can not find the video codec, please download and install "
                                    "the newest codec packages."}),
    [](const testing::TestParamInfo<StartFailure>& instance)
    {
        std::string name = instance.param.control;
        std::replace(name.begin(), name.end(), ':', '_');
        std::replace(name.begin(), name.end(), '-', 'm');
        return name;
    });

struct OpenFailure
{
    const char* label;
    const char* body;
    // A null pointer leaves the transform without a failure setting.
    const wchar_t* transformFail; // synth_transform_fail, or null
    bool noDecoder;
    const char* box; // "" for none; %in is the file's path
    // The filters Open must leave closed and reset; any other filter must have no calls in the log
    // at all.
    std::vector<std::string> touched;
};

class PlayerOpenFailureTest : public PlayerTest, public testing::WithParamInterface<OpenFailure>
{
};

TEST_P(PlayerOpenFailureTest, ReleasesEveryTouchedFilter)
{
    const OpenFailure& c = GetParam();
    if (c.transformFail)
        m_params.SetCustomValue(L"synth_transform_fail", c.transformFail);
    auto file = MakeFile(c.body);
    if (c.noDecoder)
        file->decoder = nullptr;
    Synth().ClearLog();

    EXPECT_EQ(m_player.Open(file.get()), -1);

    // "%in" is three characters long and stands for the clip's path in the expected message.
    std::string box = c.box;
    const size_t at = box.find("%in");
    if (at != std::string::npos)
        box.replace(at, 3, (m_dir / "clip.syn").string());
    // An empty box string means no message box may be shown.
    EXPECT_EQ(m_messages.Texts(),
              box.empty() ? std::vector<std::string>{} : std::vector<std::string>{box});
    EXPECT_EQ(m_player.GetState(), MM_STATE_STOPPED);
    const auto log = Synth().ReadLog();
    for (const char* filter : {"source", "transform", "renderer"})
    {
        const auto calls = qvtest::CallsOf(log, filter);
        const bool touched =
            std::find(c.touched.begin(), c.touched.end(), filter) != c.touched.end();
        // A touched filter must end with Close then Reset; an untouched one must have an empty
        // call log.
        EXPECT_TRUE(touched ? EndsClosedAndReset(calls) : calls.empty())
            << filter << (touched ? " not released: " : " touched: ")
            << testing::PrintToString(qvtest::Operations(calls));
    }
    // After a failed Open, Play finds no chain and answers -1.
    EXPECT_EQ(m_player.Play(), -1);
}

// A missing decoder touches nothing, and a source that fails to open touches only the source; both
// show a box. A transform failing SetParameter, or a file with no pins, touches all three filters
// silently.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerOpenFailureTest,
    testing::Values(OpenFailure{"NoDecoder",
                                "",
                                nullptr,
                                true,
                                "Loading player filters failed. Did you install Quorvex plugins??",
                                {}},
                    OpenFailure{"SourceOpen",
                                "fail=open\n",
                                nullptr,
                                false,
                                "Can not play '%in', unsupported format.",
                                {"source"}},
                    OpenFailure{"TransformSetParameter",
                                "",
                                L"setparam",
                                false,
                                "",
                                {"source", "transform", "renderer"}},
                    OpenFailure{"NoPinsToConnect",
                                "video=none\naudio=none\n",
                                nullptr,
                                false,
                                "",
                                {"source", "transform", "renderer"}}),
    [](const testing::TestParamInfo<OpenFailure>& instance)
    { return std::string(instance.param.label); });
} // namespace
