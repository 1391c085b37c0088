// What the RealMedia muxer hands the encoding SDK, read from the stand-in's record: the
// set-up sequence, the stream bags, the pin formats, the samples and the ends of the streams,
// and how the muxer answers the SDK's failures.
#include "tests/realmedia/JobHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace qvtest;

namespace
{
// The record without the lines the stand-in writes when its own last reference goes, and
// without the byte checksum of a sample.
std::vector<std::string> Calls(const std::vector<std::string>& lines)
{
    std::vector<std::string> calls;
    for (std::string line : lines)
    {
        // Release lines with a zero count are dropped wherever they fall, so the expected
        // sequences do not depend on when objects lose their last reference.
        if (line.find(".Release 0") != std::string::npos)
            continue;
        // The text from the space before "fnv=" up to the next space is erased, so "size=6
        // fnv=1a2b data=10" becomes "size=6 data=10"; with no later space, the count passed is
        // huge and erase cuts to the end.
        if (const size_t fnv = line.find(" fnv="); fnv != std::string::npos)
            line.erase(fnv, line.find(' ', fnv + 1) - fnv);
        calls.push_back(line);
    }
    return calls;
}

// The command runs through the shell with stderr merged into stdout, so a missing program shows up
// as the shell's error text rather than as empty output; a failed popen gives an empty string.
std::string RunText(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[512];
        // fread returning 0 ends the loop at end of output or on a read error.
        while (size_t got = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

// Bytes step by 7 from the seed and wrap at 256, so seed 1 gives 1, 8, 15 and so on; successive
// samples get different contents.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}
} // namespace

class SetupSequenceTest : public JobFixture
{
};

TEST_F(SetupSequenceTest, SetupBuildsTheJobInTheDocumentedOrder)
{
    m_params.m_V_Codec = L"rv20";
    m_params.m_A_Codec = L"cook";
    m_params.m_G_FileBitrate = L"384";
    m_params.m_V_FrameRate = L"25";
    m_params.m_G_FileTitle = L"Holiday";
    m_params.m_G_FileAuthor = L"Ann";
    m_params.m_G_FileKeywords = L"sea, sun";
    m_params.m_G_FileComment = L"Día uno";
    m_muxer->SetParameter(&m_params);
    // The path reaches the SDK in UTF-8.
    const std::wstring path = m_tree.Temp().Path().wstring() + L"/Überblick.rm";
    ASSERT_EQ(m_muxer->SetOutputFile(path.c_str()), 0);

    // The expected access paths use the canonical folder, so symbolic links in the temporary path
    // do not cause a mismatch.
    const std::string folder = fs::canonical(m_tree.Folder()).string() + "/";
    // Derived values in this sequence: avgBitrate 384000 is the kilobit value 384 times 1000,
    // maxBitrate 1536000 is four times that, and maxFrameRate 25 comes from V_FrameRate; the
    // filename line carries the path converted to UTF-8.
    const std::vector<std::string> expected = {
        "SetDLLAccessPath DT_Plugins=" + folder + "plugins DT_Codecs=" + folder +
            "codecs DT_EncSDK=" + folder + "tools DT_Common=" + folder + "common",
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
        "EncJob.AddOutputProfile",
        "EncJobFactory.CreateInstance EncPropertyBag",
        "bag.SetString pluginType=fileDestination",
        "bag.SetString pluginName=rn-file-realmedia",
        "bag.SetString filename=" + m_tree.Temp().Path().string() + "/Überblick.rm",
        "EncJobFactory.BuildInstance EncDestination bag 0 0",
        "EncOutputProfile.AddDestination",
        "EncJob.GetOutputProfile 0",
        "EncJobFactory.BuildInstance EncMediaProfile none 0 0",
        "EncOutputProfile.SetMediaProfile",
        "EncMediaProfile.SetString videoMode=normal",
        "EncMediaProfile.SetString audioMode=music",
        "EncJob.GetOutputProfile 0",
        "EncOutputProfile.GetMediaProfile",
        "EncJobFactory.CreateInstance EncAudience",
        "EncAudience.Initialize 0 0",
        "EncAudience.SetString name=Real Media Plugin",
        "EncAudience.SetUINT avgBitrate=384000",
        "EncAudience.SetUINT maxBitrate=1536000",
        "EncJobFactory.CreateInstance EncPropertyBag",
        "bag.SetString pluginType=videoStream",
        "bag.SetString pluginName=rn-videocodec-realvideo",
        "bag.SetString codecName=rv20",
        "bag.SetString encodingType=vbrBitrate",
        "bag.SetString encodingComplexity=high",
        "bag.SetUINT quality=90",
        "bag.SetDouble maxStartupLatency=4",
        "bag.SetDouble maxFrameRate=25",
        "bag.SetDouble maxKeyFrameInterval=10",
        "bag.SetBool enableLossProtection=false",
        "EncJobFactory.BuildInstance EncStream bag 0 0",
        "EncAudience.AddStream",
        "EncJobFactory.CreateInstance EncPropertyBag",
        "bag.SetString pluginType=audioStream",
        "bag.SetString codecName=cook",
        "bag.SetString pluginName=rn-audiocodec-realaudio",
        "bag.SetUINT codecFlavor=14",
        "bag.SetString encodingComplexity=high",
        "EncJobFactory.CreateInstance EncPropertyBag",
        "bag.SetString presentationType=audio-video",
        "bag.SetString audioMode=music",
        "bag.SetPropertyBag streamContext",
        "EncJobFactory.BuildInstance EncStream bag 0 0",
        "EncAudience.AddStream",
        "EncMediaProfile.AddAudience",
        "EncJob.GetMetadata",
        "metadata.SetString Title=Holiday",
        "metadata.SetString Author=Ann",
        "metadata.SetString Keywords=sea, sun",
        "metadata.SetString Description=Día uno",
    };
    // The whole record is compared after Calls strips releases and checksums, so any added,
    // dropped or reordered SDK call fails the test.
    EXPECT_EQ(Calls(Record()), expected);

    int pins = 0;
    m_filter->GetPinCount(&pins);
    // A successful setup leaves both pins, one per enabled stream.
    EXPECT_EQ(pins, 2);
}

TEST_F(SetupSequenceTest, BitRatesAreKilobitsTimesAThousandWithTheMaximumRules)
{
    struct Case
    {
        const wchar_t* average;
        const wchar_t* maximum;
        const char* avg;
        const char* max;
    };
    // Worked rows: an empty average gives 1000 kbit, with four times that as the maximum; a given
    // maximum is doubled, so 800 gives 1600000; "64 kbps" uses its leading 64; text or negative
    // values give 0; 2000000 times 1000 fits, but four times it caps at 4294967295.
    const Case cases[] = {
        {L"", L"", "1000000", "4000000"},
        {L"500", L"800", "500000", "1600000"},
        {L"500", L"", "500000", "2000000"},
        {L"", L"300", "1000000", "600000"},
        {L"64 kbps", L"", "64000", "256000"},
        {L"abc", L"", "0", "0"},
        {L"-5", L"-7", "0", "0"},
        // Computed in 64 bits and held to the 32-bit range.
        {L"2000000", L"", "2000000000", "4294967295"},
        {L"5000000", L"3000000", "4294967295", "4294967295"},
        {L"99999999999999999999", L"", "4294967295", "4294967295"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "average '" << c.average << "' maximum '" << c.maximum << "'");
        m_params.m_G_FileBitrate = c.average;
        m_params.m_G_FileMaxBitrate = c.maximum;
        // The record is cleared per case, so Only sees just the two audience calls of this setup.
        ClearRecord();
        ASSERT_EQ(SetOutput(), 0);
        EXPECT_EQ(
            Only(Record(), {"EncAudience.SetUINT"}),
            (std::vector<std::string>{std::string("EncAudience.SetUINT avgBitrate=") + c.avg,
                                      std::string("EncAudience.SetUINT maxBitrate=") + c.max}));
        // Close and Reset end the job, so the next SetOutput builds a new one from the changed
        // parameters.
        m_filter->Close();
        m_filter->Reset();
    }
}

TEST_F(SetupSequenceTest, TheVideoStreamBagFollowsTheCustomValues)
{
    struct Case
    {
        const wchar_t* codec;
        const wchar_t* frameRate;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> custom;
        std::vector<std::string> bag;
    };
    // The rows give the custom-value mapping: encodingType 1 gives cbr, while 2 or none gives
    // vbrBitrate; complexity 0 gives low, 1 medium, and 7 or none high; loss protection 1 or "yes"
    // is true; an empty frame rate gives 30.
    const Case cases[] = {
        {L"",
         L"",
         {},
         {"codecName=", "encodingType=vbrBitrate", "encodingComplexity=high", "quality=90",
          "maxStartupLatency=4", "maxFrameRate=30", "maxKeyFrameInterval=10",
          "enableLossProtection=false"}},
        {L"rv10",
         L"29.97",
         {{L"encodingType", L"1"},
          {L"encodingComplexity_v", L"0"},
          {L"quality", L"75"},
          {L"maxStartupLatency", L"2.5"},
          {L"maxKeyFrameInterval", L"5"},
          {L"enableLossProtection", L"0"}},
         {"codecName=rv10", "encodingType=cbr", "encodingComplexity=low", "quality=75",
          "maxStartupLatency=2.5", "maxFrameRate=29.97", "maxKeyFrameInterval=5",
          "enableLossProtection=false"}},
        {L"rv20",
         L"15",
         {{L"encodingType", L"2"},
          {L"encodingComplexity_v", L"1"},
          {L"enableLossProtection", L"1"}},
         {"codecName=rv20", "encodingType=vbrBitrate", "encodingComplexity=medium", "quality=90",
          "maxStartupLatency=4", "maxFrameRate=15", "maxKeyFrameInterval=10",
          "enableLossProtection=true"}},
        {L"rv20",
         L"25",
         {{L"encodingComplexity_v", L"7"}, {L"enableLossProtection", L"yes"}},
         {"codecName=rv20", "encodingType=vbrBitrate", "encodingComplexity=high", "quality=90",
          "maxStartupLatency=4", "maxFrameRate=25", "maxKeyFrameInterval=10",
          "enableLossProtection=true"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "codec '" << c.codec << "'");
        // Each case starts from the set's defaults, custom values included, and only video is
        // enabled again, so audio stays off, as the audio-bag check below confirms.
        m_params.Reset();
        m_params.m_V_Enable = 1;
        m_params.m_V_Codec = c.codec;
        m_params.m_V_FrameRate = c.frameRate;
        for (const auto& [name, value] : c.custom)
            m_params.SetCustomValue(name, value);
        ClearRecord();
        ASSERT_EQ(SetOutput(), 0);

        // The cut runs from the video stream's type line up to, not including, the stream build,
        // so only this bag's setters are compared.
        const auto part = Between(Calls(Record()), "bag.SetString pluginType=videoStream",
                                  "EncJobFactory.BuildInstance EncStream");
        std::vector<std::string> expected = {"bag.SetString pluginType=videoStream",
                                             "bag.SetString pluginName=rn-videocodec-realvideo"};
        // The setters line up by index with each case's eight bag entries, so every value must
        // reach the SDK through this exact setter type.
        const char* setters[] = {"SetString", "SetString", "SetString", "SetUINT",
                                 "SetDouble", "SetDouble", "SetDouble", "SetBool"};
        for (size_t i = 0; i < c.bag.size(); ++i)
            expected.push_back(std::string("bag.") + setters[i] + " " + c.bag[i]);
        EXPECT_EQ(part, expected);
        EXPECT_TRUE(Only(Record(), {"bag.SetString pluginType=audioStream"}).empty())
            << "audio is off in this set";
        m_filter->Close();
        m_filter->Reset();
    }
}

TEST_F(SetupSequenceTest, TheAudioStreamBagNamesTheLosslessPluginOnlyForRalf)
{
    struct Case
    {
        const wchar_t* codec;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> custom;
        std::vector<std::string> bag;
    };
    // Only the exact lowercase "ralf" names the lossless plug-in, so "RALF" gets the RealAudio
    // one; the codec flavor defaults to 14; presentationType 1 gives audio-only and audioMode 1
    // gives voice, while other values give the defaults.
    const Case cases[] = {
        {L"ralf",
         {},
         {"bag.SetString codecName=ralf", "bag.SetString pluginName=rn-audiocodec-lossless",
          "bag.SetUINT codecFlavor=14", "bag.SetString encodingComplexity=high",
          "bag.SetString presentationType=audio-video", "bag.SetString audioMode=music"}},
        {L"RALF",
         {},
         {"bag.SetString codecName=RALF", "bag.SetString pluginName=rn-audiocodec-realaudio",
          "bag.SetUINT codecFlavor=14", "bag.SetString encodingComplexity=high",
          "bag.SetString presentationType=audio-video", "bag.SetString audioMode=music"}},
        {L"cook",
         {{L"codecFlavor", L"5"},
          {L"encodingComplexity_a", L"1"},
          {L"presentationType", L"1"},
          {L"audioMode", L"1"}},
         {"bag.SetString codecName=cook", "bag.SetString pluginName=rn-audiocodec-realaudio",
          "bag.SetUINT codecFlavor=5", "bag.SetString encodingComplexity=medium",
          "bag.SetString presentationType=audio-only", "bag.SetString audioMode=voice"}},
        {L"ra_144",
         {{L"encodingComplexity_a", L"0"}, {L"presentationType", L"0"}, {L"audioMode", L"2"}},
         {"bag.SetString codecName=ra_144", "bag.SetString pluginName=rn-audiocodec-realaudio",
          "bag.SetUINT codecFlavor=14", "bag.SetString encodingComplexity=low",
          "bag.SetString presentationType=audio-video", "bag.SetString audioMode=music"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "codec '" << c.codec << "'");
        m_params.Reset();
        m_params.m_A_Enable = 1;
        m_params.m_A_Codec = c.codec;
        for (const auto& [name, value] : c.custom)
            m_params.SetCustomValue(name, value);
        ClearRecord();
        ASSERT_EQ(SetOutput(), 0);

        std::vector<std::string> expected = {"bag.SetString pluginType=audioStream"};
        // The first four entries are set on the stream bag; a second bag is then created for the
        // last two, and it is attached as streamContext before the stream is built.
        expected.insert(expected.end(), c.bag.begin(), c.bag.begin() + 4);
        expected.push_back("EncJobFactory.CreateInstance EncPropertyBag");
        expected.insert(expected.end(), c.bag.begin() + 4, c.bag.end());
        expected.push_back("bag.SetPropertyBag streamContext");
        EXPECT_EQ(Between(Calls(Record()), "bag.SetString pluginType=audioStream",
                          "EncJobFactory.BuildInstance EncStream"),
                  expected);
        m_filter->Close();
        m_filter->Reset();
    }
}

TEST_F(SetupSequenceTest, MetadataSkipsEmptyTextsAndTextsWithoutAUtf8Form)
{
    m_params.m_G_FileTitle = L"";
    // A lone high surrogate has no UTF-8 form, so the author is skipped just like the empty title
    // and keywords; the comment field reaches the SDK as Description.
    m_params.m_G_FileAuthor = std::wstring(L"bad ") + wchar_t(0xD800);
    m_params.m_G_FileCopyright = L"© 2024";
    m_params.m_G_FileKeywords = L"";
    m_params.m_G_FileComment = L"notes";
    ASSERT_EQ(SetOutput(), 0);
    // An empty end prefix makes Between keep everything to the end of the record.
    EXPECT_EQ(Between(Calls(Record()), "EncJob.GetMetadata", ""),
              (std::vector<std::string>{"EncJob.GetMetadata", "metadata.SetString Copyright=© 2024",
                                        "metadata.SetString Description=notes"}));
}

TEST_F(SetupSequenceTest, AnOutputPathWithoutAUtf8FormIsRefusedBeforeTheSdkLoads)
{
    m_muxer->SetParameter(&m_params);
    // A trailing lone low surrogate makes the path unconvertible; the refusal comes before the SDK
    // loads, so not even SetDLLAccessPath is recorded and no pins exist.
    const std::wstring path = m_output.wstring() + wchar_t(0xDC00);
    EXPECT_EQ(m_muxer->SetOutputFile(path.c_str()), -1);
    EXPECT_TRUE(Record().empty());
    int pins = -1;
    m_filter->GetPinCount(&pins);
    EXPECT_EQ(pins, 0);
}

TEST_F(SetupSequenceTest, AFailingSetupStepFailsTheOutputButTheAudienceNameDoesNot)
{
    struct Case
    {
        const char* fault;
        int result;
    };
    // Each switch names one SDK call, optionally narrowed to a property, and the result that call
    // returns; every listed failure fails the output except the audience name, which SetOutput
    // still reports as 0.
    const Case cases[] = {
        {"EncJobFactory.CreateInstance:80004005", -1},
        {"EncEventManager.Subscribe:80004005", -1},
        {"EncJob.SetInput:80004005", -1},
        {"EncJob.AddOutputProfile:80004005", -1},
        {"EncJob.GetOutputProfile:80004005", -1},
        {"EncOutputProfile.GetMediaProfile:80004005", -1},
        {"EncAudience.Initialize:80004005", -1},
        {"EncAudience.SetUINT.maxBitrate:80004005", -1},
        {"bag.SetString.codecName:80070057", -1},
        {"EncMediaProfile.AddAudience:80004005", -1},
        {"EncJob.GetMetadata:80004005", -1},
        {"metadata.SetString.Title:80004005", -1},
        {"EncAudience.SetString.name:80004005", 0},
    };
    m_params.m_G_FileTitle = L"T";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        // The switch holds for one loop round only; since each round closes, resets and sets the
        // output again, the SDK is loaded again with the new switch.
        ScopedEnv fault("QV_ENCSDK_FAIL", c.fault);
        EXPECT_EQ(SetOutput(), c.result);
        int pins = -1;
        m_filter->GetPinCount(&pins);
        // A failed setup leaves no pins behind, and a successful one leaves two.
        EXPECT_EQ(pins, c.result == 0 ? 2 : 0);
        m_filter->Close();
        m_filter->Reset();
    }
}

class PinConfigurationTest : public JobFixture
{
protected:
    // The output is set and the record cleared, so each test sees only the calls its own
    // connections make.
    void SetUp() override
    {
        JobFixture::SetUp();
        ASSERT_EQ(SetOutput(), 0);
        ClearRecord();
    }
};

TEST_F(PinConfigurationTest, TheVideoPinGivesTheFrameSizeColourFormatAndWholeFrameRate)
{
    struct Case
    {
        uint32_t num, den;
        const char* rate;
    };
    // The frame rate is cut to a whole number: 30000/1001 is 29.97 and gives 29, and 24000/1001 is
    // 23.976 and gives 23.
    for (const Case c : {Case{25, 1, "25"}, Case{30000, 1001, "29"}, Case{24000, 1001, "23"}})
    {
        SCOPED_TRACE(c.rate);
        ClearRecord();
        VideoType video(320, 240, c.num, c.den);
        ASSERT_EQ(Connect(0, &video.type), 0);
        // After the pin format, the output size on the media profile is set from the same frame
        // size.
        EXPECT_EQ(
            Calls(Record()),
            (std::vector<std::string>{
                "EncJob.GetInput", "EncInput.GetPin videoInputPin",
                "EncInputPin.QueryInterface EncInputPin", "EncInputPin.Enable video 1",
                "EncInputPin.QueryInterface EncVideoPinFormat",
                "EncVideoPinFormat.SetFrameSize 320 240", "EncVideoPinFormat.SetColorFormat 25",
                std::string("EncVideoPinFormat.SetFrameRate ") + c.rate,
                "EncJob.GetOutputProfile 0", "EncOutputProfile.GetMediaProfile",
                "EncMediaProfile.SetUINT outputWidth=320",
                "EncMediaProfile.SetUINT outputHeight=240"}));
        EXPECT_EQ(Pin(0)->IsConnected(), 1);
        // Disconnecting lets the next case connect the same pin again.
        Pin(0)->Disconnect();
    }
}

TEST_F(PinConfigurationTest, TheAudioPinGivesRateSampleFormatAndChannelCode)
{
    struct Case
    {
        uint16_t channels;
        const char* code;
    };
    // Six channels get the same channel code as two, since sound of more than two channels reaches
    // the SDK as stereo.
    for (const Case c : {Case{1, "4"}, Case{2, "3"}, Case{6, "3"}})
    {
        SCOPED_TRACE(c.channels);
        ClearRecord();
        AudioType audio(22050, c.channels);
        ASSERT_EQ(Connect(1, &audio.type), 0);
        EXPECT_EQ(
            Calls(Record()),
            (std::vector<std::string>{
                "EncJob.GetInput", "EncInput.GetPin audioInputPin",
                "EncInputPin.QueryInterface EncInputPin", "EncInputPin.Enable audio 1",
                "EncInputPin.QueryInterface EncAudioPinFormat",
                "EncAudioPinFormat.SetSampleRate 22050", "EncAudioPinFormat.SetSampleFormat 1032",
                std::string("EncAudioPinFormat.SetChannelFormat ") + c.code}));
        Pin(1)->Disconnect();
    }
}

TEST_F(PinConfigurationTest, TypesThatCannotBeEncodedAreRefusedWithoutReachingTheSdk)
{
    VideoType yv12(320, 240, 25, 1, MMFourCC('Y', 'V', '1', '2'));
    VideoType noRate(320, 240, 25, 0);
    VideoType noSize(0, 240, 25, 1);
    // The third argument is a format tag other than PCM, so this type is not PCM audio.
    AudioType floatAudio(44100, 2, 3);
    AudioType noChannels(44100, 0);
    EXPECT_NE(Pin(0)->CheckMediaType(&yv12.type), 0);
    EXPECT_NE(Pin(1)->CheckMediaType(&floatAudio.type), 0);
    EXPECT_NE(Pin(0)->CheckMediaType(&floatAudio.type), 0);
    // A null type is refused without being read.
    EXPECT_NE(Pin(0)->CheckMediaType(nullptr), 0);
    EXPECT_EQ(Pin(0)->ReceiveConnection(nullptr, &yv12.type), -1);
    // A zero frame-rate denominator, a zero width and zero channels are refused by
    // ReceiveConnection itself, not only by CheckMediaType.
    EXPECT_EQ(Pin(0)->ReceiveConnection(nullptr, &noRate.type), -1);
    EXPECT_EQ(Pin(0)->ReceiveConnection(nullptr, &noSize.type), -1);
    EXPECT_EQ(Pin(1)->ReceiveConnection(nullptr, &noChannels.type), -1);
    EXPECT_EQ(Pin(0)->IsConnected(), 0);
    EXPECT_EQ(Pin(1)->IsConnected(), 0);
    // No refused type reached the SDK: no input pin was ever asked for.
    EXPECT_TRUE(Only(Record(), {"EncInput.GetPin"}).empty());
}

TEST_F(PinConfigurationTest, ADisabledStreamRefusesItsPinAndTheOtherEndsTheJobAlone)
{
    // The flag is changed after the output was set and still takes effect, so the muxer reads it
    // when the pin connects.
    m_params.m_V_Enable = 0;
    VideoType video(320, 240, 25, 1);
    AudioType audio(44100, 2);
    EXPECT_EQ(Connect(0, &video.type), -1);
    EXPECT_EQ(Pin(0)->IsConnected(), 0);
    ASSERT_EQ(Connect(1, &audio.type), 0);
    EXPECT_TRUE(Only(Record(), {"EncInput.GetPin videoInputPin"}).empty());

    ASSERT_EQ(m_filter->Run(), 0);
    Sample sound(4410 * 4, 0, 100000);
    // An accepted audio sample answers 1, as everywhere in these tests, while video answers 0.
    EXPECT_EQ(Input(1)->Receive(sound.Get()), 1);
    EXPECT_EQ(Pin(1)->EndOfStream(), 0);
    // One note comes as soon as the audio stream ends, since the disabled video stream is not
    // waited for.
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, 1}}));
}

