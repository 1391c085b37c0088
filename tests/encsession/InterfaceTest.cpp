// The COM-style surface of the SDK stand-in: what each object answers and what it refuses.

#include "tests/encsession/SdkHarness.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace enctest;

namespace
{

// Checks the library's interface surface without encoding anything. Every test starts from a job
// factory created in SetUp and builds property bags, inputs, pins and profiles through it,
// checking the exact result code of each call and whether the out reference is left empty when a
// call is refused. Pin format setters are tried one per parameter case, so a single refused format
// shows up as its own named test. Two tests use the library directly: one passes the access-path
// block to the loader entry and one lists the shared library's exported symbols with nm.
class EncSessionInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test in this fixture needs the factory, so a failure here stops the test before
        // its body runs.
        ASSERT_EQ(library_.createFactory(factory_.Out()), S_OK);
        ASSERT_TRUE(factory_);
    }

    // A bag carrying one "pluginType".
    void TypedBag(const char* type, Ref<IEncPropertyBag>& bag)
    {
        // BuildInstance recognises a bag by its pluginType entry; this helper makes a bag with
        // nothing else in it.
        ASSERT_EQ(factory_->CreateInstance(IID_IEncPropertyBag, bag.OutVoid()), S_OK);
        ASSERT_EQ(bag->SetString("pluginType", type), S_OK);
    }

    void MakeInput(Ref<IEncInput>& input)
    {
        Ref<IEncPropertyBag> bag;
        TypedBag("mediaSinkInput", bag);
        // The last two arguments stay 0; the building test below shows a non-zero fourth argument
        // is refused.
        ASSERT_EQ(factory_->BuildInstance(IID_IEncInput, bag.get(), input.OutVoid(), 0, 0), S_OK);
    }

    SdkLibrary library_;
    Ref<IEncJobFactory> factory_;
};

