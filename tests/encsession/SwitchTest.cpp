// The test switches: QV_ENCSDK_RECORD writes down every call, QV_ENCSDK_FAIL makes a named
// call fail with a chosen code, QV_ENCSDK_NO_EVENT keeps job events back.

#include "tests/encsession/SdkHarness.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace enctest;

namespace
{

// Sets an environment variable for one test and removes it afterwards.
class ScopedEnv
{
public:
    // setenv with overwrite 1 replaces any value already set. Only the pointer is stored, so the
    // name must outlive this object; every caller in this file passes a string literal.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        setenv(name, value.c_str(), 1);
    }
    // Removes the variable outright, so a value it had before the test is not put back.
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

// std::getline splits at each '\n' and drops it. A trailing newline adds no empty last element.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// True when `wanted` appear in `lines` in this order (not necessarily next to each other).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted)
{
    // `at` only moves forward, and each match is stepped past, so every wanted line must occur
    // after the previous match. For example, lines {a, b, a} satisfy wanted {a, a}, but wanted {b,
    // b} fails at the second b.
    size_t at = 0;
    for (const auto& want : wanted)
    {
        while (at < lines.size() && lines[at] != want)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: \"" << want << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// This is 32-bit FNV-1a. The uint32_t product wraps modulo 2^32, and the result is printed as
// eight lowercase hex digits, which fit in the 16-byte buffer with the NUL. Empty input yields the
// starting value itself, 811c9dc5.
std::string Fnv(const std::vector<uint8_t>& bytes)
{
    uint32_t hash = 2166136261u;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

class EncSessionSwitch : public testing::Test
{
protected:
    // Each test gets its own file name in the temporary folder. Fields not set here keep the
    // JobSettings defaults, and the recorded-call test hard-codes values such as 320 240 that must
    // match them.
    JobSettings Settings(const std::string& name) const
    {
        JobSettings settings;
        settings.path = (dir_ / (name + ".rm")).string();
        settings.metadata = {{"Title", "Recorded"}};
        return settings;
    }

    // dir_ is declared before library_, so it is destroyed after it.
    qvtest::TempDir dir_{"qv-encswitch"};
    SdkLibrary library_;
};

TEST_F(EncSessionSwitch, RecordsEveryCallWithItsArguments)
{
    // ScopedEnv is created before the job so the job sees the variable, and it lives to the end of
    // the test.
    const std::string record = (dir_ / "calls.txt").string();
    ScopedEnv env("QV_ENCSDK_RECORD", record);
    JobSettings settings = Settings("recorded");
    {
        SdkJob job(library_, settings);
        ASSERT_EQ(job.Setup(), S_OK);
        ASSERT_EQ(job.ConfigurePins(), S_OK);
        ASSERT_EQ(job.Start(), S_OK);
        // The end-of-stream samples are recorded at start=200 for the 200000 passed here. The
        // single frame at frame rate 25 is timed 0 to 40.
        ASSERT_EQ(job.Encode(0, 200000, true), S_OK);
    }
    const std::vector<std::string> lines = Lines(qvtest::ReadBytes(record));
    // Frame 0 is rebuilt and hashed so it can be compared with the fnv= field. A 320 x 240 YV12
    // frame is 320 * 240 * 1.5 = 115200 bytes, matching size=115200.
    const std::string firstFrame = Fnv(MakeYv12(settings.width, settings.height, 0));
    // Extra recorded lines between these are allowed, so only the presence and relative order of
    // these calls is checked.
    EXPECT_TRUE(InOrder(
        lines,
        {"SetDLLAccessPath DT_Plugins=/opt/qv/plugins DT_Codecs=/opt/qv/codecs "
         "DT_EncSDK=/opt/qv/tools DT_Common=/opt/qv/common",
         "HXTCreateJobFactory",
         "EncJobFactory.CreateInstance EncJob",
         "EncJob.GetEventManager",
         "EncEventManager.Subscribe",
         "EncJobFactory.CreateInstance EncPropertyBag",
         "bag.SetString pluginType=mediaSinkInput",
         "bag.SetBool isRealTime=false",
         "EncJobFactory.BuildInstance EncInput bag 0 0",
         "EncJob.SetInput",
         "EncJobFactory.BuildInstance EncOutputProfile none 0 0",
         "bag.SetString filename=" + settings.path,
         "EncOutputProfile.AddDestination",
         "EncJob.GetOutputProfile 0",
         "EncMediaProfile.SetString videoMode=normal",
         "EncJobFactory.CreateInstance EncAudience",
         "EncAudience.Initialize 0 0",
         "EncAudience.SetString name=Real Media Plugin",
         "EncAudience.SetUINT avgBitrate=1000000",
         "EncAudience.SetUINT maxBitrate=4000000",
         "bag.SetString pluginType=videoStream",
         "bag.SetString codecName=rv9",
         "bag.SetDouble maxStartupLatency=4",
         "bag.SetDouble maxFrameRate=30",
         "bag.SetBool enableLossProtection=false",
         "EncAudience.AddStream",
         "bag.SetString pluginType=audioStream",
         "bag.SetUINT codecFlavor=14",
         "bag.SetPropertyBag streamContext",
         "EncMediaProfile.AddAudience",
         "EncJob.GetMetadata",
         "metadata.SetString Title=Recorded",
         "EncInput.GetPin videoInputPin",
         "EncInputPin.QueryInterface EncInputPin",
         "EncInputPin.Enable video 1",
         "EncVideoPinFormat.SetFrameSize 320 240",
         "EncVideoPinFormat.SetColorFormat 25",
         "EncVideoPinFormat.SetFrameRate 25",
         "EncMediaProfile.SetUINT outputWidth=320",
         "EncInput.GetPin audioInputPin",
         "EncInputPin.Enable audio 1",
         "EncAudioPinFormat.SetSampleRate 44100",
         "EncAudioPinFormat.SetSampleFormat 1032",
         "EncAudioPinFormat.SetChannelFormat 3",
         "EncJob.StartEncoding 0",
         "EncJob.Event 0 00000000",
         "EncJobFactory.CreateInstance EncSampleAllocator",
         "EncSampleAllocator.GetSample 115200",
         "EncMediaSample.SetTime 0 40",
         "EncInputPin.EncodeSample video size=115200 start=0 end=40 flags=0 fnv=" + firstFrame,
         "EncMediaSample.Release 0",
         "EncMediaSample.SetFlags 4",
         "EncInputPin.EncodeSample video size=0 start=200 end=200 flags=4",
         "EncInputPin.EncodeSample audio size=0 start=200 end=200 flags=4",
         "EncJob.Event 1 00000000",
         "EncJob.Release 0"}));
}

TEST_F(EncSessionSwitch, SmallSamplesAreRecordedByteForByte)
{
    const std::string record = (dir_ / "bytes.txt").string();
    ScopedEnv env("QV_ENCSDK_RECORD", record);
    JobSettings settings = Settings("bytes");
    // With video off and a single channel, the only EncodeSample line is the audio one.
    settings.video = false;
    settings.sampleRate = 8000;
    settings.channels = 1;
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    // Four bytes pushed at 40000 are recorded with start=40 and end=40. The expected line also
    // carries the bytes themselves as data=0102feff after the hash.
    ASSERT_EQ(job.PushAudio({0x01, 0x02, 0xfe, 0xff}, 40000, 250), S_OK);
    // With a single wanted line, InOrder just searches for that exact line anywhere in the record.
    EXPECT_TRUE(InOrder(Lines(qvtest::ReadBytes(record)),
                        {"EncInputPin.EncodeSample audio size=4 start=40 end=40 flags=0 fnv=" +
                         Fnv({0x01, 0x02, 0xfe, 0xff}) + " data=0102feff"}));
}

// `fault` reads "call:code" with the code in hex, written with or without 0x. A property name can
// be appended to the call, as in bag.SetString.codecName.
struct FaultCase
{
    const char* name;
    const char* fault;
    // The enumerators are 0 to 3 and index the steps array in the test below, so their order must
    // match it.
    enum Step
    {
        Setup,
        Configure,
        Start,
        Encode
    } step;
    HRESULT expected;
};

class EncSessionFault : public EncSessionSwitch, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(EncSessionFault, TheNamedCallFailsWithTheGivenCode)
{
    const FaultCase& c = GetParam();
    ScopedEnv env("QV_ENCSDK_FAIL", c.fault);
    SdkJob job(library_, Settings(c.name));
    // The lambdas capture job by reference and run in array order: Setup, ConfigurePins, Start,
    // Encode.
    const std::function<HRESULT()> steps[4] = {
        [&] { return job.Setup(); }, [&] { return job.ConfigurePins(); },
        [&] { return job.Start(); }, [&] { return job.Encode(0, 200000, true); }};
    HRESULT results[4] = {S_OK, S_OK, S_OK, S_OK};
    // Step 0 always runs. Each later step runs only if the one before it succeeded, so steps after
    // a failure keep their initial S_OK.
    for (int step = 0; step < 4 && (step == 0 || EncSucceeded(results[step - 1])); ++step)
        results[step] = steps[step]();
    // Each step must return the expected code at c.step and S_OK everywhere else. This also holds
    // for steps that never ran, so an earlier unexpected failure is still reported.
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ(results[step], step == c.step ? c.expected : S_OK) << "step " << step;
}

// Each case's name becomes the test name's suffix, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Faults, EncSessionFault,
    testing::Values(
        FaultCase{"AccessPath", "SetDLLAccessPath:80004005", FaultCase::Setup, E_FAIL},
        FaultCase{"Factory", "HXTCreateJobFactory:8007000E", FaultCase::Setup, E_OUTOFMEMORY},
        FaultCase{"Build", "EncJobFactory.BuildInstance:80070057", FaultCase::Setup, E_INVALIDARG},
        FaultCase{"OneProperty", "bag.SetString.codecName:80041903", FaultCase::Setup,
                  ENC_E_INVALID_SETTINGS},
        FaultCase{"PinFormat", "EncVideoPinFormat.SetFrameRate:80040258", FaultCase::Configure,
                  ENC_E_FORMAT_NOT_SUPPORTED},
        FaultCase{"StartCodec", "EncJob.StartEncoding:80040252", FaultCase::Start,
                  ENC_E_CODEC_NOT_FOUND},
        FaultCase{"StartInit", "EncJob.StartEncoding:0x80040253", FaultCase::Start,
                  ENC_E_CODEC_INIT_FAILED},
        FaultCase{"StartSettings", "EncJob.StartEncoding:80041903", FaultCase::Start,
                  ENC_E_INVALID_SETTINGS},
        FaultCase{"Allocator", "EncSampleAllocator.GetSample:8007000E", FaultCase::Encode,
                  E_OUTOFMEMORY},
        FaultCase{"Deliver", "EncInputPin.EncodeSample:80004005", FaultCase::Encode, E_FAIL}),
    [](const testing::TestParamInfo<FaultCase>& instance)
    { return std::string(instance.param.name); });

TEST_F(EncSessionSwitch, AFaultNamedWithItsPropertyLeavesOtherPropertiesAlone)
{
    // Two faults are given at once, separated by a comma.
    ScopedEnv env("QV_ENCSDK_FAIL", "EncAudience.SetString.name:80004005,EncJob.GetInput:80004005");
    Ref<IEncJobFactory> factory;
    ASSERT_EQ(library_.createFactory(factory.Out()), S_OK);
    Ref<IEncAudience> audience;
    ASSERT_EQ(factory->CreateInstance(IID_IEncAudience, audience.OutVoid()), S_OK);
    // Only SetString with the key "name" fails. A different key, or a different setter with the
    // same key, still succeeds.
    EXPECT_EQ(audience->SetString("name", "Real Media Plugin"), E_FAIL);
    EXPECT_EQ(audience->SetString("other", "x"), S_OK);
    EXPECT_EQ(audience->SetUINT("name", 1), S_OK);

    Ref<IEncJob> job;
    ASSERT_EQ(factory->CreateInstance(IID_IEncJob, job.OutVoid()), S_OK);
    Ref<IEncInput> input;
    EXPECT_EQ(job->GetInput(input.Out()), E_FAIL);
    // The failing getter leaves the out reference empty.
    EXPECT_FALSE(input);
}

TEST_F(EncSessionSwitch, AStartFailureFromTheSwitchSendsNoEvent)
{
    ScopedEnv env("QV_ENCSDK_FAIL", "EncJob.StartEncoding:80041903");
    JobSettings settings = Settings("nostart");
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    EXPECT_EQ(job.Start(), ENC_E_INVALID_SETTINGS);
    // Releasing the job before the checks means any event sent on teardown would be counted. The
    // output path must also not exist.
    job.Release();
    EXPECT_TRUE(job.Sink().Events().empty());
    EXPECT_FALSE(std::filesystem::exists(settings.path));
}

struct WithheldCase
{
    const char* name;
    const char* withheld;
    // These are the events the sink must receive, in this order, with the withheld ones left out.
    std::vector<uint32_t> delivered;
};

class EncSessionWithheld : public EncSessionSwitch, public testing::WithParamInterface<WithheldCase>
{
};

TEST_P(EncSessionWithheld, TheJobWorksOnButKeepsTheEventBack)
{
    ScopedEnv env("QV_ENCSDK_NO_EVENT", GetParam().withheld);
    JobSettings settings = Settings(GetParam().name);
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    // 500000 is expected to give a file of about 0.5 s when probed, which shows the job finished
    // its file even with events withheld.
    ASSERT_EQ(job.Encode(0, 500000, true), S_OK);
    // Released first so that the done event, unless withheld, has been delivered before comparing.
    job.Release();

    EXPECT_EQ(job.Sink().Events(), GetParam().delivered);
    ProbeResult probe = Probe(settings.path);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.Duration(), 0.5, 0.05);
    EXPECT_EQ(DecodeErrors(settings.path), "");
}

INSTANTIATE_TEST_SUITE_P(Events, EncSessionWithheld,
                         testing::Values(WithheldCase{"Started", "started", {ENC_EVENT_DONE}},
                                         WithheldCase{"Done", "done", {ENC_EVENT_STARTED}},
                                         WithheldCase{"Both", "started,done", {}},
                                         WithheldCase{
                                             "Neither", "", {ENC_EVENT_STARTED, ENC_EVENT_DONE}}),
                         [](const testing::TestParamInfo<WithheldCase>& instance)
                         { return std::string(instance.param.name); });

} // namespace