TEST_F(PinConfigurationTest, AConnectedPinAnswersAnotherConnectionWithoutLookingAtTheType)
{
    VideoType video(320, 240, 25, 1);
    ASSERT_EQ(Connect(0, &video.type), 0);
    ClearRecord();
    // Once connected, the pin returns 0 even for a null type and makes no SDK call.
    EXPECT_EQ(Pin(0)->ReceiveConnection(nullptr, nullptr), 0);
    EXPECT_TRUE(Record().empty());
}

TEST_F(PinConfigurationTest, AFailingPinConfigurationLeavesThePinUnconnected)
{
    ScopedEnv fault("QV_ENCSDK_FAIL", "EncVideoPinFormat.SetFrameRate:80040258");
    // The switches are read when the SDK is loaded, so this job loads it again.
    m_filter->Close();
    m_filter->Reset();
    ASSERT_EQ(SetOutput(), 0);
    ClearRecord();
    VideoType video(320, 240, 25, 1);
    EXPECT_EQ(Connect(0, &video.type), -1);
    EXPECT_EQ(Pin(0)->IsConnected(), 0);
    // The pin is enabled before its format is set, and it is disabled again when SetFrameRate
    // fails.
    const auto enables = Only(Record(), {"EncInputPin.Enable"});
    EXPECT_EQ(enables, (std::vector<std::string>{"EncInputPin.Enable video 1",
                                                 "EncInputPin.Enable video 0"}))
        << "the stream is taken out of the job again";
}