TEST_F(EncSessionInterface, QueryInterfaceAnswersOnlyTheObjectsOwnRoles)
{
    Ref<IEncJob> job;
    ASSERT_EQ(factory_->CreateInstance(IID_IEncJob, job.OutVoid()), S_OK);

    Ref<IEncUnknown> unknown;
    EXPECT_EQ(job->QueryInterface(IID_IEncUnknown, unknown.OutVoid()), S_OK);
    EXPECT_TRUE(unknown);
    Ref<IEncJob> again;
    EXPECT_EQ(job->QueryInterface(IID_IEncJob, again.OutVoid()), S_OK);
    // Asking for the object's own interface must return the same object, not a new wrapper.
    EXPECT_EQ(again.get(), job.get());
    Ref<IEncInput> wrong;
    EXPECT_EQ(job->QueryInterface(IID_IEncInput, wrong.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    // A null out pointer is refused with E_POINTER before the interface is looked up.
    EXPECT_EQ(job->QueryInterface(IID_IEncJob, nullptr), E_POINTER);

    Ref<IEncAudience> audience;
    ASSERT_EQ(factory_->CreateInstance(IID_IEncAudience, audience.OutVoid()), S_OK);
    Ref<IEncPropertyBag> asBag;
    EXPECT_EQ(audience->QueryInterface(IID_IEncPropertyBag, asBag.OutVoid()), S_OK);
    // The audience answers the property bag role, so its settings can be written through the
    // generic bag setters.
    EXPECT_EQ(asBag->SetUINT("avgBitrate", 5), S_OK);
}

TEST_F(EncSessionInterface, PinsAnswerTheirOwnFormatRoleOnly)
{
    Ref<IEncInput> input;
    MakeInput(input);
    struct PinCase
    {
        const char* name;
        bool video;
    };
    for (PinCase pin : {PinCase{"videoInputPin", true}, PinCase{"audioInputPin", false}})
    {
        SCOPED_TRACE(pin.name);
        Ref<IEncUnknown> object;
        // Both pins expose IEncInputPin; each exposes only the format interface of its own kind of
        // media.
        ASSERT_EQ(input->GetPin(pin.name, object.Out()), S_OK);
        Ref<IEncInputPin> inputPin;
        EXPECT_EQ(object->QueryInterface(IID_IEncInputPin, inputPin.OutVoid()), S_OK);
        Ref<IEncVideoPinFormat> video;
        Ref<IEncAudioPinFormat> audio;
        EXPECT_EQ(object->QueryInterface(IID_IEncVideoPinFormat, video.OutVoid()),
                  pin.video ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(object->QueryInterface(IID_IEncAudioPinFormat, audio.OutVoid()),
                  pin.video ? E_NOINTERFACE : S_OK);
    }
    Ref<IEncUnknown> none;
    // An unknown pin name is refused as a bad argument and leaves the reference empty.
    EXPECT_EQ(input->GetPin("textInputPin", none.Out()), E_INVALIDARG);
    EXPECT_FALSE(none);
}

struct FormatCase
{
    const char* name;
    bool video;
    std::function<HRESULT(IEncVideoPinFormat*, IEncAudioPinFormat*)> call;
    HRESULT expected;
};

class EncSessionPinFormat : public EncSessionInterface,
                            public testing::WithParamInterface<FormatCase>
{
};

TEST_P(EncSessionPinFormat, RefusesWhatItCannotEncode)
{
    Ref<IEncInput> input;
    MakeInput(input);
    Ref<IEncUnknown> pin;
    ASSERT_EQ(input->GetPin(GetParam().video ? "videoInputPin" : "audioInputPin", pin.Out()), S_OK);
    Ref<IEncVideoPinFormat> video;
    Ref<IEncAudioPinFormat> audio;
    if (GetParam().video)
        ASSERT_EQ(pin->QueryInterface(IID_IEncVideoPinFormat, video.OutVoid()), S_OK);
    else
        ASSERT_EQ(pin->QueryInterface(IID_IEncAudioPinFormat, audio.OutVoid()), S_OK);
    // Only the pointer for the pin's own kind of media is filled; the other stays null, so each
    // case's lambda uses only the one its video flag selects.
    EXPECT_EQ(GetParam().call(video.get(), audio.get()), GetParam().expected);
}

// The sample-rate rows bound what is accepted: 1 Hz passes, while 0 and 384001 are refused as bad
// arguments rather than as unsupported formats.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncSessionPinFormat,
    testing::Values(
        FormatCase{"Yv12", true, [](auto* v, auto*) { return v->SetColorFormat(25); }, S_OK},
        FormatCase{"OtherColour", true, [](auto* v, auto*) { return v->SetColorFormat(3); },
                   ENC_E_FORMAT_NOT_SUPPORTED},
        FormatCase{"ZeroWidth", true, [](auto* v, auto*) { return v->SetFrameSize(0, 240); },
                   E_INVALIDARG},
        FormatCase{"ZeroRate", true, [](auto* v, auto*) { return v->SetFrameRate(0.0); },
                   E_INVALIDARG},
        FormatCase{"NotANumberRate", true,
                   [](auto* v, auto*) { return v->SetFrameRate(std::nan("")); }, E_INVALIDARG},
        FormatCase{"NtscRate", true, [](auto* v, auto*) { return v->SetFrameRate(30000.0 / 1001); },
                   S_OK},
        FormatCase{"Pcm16", false, [](auto*, auto* a) { return a->SetSampleFormat(1032); }, S_OK},
        FormatCase{"Float", false, [](auto*, auto* a) { return a->SetSampleFormat(1033); },
                   ENC_E_FORMAT_NOT_SUPPORTED},
        FormatCase{"Mono", false, [](auto*, auto* a) { return a->SetChannelFormat(4); }, S_OK},
        FormatCase{"Stereo", false, [](auto*, auto* a) { return a->SetChannelFormat(3); }, S_OK},
        FormatCase{"Surround", false, [](auto*, auto* a) { return a->SetChannelFormat(7); },
                   ENC_E_FORMAT_NOT_SUPPORTED},
        // Any rate is resampled to one the encoder takes; only no rate at all is refused.
        FormatCase{"OneHertz", false, [](auto*, auto* a) { return a->SetSampleRate(1); }, S_OK},
        FormatCase{"NoSampleRate", false, [](auto*, auto* a) { return a->SetSampleRate(0); },
                   E_INVALIDARG},
        FormatCase{"TooHighSampleRate", false,
                   [](auto*, auto* a) { return a->SetSampleRate(384001); }, E_INVALIDARG}),
    [](const testing::TestParamInfo<FormatCase>& instance)
    { return std::string(instance.param.name); });

TEST_F(EncSessionInterface, BuildingNeedsABagOfTheRightKind)
{
    Ref<IEncUnknown> made;
    Ref<IEncPropertyBag> bag;
    TypedBag("videoStream", bag);
    // A bag of the wrong pluginType is refused as invalid settings, while a null bag or a non-zero
    // fourth argument is a bad argument.
    EXPECT_EQ(factory_->BuildInstance(IID_IEncInput, bag.get(), made.OutVoid(), 0, 0),
              ENC_E_INVALID_SETTINGS);
    EXPECT_EQ(factory_->BuildInstance(IID_IEncDestination, bag.get(), made.OutVoid(), 0, 0),
              ENC_E_INVALID_SETTINGS);
    EXPECT_EQ(factory_->BuildInstance(IID_IEncStream, nullptr, made.OutVoid(), 0, 0), E_INVALIDARG);
    EXPECT_EQ(factory_->BuildInstance(IID_IEncStream, bag.get(), made.OutVoid(), 1, 0),
              E_INVALIDARG);
    EXPECT_EQ(factory_->BuildInstance(IID_IEncStream, bag.get(), made.OutVoid(), 0, 0), S_OK);
    EXPECT_TRUE(made);

    Ref<IEncPropertyBag> destination;
    TypedBag("fileDestination", destination);
    EXPECT_EQ(factory_->BuildInstance(IID_IEncDestination, destination.get(), made.OutVoid(), 0, 0),
              ENC_E_INVALID_SETTINGS)
        << "a file destination without a file name";
    // An interface the factory never makes is reported as E_NOINTERFACE.
    EXPECT_EQ(factory_->CreateInstance(IID_IHXTEventSink, made.OutVoid()), E_NOINTERFACE);
}

TEST_F(EncSessionInterface, AnOutputProfileWithoutMediaProfileGivesNone)
{
    Ref<IEncOutputProfile> output;
    // An output profile can be built with no bag at all; it just holds no media profile.
    ASSERT_EQ(factory_->BuildInstance(IID_IEncOutputProfile, nullptr, output.OutVoid(), 0, 0),
              S_OK);
    Ref<IEncMediaProfile> media;
    EXPECT_EQ(output->GetMediaProfile(media.Out()), E_FAIL);
    EXPECT_FALSE(media);

    Ref<IEncJob> job;
    ASSERT_EQ(factory_->CreateInstance(IID_IEncJob, job.OutVoid()), S_OK);
    // A fresh job has no output profile at index 0, and output, which held a profile until this
    // call, must be empty afterwards.
    EXPECT_EQ(job->GetOutputProfile(0, output.Out()), E_INVALIDARG);
    EXPECT_FALSE(output);
}

TEST_F(EncSessionInterface, TheAccessBlockMustEndWithinItsSize)
{
    std::vector<char> block(2048, 0);
    std::strcpy(block.data(), "DT_EncSDK=/x/tools");
    // A terminated name=value entry inside the 2048-byte block is accepted.
    EXPECT_EQ(library_.setAccessPath(block.data()), S_OK);

    std::fill(block.begin(), block.end(), 'a');
    block[5] = '=';
    // The first zero byte is at index 2048, one past the end of the block, so the entry is refused
    // even though the string does end.
    block.resize(4096, 0); // terminated, but only after the 2048 bytes the block may span
    EXPECT_EQ(library_.setAccessPath(block.data()), E_INVALIDARG);

    std::fill(block.begin(), block.end(), 0);
    std::strcpy(block.data(), "no separator");
    EXPECT_EQ(library_.setAccessPath(block.data()), E_INVALIDARG);
    EXPECT_EQ(library_.setAccessPath(nullptr), E_POINTER);
}

TEST(EncSessionLibrary, ExportsOnlyTheTwoEntries)
{
    auto [output, status] = enctest::Run(std::string("nm -D --defined-only ") + QV_ENCSESSION_PATH);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string line;
    std::vector<std::string> exported;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        // Kinds T, W, D, B and V are the defined code, weak, data, zero-filled and weak object
        // symbols; sorting the names makes the check independent of nm's order.
        if (kind == "T" || kind == "W" || kind == "D" || kind == "B" || kind == "V")
            exported.push_back(name);
    }
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, (std::vector<std::string>{"HXTCreateJobFactory", "SetDLLAccessPath"}));
}

} // namespace
