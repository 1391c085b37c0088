// The muxer and its encoding job against an SDK that misbehaves in ways the stand-in does not:
// a job that never reports "started" or "done", and calls that succeed without an object.
#include "engine/ParameterManager.h"
#include "realmedia_plugin/RMEncoder.h"
#include "realmedia_plugin/RMMuxerFilter.h"
#include "realmedia_plugin/RMMuxerInPins.h"
#include "tests/realmedia/MediaHelpers.h"

#include <gtest/gtest.h>

using namespace qvtest;

namespace
{
// Each test gets its own temporary folder holding a copy of the fake SDK at tools/encsession.so,
// and a muxer that is given video-only parameters; the constructor and destructor do the work, and
// the destructor puts back the process-wide SDK settings.
class MisbehavingSdkTest : public testing::Test
{
protected:
    MisbehavingSdkTest() : m_temp("qv-rm-fake")
    {
        fs::create_directories(m_temp / "tools");
        fs::copy_file(QV_FAKE_SDK, m_temp / "tools" / "encsession.so");
        // SetSdkFolder is static, so it holds for every CRMEncoder made later in the process; the
        // destructor sets it back to "" so later tests don't load this folder.
        CRMEncoder::SetSdkFolder(m_temp.Path().string() + "/");
        // With both waits at 200 ms, the no-started and no-done cases fail after a short wait
        // instead of hanging; the destructor restores the default limits.
        CRMEncoder::SetWaitLimits(std::chrono::milliseconds(200), std::chrono::milliseconds(200));
        // Only video is enabled, matching ConnectVideo, which connects pin 0 alone.
        m_params.m_V_Enable = 1;
        m_params.m_A_Enable = 0;
        m_muxer.SetParameter(&m_params);
    }
    ~MisbehavingSdkTest() override
    {
        // Close and Reset run even when the test has already closed the muxer, which
        // StopAndCloseTolerateAMuxerWithoutPinsOrEncoder shows is accepted.
        m_muxer.Close();
        m_muxer.Reset();
        CRMEncoder::SetSdkFolder("");
        CRMEncoder::SetWaitLimits(CRMEncoder::DEFAULT_START_LIMIT, CRMEncoder::DEFAULT_DONE_LIMIT);
    }
    // The tests expect 0 when the output is accepted and -1 when it is refused.
    int SetOutput() { return m_muxer.SetOutputFile((m_temp.Path() / "out.rm").wstring().c_str()); }
    int ConnectVideo()
    {
        IMMPin* pin = nullptr;
        m_muxer.GetPin(0, &pin);
        // A null peer is passed with the fixture's video type; -1 means the muxer had no pin 0,
        // which can't be mistaken for a result of ReceiveConnection.
        return pin ? pin->ReceiveConnection(nullptr, &m_video.type) : -1;
    }

    TempDir m_temp;
    CParameterManager m_params;
    CRMMuxerFilter m_muxer;
    VideoType m_video{2, 2, 25, 1};
};
} // namespace

TEST_F(MisbehavingSdkTest, AJobThatNeverStartsFailsRunWithTheCatchAllCode)
{
    // The variable is set before SetOutput, because the fake SDK reads it only when its job
    // factory is created.
    ScopedEnv behaviour("QV_FAKESDK", "no-started");
    ASSERT_EQ(SetOutput(), 0);
    ASSERT_EQ(ConnectVideo(), 0);
    // The start event never comes, so Run gives up after the 200 ms start limit, leaves the muxer
    // stopped with its video pin inactive, and Close still succeeds.
    EXPECT_EQ(m_muxer.Run(), MM_E_OTHER);
    EXPECT_EQ(m_muxer.GetState(), MM_STATE_STOPPED);
    EXPECT_EQ(m_muxer.GetVideoPin()->IsActive(), 0);
    EXPECT_EQ(m_muxer.Close(), 0);
}

TEST_F(MisbehavingSdkTest, AJobThatNeverReportsItsEndIsGivenUpByStop)
{
    ScopedEnv behaviour("QV_FAKESDK", "no-done");
    ASSERT_EQ(SetOutput(), 0);
    ASSERT_EQ(ConnectVideo(), 0);
    ASSERT_EQ(m_muxer.Run(), 0);
    Sample frame(6, 0, 40000);
    EXPECT_EQ(m_muxer.GetVideoPin()->Receive(frame.Get()), 0);
    EXPECT_EQ(m_muxer.GetVideoPin()->EndOfStream(), 0);

    // The pin's end of stream is accepted, but the done event never comes, so Stop waits out the
    // done limit and reports MM_E_OTHER while still ending in the stopped state.
    EXPECT_EQ(m_muxer.Stop(), MM_E_OTHER);
    EXPECT_EQ(m_muxer.GetState(), MM_STATE_STOPPED);
    EXPECT_EQ(m_muxer.Stop(), 0) << "the graph's second Stop finds it stopped";
    EXPECT_EQ(m_muxer.Close(), 0);
    EXPECT_EQ(m_muxer.Reset(), 0);
}