class SampleTest : public JobFixture
{
protected:
    void SetUp() override
    {
        JobFixture::SetUp();
        ASSERT_EQ(SetOutput(), 0);
        ASSERT_EQ(Connect(0, &m_video.type), 0);
        ASSERT_EQ(Connect(1, &m_audio.type), 0);
        ASSERT_EQ(m_filter->Run(), 0);
        ClearRecord();
    }
    // A 2x2 I420 frame is 6 bytes: four luma bytes, then one byte for each of the two chroma
    // planes.
    VideoType m_video{2, 2, 25, 1};
    AudioType m_audio{44100, 2};
};

TEST_F(SampleTest, VideoPlanesAreSwappedAndTimesGoInMilliseconds)
{
    // Times are in microseconds: a start of 40000 is 40 ms and start plus duration gives 80; the
    // chroma bytes aa and bb reach the SDK swapped as bbaa.
    Sample frame(std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0xAA, 0xBB}, 40000, 40000);
    EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
    // The end of stream is an empty sample with flags 4, timed at the end of the last sample, 80
    // to 80.
    EXPECT_EQ(Pin(0)->EndOfStream(), 0);
    EXPECT_EQ(Calls(Record()),
              (std::vector<std::string>{
                  "EncSampleAllocator.GetSample 6", "EncMediaSample.GetBuffer",
                  "EncMediaSample.SetTime 40 80",
                  "EncInputPin.EncodeSample video size=6 start=40 end=80 flags=0 data=10111213bbaa",
                  "EncSampleAllocator.GetSample 0", "EncMediaSample.SetFlags 4",
                  "EncMediaSample.SetTime 80 80",
                  "EncInputPin.EncodeSample video size=0 start=80 end=80 flags=4"}));
    const std::vector<uint8_t> unchanged{0x10, 0x11, 0x12, 0x13, 0xAA, 0xBB};
    // The swap is made in the SDK's buffer, so the sender's bytes stay as they were.
    EXPECT_EQ(frame.bytes, unchanged) << "the sender's buffer is only read";
}

TEST_F(SampleTest, AudioIsCopiedWholeAndTimesAreTruncatedToMilliseconds)
{
    // Times are truncated: a start of 1999 gives 1 ms, and an end of 1999 + 22676 = 24675 gives
    // 24.
    Sample sound(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, 1999, 22676);
    EXPECT_EQ(Input(1)->Receive(sound.Get()), 1);
    EXPECT_EQ(Pin(1)->EndOfStream(), 0);
    EXPECT_EQ(
        Only(Calls(Record()), {"EncInputPin.EncodeSample"}),
        (std::vector<std::string>{
            "EncInputPin.EncodeSample audio size=8 start=1 end=24 flags=0 data=0102030405060708",
            "EncInputPin.EncodeSample audio size=0 start=24 end=24 flags=4"}));
}

// The SDK was told stereo for sound of six channels: it gets two channels a frame, mixed
// down (front left alone stays left, the centre goes to both sides), at the same times.
TEST_F(SampleTest, SoundOfMoreChannelsReachesTheSdkAsStereo)
{
    Pin(1)->Disconnect();
    AudioType surround(44100, 6);
    ASSERT_EQ(Connect(1, &surround.type), 0);
    ClearRecord();
    // The first six-channel frame has 1000 on front left only, and the second has 1000 on the
    // centre only.
    const std::vector<int16_t> frames = {1000, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0};
    std::vector<uint8_t> bytes(frames.size() * 2);
    std::memcpy(bytes.data(), frames.data(), bytes.size());
    Sample sound(bytes, 0, 45);
    EXPECT_EQ(Input(1)->Receive(sound.Get()), 1);
    // All of a 5.1 side adds up to 1 + 2 * 0.7071: that is scaled to 1.
    const double scale = 1 / (1 + 2 * std::sqrt(0.5));
    // The scale is about 0.4142, so front left gives 414 on the left and the centre gives 293 on
    // both sides; each value is written low byte first, and two stereo frames of 16 bits make 8
    // bytes.
    const int front = int(std::lround(1000 * scale));
    const int centre = int(std::lround(1000 * std::sqrt(0.5) * scale));
    char expected[64];
    std::snprintf(expected, sizeof expected, "data=%02x%02x0000%02x%02x%02x%02x", front & 0xFF,
                  front >> 8, centre & 0xFF, centre >> 8, centre & 0xFF, centre >> 8);
    EXPECT_EQ(Only(Calls(Record()), {"EncSampleAllocator.GetSample", "EncInputPin.EncodeSample"}),
              (std::vector<std::string>{
                  "EncSampleAllocator.GetSample 8",
                  std::string("EncInputPin.EncodeSample audio size=8 start=0 end=0 flags=0 ") +
                      expected}));
}