TEST_F(MisbehavingSdkTest, AJobThatReportsItsEndCompletesWithinTheLimits)
{
    // An empty list switches off every misbehaviour, so the single enabled pin's end of stream
    // makes the fake SDK send its done event and Stop returns 0 well within the limit.
    ScopedEnv behaviour("QV_FAKESDK", "");
    ASSERT_EQ(SetOutput(), 0);
    ASSERT_EQ(ConnectVideo(), 0);
    ASSERT_EQ(m_muxer.Run(), 0);
    EXPECT_EQ(m_muxer.GetVideoPin()->EndOfStream(), 0);
    EXPECT_EQ(m_muxer.Stop(), 0);
}

TEST_F(MisbehavingSdkTest, AMissingProfileOrAudienceFailsTheSetup)
{
    // Each null object makes SetOutput fail with no pins left behind; Close, Reset and
    // SetParameter bring the muxer back to a fresh state for the next name.
    for (const char* missing : {"null-output-profile", "null-media-profile", "null-audience"})
    {
        SCOPED_TRACE(missing);
        ScopedEnv behaviour("QV_FAKESDK", missing);
        EXPECT_EQ(SetOutput(), -1);
        int pins = -1;
        m_muxer.GetPinCount(&pins);
        EXPECT_EQ(pins, 0);
        m_muxer.Close();
        m_muxer.Reset();
        m_muxer.SetParameter(&m_params);
    }
}

TEST_F(MisbehavingSdkTest, StopAndCloseTolerateAMuxerWithoutPinsOrEncoder)
{
    // No ScopedEnv and no SetOutput here: every call except Run must succeed on an empty muxer,
    // and Close may be repeated.
    EXPECT_EQ(m_muxer.Run(), MM_E_OTHER) << "nothing to run without an output";
    EXPECT_EQ(m_muxer.Pause(), 0);
    EXPECT_EQ(m_muxer.Stop(), 0);
    EXPECT_EQ(m_muxer.Close(), 0);
    EXPECT_EQ(m_muxer.Close(), 0);
    EXPECT_EQ(m_muxer.Reset(), 0);
}

TEST_F(MisbehavingSdkTest, ASecondOutputBeforeCloseIsRefused)
{
    ScopedEnv behaviour("QV_FAKESDK", "");
    ASSERT_EQ(SetOutput(), 0);
    IMMPin* before = nullptr;
    m_muxer.GetPin(0, &before);
    // The refused second output must not rebuild the pins, so pin 0 keeps the same address.
    EXPECT_EQ(SetOutput(), -1);
    IMMPin* after = nullptr;
    m_muxer.GetPin(0, &after);
    EXPECT_EQ(after, before) << "the pins the host may hold stay alive";
}

TEST(AccessPathTest, AFolderTooLongForTheBlockFailsTheLoadCleanly)
{
    TempDir temp("qv-rm-long");
    // Four entries of this folder cannot fit into the 2048-byte block.
    fs::path folder = temp.Path();
    // Each pass adds a 200-character level, so the folder is at least 603 characters longer than
    // the temporary root; four copies come to more than 2412 bytes, over 2048.
    for (int i = 0; i < 3; ++i)
        folder /= std::string(200, char('a' + i));
    fs::create_directories(folder / "tools");
    fs::copy_file(QV_FAKE_SDK, folder / "tools" / "encsession.so");
    CRMEncoder::SetSdkFolder(folder.string() + "/");
    CRMEncoder encoder;
    // LoadSdk fails with E_FAIL and doesn't load the library.
    EXPECT_EQ(encoder.LoadSdk(), E_FAIL);

    // The same SDK in a short folder loads.
    TempDir shortTemp("qv-rm-short");
    fs::create_directories(shortTemp / "tools");
    fs::copy_file(QV_FAKE_SDK, shortTemp / "tools" / "encsession.so");
    // The folder has no trailing slash here, yet the load still succeeds.
    CRMEncoder::SetSdkFolder(shortTemp.Path().string());
    CRMEncoder other;
    EXPECT_EQ(other.LoadSdk(), S_OK);
    CRMEncoder::SetSdkFolder("");
}

TEST(EngineCodeTest, StartResultsMapToEngineCodes)
{
    struct Case
    {
        // The codes are kept unsigned because they lie above the signed range, and are cast to
        // HRESULT only at the call.
        uint32_t hr;
        int code;
    };
    // Each listed failure has its own code except 0x80004005 and 0x80070057, which both give
    // -10001; success (0) gives 0.
    const Case cases[] = {
        {0x80040252u, -800}, {0x80040258u, -801},   {0x80040253u, -802},   {0x80041903u, -10000},
        {0x8007000Eu, -100}, {0x80004005u, -10001}, {0x80070057u, -10001}, {0u, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CRMEncoder::EngineCodeFromHResult(static_cast<HRESULT>(c.hr)), c.code)
            << std::hex << c.hr;
}