TEST_F(SampleTest, TheGraphIsNotifiedOnceWhenBothStreamsEnded)
{
    Sample frame(6, 0, 40000);
    EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
    EXPECT_EQ(Pin(0)->EndOfStream(), 0);
    EXPECT_TRUE(m_graph.Notes().empty());
    // A second end of stream is refused with -1.
    EXPECT_EQ(Pin(0)->EndOfStream(), -1) << "a stream ends once";
    // A sample after its stream ended is still answered 0, but it is not encoded.
    EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
    EXPECT_EQ(Pin(1)->EndOfStream(), 0);
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, 1}}));
    EXPECT_EQ(Only(Record(), {"EncInputPin.EncodeSample video size=6"}).size(), 1u)
        << "a sample after the end of its stream is not encoded";
    // The job event with code 1 is recorded once, after both streams ended.
    EXPECT_EQ(Only(Record(), {"EncJob.Event 1"}).size(), 1u);
}

// Both streams ended before anything came (a range past the end of the file): the job
// failed, with "no data" as its cause, and is no completion.
TEST_F(SampleTest, AJobThatGotNothingFailsWhenBothStreamsEnd)
{
    // A zero-byte audio sample carries no data, so the job has still received nothing.
    Sample empty(0, 0, 0);
    EXPECT_EQ(Input(1)->Receive(empty.Get()), 1);
    EXPECT_EQ(Pin(0)->EndOfStream(), 0);
    EXPECT_TRUE(m_graph.Notes().empty());
    // The last end of stream fails and brings the failure note, with ENODATA as its cause.
    EXPECT_NE(Pin(1)->EndOfStream(), 0);
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, -100}}));
    EXPECT_EQ(m_graph.Causes(), std::vector<int>{ENODATA});

    // The next job starts afresh: one picture makes it a conversion.
    m_filter->Stop();
    m_filter->Close();
    m_filter->Reset();
    ASSERT_EQ(SetOutput(), 0);
    ASSERT_EQ(Connect(0, &m_video.type), 0);
    ASSERT_EQ(Connect(1, &m_audio.type), 0);
    ASSERT_EQ(m_filter->Run(), 0);
    Sample frame(6, 0, 40000);
    EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
    EXPECT_EQ(Pin(0)->EndOfStream(), 0);
    EXPECT_EQ(Pin(1)->EndOfStream(), 0);
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, -100}, {8, 1}}));
}

TEST_F(SampleTest, ABufferThatIsNotWholeFramesIsRefusedWithTheThrownText)
{
    struct Case
    {
        int pin;
        size_t size;
        const wchar_t* text;
    };
    // A video frame here must be exactly 6 bytes, so 5, 7 and 0 are refused; a stereo 16-bit audio
    // frame is 4 bytes, so 6 and 3 are not whole frames.
    const Case cases[] = {
        {0, 5, L"Encode video sample failed, please check your output settings."},
        {0, 7, L"Encode video sample failed, please check your output settings."},
        {0, 0, L"Encode video sample failed, please check your output settings."},
        {1, 6, L"Encode audio sample failed, please check your output settings."},
        {1, 3, L"Encode audio sample failed, please check your output settings."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pin " << c.pin << " size " << c.size);
        Sample sample(Pattern(c.size, 1), 0, 40000);
        const wchar_t* thrown = nullptr;
        // The refusal is a thrown wide-string pointer, not a return code, so the text is caught
        // and compared.
        try
        {
            Input(c.pin)->Receive(sample.Get());
        }
        catch (const wchar_t* text)
        {
            thrown = text;
        }
        ASSERT_NE(thrown, nullptr);
        EXPECT_STREQ(thrown, c.text);
    }
    // Every refusal came before an SDK sample was asked for.
    EXPECT_TRUE(Only(Record(), {"EncSampleAllocator.GetSample"}).empty());

    Sample good(6, 0, 40000);
    EXPECT_EQ(Input(0)->Receive(good.Get()), 0) << "a refused sample leaves the stream usable";
}

TEST_F(SampleTest, AFailingDeliveryThrowsThePinsText)
{
    // The switch takes effect only after the job is rebuilt, so the SDK is loaded again with it.
    ScopedEnv fault("QV_ENCSDK_FAIL", "EncInputPin.EncodeSample:80004005");
    m_filter->Stop();
    m_filter->Close();
    m_filter->Reset();
    ASSERT_EQ(SetOutput(), 0);
    ASSERT_EQ(Connect(0, &m_video.type), 0);
    ASSERT_EQ(Connect(1, &m_audio.type), 0);
    ASSERT_EQ(m_filter->Run(), 0);

    Sample sound(8, 0, 20000);
    // Audio delivery throws as well; the catch below checks the video text.
    EXPECT_THROW(Input(1)->Receive(sound.Get()), const wchar_t*);
    try
    {
        Sample frame(6, 0, 40000);
        Input(0)->Receive(frame.Get());
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const wchar_t* text)
    {
        EXPECT_STREQ(text, L"Encode video sample failed, please check your output settings.");
    }
    // The SDK took no end of stream either, so the job can never report its end: Stop gives
    // it up at once instead of waiting, and says so.
    ClearRecord();
    // Stop returns MM_E_OTHER but the filter still ends stopped, with the job released once; a
    // second Stop returns 0.
    EXPECT_EQ(m_filter->Stop(), MM_E_OTHER);
    EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);
    EXPECT_EQ(Only(Record(), {"EncJob.Release 0"}).size(), 1u);
    EXPECT_EQ(m_filter->Stop(), 0);
}

TEST_F(SampleTest, AfterStopSamplesAreRefusedWithoutEncodingAndStopEndsBothStreams)
{
    Sample frame(6, 0, 40000);
    EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
    EXPECT_EQ(m_filter->Stop(), 0);
    EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);
    // Stop after one frame ends both streams itself: audio at 0, since it got nothing, and video
    // at 40, the end of its frame.
    EXPECT_EQ(Only(Calls(Record()), {"EncInputPin.EncodeSample"}),
              (std::vector<std::string>{
                  "EncInputPin.EncodeSample video size=6 start=0 end=40 flags=0 data=808080808080",
                  "EncInputPin.EncodeSample audio size=0 start=0 end=0 flags=4",
                  "EncInputPin.EncodeSample video size=0 start=40 end=40 flags=4"}));
    EXPECT_EQ(Only(Record(), {"EncJob.Event 1"}).size(), 1u);
    EXPECT_EQ(Only(Record(), {"EncEventManager.Unsubscribe"}).size(), 1u);
    // The job event and the unsubscribe each happen once, and the graph hears nothing.
    EXPECT_TRUE(m_graph.Notes().empty()) << "a stop is not a completion";

    ClearRecord();
    // After Stop, samples are still answered 0 but nothing reaches the SDK, and a further Stop
    // returns 0.
    EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
    Sample sound(8, 0, 20000);
    EXPECT_EQ(Input(1)->Receive(sound.Get()), 0);
    EXPECT_EQ(m_filter->Stop(), 0);
    EXPECT_TRUE(Record().empty());
}

TEST_F(SampleTest, CurrentTimeIsTheLastVideoPositionAndUnknownWhileFlushing)
{
    EXPECT_EQ(m_muxer->GetCurrentTime(), 0);
    Sample frame(6, 120000, 40000);
    // The position differs from the start time, so the check shows which field the current time
    // reads.
    frame.sample.position = 123000;
    Input(0)->Receive(frame.Get());
    Sample sound(8, 500000, 20000);
    Input(1)->Receive(sound.Get());
    // The later audio sample does not move the current time; only video counts.
    EXPECT_EQ(m_muxer->GetCurrentTime(), 123000);
    ASSERT_EQ(Pin(0)->BeginFlush(), 0);
    // While the video pin flushes, the current time is -1, and EndFlush brings back the last
    // position.
    EXPECT_EQ(m_muxer->GetCurrentTime(), -1);
    ASSERT_EQ(Pin(0)->EndFlush(), 0);
    EXPECT_EQ(m_muxer->GetCurrentTime(), 123000);
}

// The host's progress timer reads the current time on its own thread while the graph's
// thread closes one job and the next file's set-up makes the pins again.
TEST_F(SampleTest, CurrentTimeMayBeReadWhileTheJobIsClosedAndSetUpAgain)
{
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::thread progress(
        [&]
        {
            while (!done.load())
            {
                const int64_t now = m_muxer->GetCurrentTime();
                // Only 0 for a fresh job, -1, or 40000, the position of the one frame sent in
                // every job, may be seen; any other value counts as unexpected.
                if (now != 0 && now != -1 && now != 40000)
                    ++unexpected;
            }
        });
    // Each of the 20 rounds closes the job and sets up the next one while the reading thread runs.
    for (int job = 0; job < 20; ++job)
    {
        Sample frame(6, 0, 40000);
        frame.sample.position = 40000;
        EXPECT_EQ(Input(0)->Receive(frame.Get()), 0);
        EXPECT_EQ(m_filter->Stop(), 0);
        m_filter->Close();
        m_filter->Reset();
        ASSERT_EQ(SetOutput(), 0);
        ASSERT_EQ(Connect(0, &m_video.type), 0);
        ASSERT_EQ(Connect(1, &m_audio.type), 0);
        ASSERT_EQ(m_filter->Run(), 0);
    }
    done = true;
    progress.join();
    EXPECT_EQ(unexpected.load(), 0);
}

class StartFailureTest : public JobFixture
{
};

TEST_F(StartFailureTest, AFailedStartGivesTheEngineCodeOfItsResult)
{
    struct Case
    {
        const char* hresult;
        int code;
    };
    // Each result StartEncoding returns maps to Run's code; the last two rows show that these
    // results fall to -10001.
    const Case cases[] = {
        {"80040252", -800}, {"80040258", -801},   {"80040253", -802},   {"80041903", -10000},
        {"8007000E", -100}, {"80004005", -10001}, {"80070057", -10001},
    };
    VideoType video(320, 240, 25, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hresult);
        ScopedEnv fault("QV_ENCSDK_FAIL", std::string("EncJob.StartEncoding:") + c.hresult);
        // Every case builds a new job, with only video connected, so the switch of that case is
        // read when the SDK loads.
        ASSERT_EQ(SetOutput(), 0);
        ASSERT_EQ(Connect(0, &video.type), 0);
        EXPECT_EQ(m_filter->Run(), c.code);
        EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);
        auto* pin = dynamic_cast<IMMMemInputPin*>(Pin(0));
        // A 320x240 I420 frame is 320 * 240 * 3 / 2 = 115200 bytes; it is answered 0 even though
        // the pin is not active.
        Sample frame(320 * 240 * 3 / 2, 0, 40000);
        EXPECT_EQ(pin->Receive(frame.Get()), 0);
        EXPECT_EQ(Pin(0)->EndOfStream(), -1) << "the pin is not active after a failed Run";
        EXPECT_EQ(m_filter->Stop(), 0);
        m_filter->Close();
        m_filter->Reset();
    }
}

// The engine code of a failed start has no room for a system's cause; the graph hears it
// beside the code, and only when there is one.
TEST_F(StartFailureTest, ASystemCauseOfAFailedStartGoesToTheGraph)
{
    struct Case
    {
        const char* hresult;
        std::vector<std::pair<int, int>> notes;
        std::vector<int> causes;
    };
    // Only results that carry a system cause bring a failure note, with EACCES or ENOSPC as its
    // cause; Run returns MM_E_OTHER in all three cases.
    const Case cases[] = {
        {"80070005", {{8, -100}}, {EACCES}},
        {"80070070", {{8, -100}}, {ENOSPC}},
        {"80004005", {}, {}},
    };
    VideoType video(320, 240, 25, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hresult);
        // A fresh graph per case, set after Connect has set m_graph, keeps each case's notes
        // apart.
        RecordingGraph graph;
        ScopedEnv fault("QV_ENCSDK_FAIL", std::string("EncJob.StartEncoding:") + c.hresult);
        ASSERT_EQ(SetOutput(), 0);
        ASSERT_EQ(Connect(0, &video.type), 0);
        m_filter->SetGraph(&graph);
        EXPECT_EQ(m_filter->Run(), MM_E_OTHER);
        EXPECT_EQ(graph.Notes(), c.notes);
        EXPECT_EQ(graph.Causes(), c.causes);
        m_filter->Stop();
        m_filter->Close();
        m_filter->Reset();
    }
}

TEST_F(StartFailureTest, LosslessAudioIsACodecTheSdkDoesNotHave)
{
    m_params.m_A_Codec = L"ralf";
    ASSERT_EQ(SetOutput(), 0);
    AudioType audio(44100, 2);
    ASSERT_EQ(Connect(1, &audio.type), 0);
    // Setup succeeds with the lossless plug-in named, but Run reports the codec as not found.
    EXPECT_EQ(m_filter->Run(), MM_E_CODEC_NOT_FOUND);
}

class WholeJobTest : public JobFixture
{
protected:
    // Pushes `frames` video frames of 25 per second and the matching audio.
    void Push(int frames)
    {
        // Each round sends one 115200-byte frame and 1764 stereo 16-bit frames (7056 bytes), which
        // is 44100 / 25 samples per 40 ms.
        const size_t frameBytes = 320 * 240 * 3 / 2;
        for (int i = 0; i < frames; ++i)
        {
            Sample frame(Pattern(frameBytes, uint8_t(i)), i * 40000LL, 40000);
            ASSERT_EQ(Input(0)->Receive(frame.Get()), 0);
            Sample sound(std::vector<uint8_t>(1764 * 4, uint8_t(i)), i * 40000LL, 40000);
            ASSERT_EQ(Input(1)->Receive(sound.Get()), 1);
        }
    }
    void Start()
    {
        m_params.m_V_Codec = L"rv20";
        m_params.m_A_Codec = L"cook";
        m_params.m_G_FileBitrate = L"500";
        ASSERT_EQ(SetOutput(), 0);
        ASSERT_EQ(Connect(0, &m_video.type), 0);
        ASSERT_EQ(Connect(1, &m_audio.type), 0);
        ASSERT_EQ(m_filter->Run(), 0);
        // A second Run on a running muxer returns 0.
        EXPECT_EQ(m_filter->Run(), 0) << "a running muxer answers Run with 0";
    }
    std::string Probe()
    {
        // ffprobe prints one CSV line per stream with codec name, width and height, such as
        // "rv20,320,240".
        return RunText(
            "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
            m_output.string() + "'");
    }
    std::string DecodeErrors()
    {
        // The whole file is decoded to a null output, and only errors are printed, so an empty
        // result means a clean decode.
        return RunText("ffmpeg -nostdin -v error -i '" + m_output.string() + "' -f null -");
    }
    VideoType m_video{320, 240, 25, 1};
    AudioType m_audio{44100, 2};
};

TEST_F(WholeJobTest, AJobDrivenLikeTheHostWritesAReadableFile)
{
    Start();
    Push(25);
    EXPECT_EQ(Pin(0)->EndOfStream(), 0);
    EXPECT_EQ(Pin(1)->EndOfStream(), 0);
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, 1}}));
    EXPECT_EQ(m_filter->Stop(), 0);
    EXPECT_EQ(m_filter->Stop(), 0);
    EXPECT_EQ(m_filter->Close(), 0);
    EXPECT_EQ(m_filter->Reset(), 0);

    const std::string streams = Probe();
    EXPECT_NE(streams.find("rv20,320,240"), std::string::npos) << streams;
    EXPECT_NE(streams.find("ac3"), std::string::npos) << streams;
    EXPECT_EQ(DecodeErrors(), "");
    const auto lines = Record();
    ASSERT_FALSE(lines.empty());
    // The factory's release comes last, after each listed role and both input pins have been
    // released.
    EXPECT_EQ(lines.back(), "EncJobFactory.Release 0");
    for (const char* role : {"EncJob", "EncSampleAllocator", "EncInput", "EncAudience"})
        EXPECT_EQ(Only(lines, {std::string(role) + ".Release 0"}).size(), 1u) << role;
    EXPECT_EQ(Only(lines, {"EncInputPin.Release 0"}).size(), 2u);
}

TEST_F(WholeJobTest, CloseOnARunningMuxerFinishesTheFileAndLeavesItStopped)
{
    Start();
    Push(10);
    // Close on a running muxer finishes the file, with the job event recorded once.
    EXPECT_EQ(m_filter->Close(), 0);
    EXPECT_EQ(m_filter->GetState(), MM_STATE_STOPPED);
    EXPECT_EQ(Only(Record(), {"EncJob.Event 1"}).size(), 1u);
    EXPECT_EQ(m_filter->Close(), 0);
    EXPECT_EQ(m_filter->Reset(), 0);
    EXPECT_NE(Probe().find("rv20,320,240"), std::string::npos);
    EXPECT_EQ(DecodeErrors(), "");
}

// The disk fills up while the samples come: a sample's Receive throws its text, the graph
// hears the cause, and the job is no completed job.
TEST_F(WholeJobTest, AFullDiskWhileStreamingFailsTheJobWithItsCause)
{
    ScopedEnv diskSpace("QV_ENCSDK_DISK_SPACE", "20000");
    // The pictures are encoded beside the caller; one worker with one picture waiting keeps the
    // calls from running ahead of the writes, so the failure comes back within the loop.
    ScopedEnv segments("QV_ENCSDK_SEGMENTS", "5,1,1");
    Start();
    const wchar_t* thrown = nullptr;
    // Up to 200 rounds are sent, and the loop ends at the first thrown text.
    for (int i = 0; i < 200 && !thrown; ++i)
    {
        try
        {
            Sample frame(Pattern(320 * 240 * 3 / 2, uint8_t(i * 13)), i * 40000LL, 40000);
            Input(0)->Receive(frame.Get());
            Sample sound(std::vector<uint8_t>(1764 * 4, uint8_t(i)), i * 40000LL, 40000);
            Input(1)->Receive(sound.Get());
        }
        catch (const wchar_t* text)
        {
            thrown = text;
        }
    }
    ASSERT_NE(thrown, nullptr) << "the disk never filled up";
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, -100}}));
    EXPECT_EQ(m_graph.Causes(), std::vector<int>{ENOSPC});
    EXPECT_EQ(m_filter->Stop(), MM_E_OTHER) << "the file could not be finished";
    // The file never grows past the space the switch allows.
    EXPECT_LE(fs::file_size(m_output), 20000u);
}

// The disk holds all but the last byte of the finished file: the last end of stream, which
// finishes it, reports the failure instead of the completion.
TEST_F(WholeJobTest, AFullDiskAtTheEndFailsTheCompletion)
{
    VideoType small(32, 32, 25, 1);
    const auto run = [&]
    {
        m_params.m_V_Codec = L"rv20";
        ASSERT_EQ(SetOutput(), 0);
        ASSERT_EQ(Connect(0, &small.type), 0);
        ASSERT_EQ(Connect(1, &m_audio.type), 0);
        ASSERT_EQ(m_filter->Run(), 0);
        for (int i = 0; i < 10; ++i)
        {
            Sample frame(Pattern(32 * 32 * 3 / 2, uint8_t(i)), i * 40000LL, 40000);
            ASSERT_EQ(Input(0)->Receive(frame.Get()), 0);
            Sample sound(std::vector<uint8_t>(1764 * 4, uint8_t(i)), i * 40000LL, 40000);
            ASSERT_EQ(Input(1)->Receive(sound.Get()), 1);
        }
        // An ASSERT inside the lambda returns only from the lambda, so the test goes on after a
        // failed step.
        EXPECT_EQ(Pin(0)->EndOfStream(), 0);
    };
    run();
    EXPECT_EQ(Pin(1)->EndOfStream(), 0);
    EXPECT_EQ(m_filter->Stop(), 0);
    m_filter->Close();
    m_filter->Reset();
    // The first run measures the finished size; the second run allows one byte less.
    const uintmax_t whole = fs::file_size(m_output);
    ASSERT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, 1}}));

    ScopedEnv diskSpace("QV_ENCSDK_DISK_SPACE", std::to_string(whole - 1));
    run();
    // The last end of stream, which finishes the file, returns MM_E_STREAMING; the causes are 0
    // for the earlier completion and ENOSPC for this failure.
    EXPECT_EQ(Pin(1)->EndOfStream(), MM_E_STREAMING);
    EXPECT_EQ(m_graph.Notes(), (std::vector<std::pair<int, int>>{{8, 1}, {8, -100}}));
    EXPECT_EQ(m_graph.Causes(), (std::vector<int>{0, ENOSPC}));
    EXPECT_EQ(m_filter->Stop(), MM_E_OTHER) << "the file could not be finished";
    EXPECT_EQ(m_graph.Notes().size(), 2u) << "the failure is reported once";
}

TEST(PluginFolderTest, TheSdkIsFoundBesideTheLoadedLibraryWhateverItsName)
{
    // The library gets a different file name, yet the SDK is still looked for in tools beside it.
    PluginTree tree(QV_ENCSESSION, "realmedia-muxer.so");
    const fs::path record = tree.Temp() / "record.txt";
    ScopedEnv recordSwitch("QV_ENCSDK_RECORD", record.string());
    ASSERT_TRUE(tree.Load());
    auto* muxer = dynamic_cast<IMMMuxerFilter*>(tree.Muxer());
    CParameterManager params;
    // Only audio is enabled; the check needs nothing but the first record line.
    params.m_A_Enable = 1;
    muxer->SetParameter(&params);
    EXPECT_EQ(muxer->SetOutputFile((tree.Temp().Path() / "a.rm").wstring().c_str()), 0);
    tree.Muxer()->Close();
    tree.Muxer()->Reset();

    const std::string folder = fs::canonical(tree.Folder()).string() + "/";
    const auto lines = ReadLines(record);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "SetDLLAccessPath DT_Plugins=" + folder +
                                 "plugins DT_Codecs=" + folder + "codecs DT_EncSDK=" + folder +
                                 "tools DT_Common=" + folder + "common");
}

TEST_F(WholeJobTest, AStopWhileBothStreamsAreBeingFedLeavesAReadableFile)
{
    Start();
    std::atomic<int> delivered{0};
    std::atomic<bool> thrown{false};
    // Each thread sends 200 samples, catches any thrown text, counts every sample and ends its
    // stream.
    auto feed = [&](int pin, size_t bytes)
    {
        for (int i = 0; i < 200; ++i)
        {
            Sample sample(std::vector<uint8_t>(bytes, uint8_t(i)), i * 40000LL, 40000);
            try
            {
                Input(pin)->Receive(sample.Get());
            }
            catch (const wchar_t*)
            {
                thrown = true;
            }
            ++delivered;
            delivered.notify_all();
        }
        Pin(pin)->EndOfStream();
    };
    std::thread video(feed, 0, size_t(320 * 240 * 3 / 2));
    std::thread audio(feed, 1, size_t(1764 * 4));
    // Stop in the middle, as a user's stop does, while both threads are still sending.
    for (int seen = delivered.load(); seen < 20; seen = delivered.load())
        delivered.wait(seen);
    // Stop comes after at least 20 deliveries, while both threads are still sending, and it must
    // return 0 without making either thread's Receive throw.
    EXPECT_EQ(m_filter->Stop(), 0);
    video.join();
    audio.join();
    EXPECT_FALSE(thrown.load());
    EXPECT_EQ(m_filter->Close(), 0);
    EXPECT_NE(Probe().find("rv20,320,240"), std::string::npos);
    EXPECT_EQ(DecodeErrors(), "");
}
