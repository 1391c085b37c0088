// The plug-in kit's filter and pin base classes: state transitions, the muxer's path copies,
// media-type copies, connection rules, the admission of samples and the output pin's rules.
#include "pluginkit/MMBaseInPin.h"
#include "pluginkit/MMBaseMuxerFilter.h"
#include "pluginkit/MMBaseOutPin.h"
#include "platform/KernelServices.h"

#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A filter whose state the test sets directly. It records each hook the base calls, with the
// state the filter was in during the call, and answers as told.
class StateFilter : public CMMBaseFilter
{
public:
    explicit StateFilter(TransitionLock lock = TransitionLock::None) : CMMBaseFilter(lock) {}
    // Writes the state directly, so no hook runs and nothing is recorded.
    void Force(int state) { m_state = state; }

    // The code every hook returns; 0 lets the move happen.
    int answer = 0;
    std::vector<std::string> hooks;
    // Whether the filter's lock was held by the caller during each hook.
    std::vector<bool> locked;

protected:
    int OnRun(int from) override { return Record("OnRun", from); }
    int OnPause(int from) override { return Record("OnPause", from); }
    int OnStop(int from) override { return Record("OnStop", from); }

private:
    // Records, for example, "OnRun from 2 in 2": the state passed as from, then the state at the
    // time of the call. It also records whether the calling thread owns m_lock.
    int Record(const char* hook, int from)
    {
        hooks.push_back(std::string(hook) + " from " + std::to_string(from) + " in " +
                        std::to_string(m_state.load()));
        locked.push_back(m_lock.GetOwner() == kernel::CurrentThreadId());
        return answer;
    }
};

// The whole format block on the heap with nothing after it, so a read past it is caught by
// AddressSanitizer.
struct TypeWithBlock
{
    MMMediaType type{};
    std::unique_ptr<uint8_t[]> block;
};

// Sets marker fields (rate 25/1, reserved2 77) so a copy can be checked field by field. The block
// bytes count up from 1, and size 0 leaves format null. Moving the unique_ptr in the return keeps
// the block's address, so type.format stays valid.
TypeWithBlock MakeType(int major, size_t blockSize)
{
    TypeWithBlock made;
    made.type.majorType = major;
    made.type.frameRateDen = 1;
    made.type.frameRateNum = 25;
    made.type.reserved2 = 77;
    if (blockSize)
    {
        made.block = std::make_unique<uint8_t[]>(blockSize);
        for (size_t i = 0; i < blockSize; ++i)
            made.block[i] = uint8_t(i + 1);
        made.type.format = made.block.get();
    }
    return made;
}

// A receiving pin that records whether it was asked and answers as told.
class RecordingPin : public CMMBasePin
{
public:
    RecordingPin(IMMFilter* owner, int answer) : CMMBasePin(owner, MM_PIN_INPUT), m_answer(answer)
    {
    }
    // Counts calls and keeps the connector and type pointers, so a test can check what Connect
    // passed on.
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override
    {
        ++calls;
        lastConnector = connector;
        lastType = type;
        return m_answer;
    }
    int calls = 0;
    IMMPin* lastConnector = nullptr;
    const MMMediaType* lastType = nullptr;

private:
    int m_answer;
};

// An output pin with a type of its own, so Connect has something to offer.
class OutputPin : public CMMBasePin
{
public:
    explicit OutputPin(IMMFilter* owner) : CMMBasePin(owner, MM_PIN_OUTPUT) {}
    // Stores a copy in the pin's own holder; a type that cannot be copied leaves the pin with
    // none.
    void SetType(const MMMediaType* type) { m_mediaType = CopyMediaType(type); }
};
} // namespace

// Asked for the state it is in, a filter answers 0 and does no work (the host runs a running
// muxer for each merged file and stops its sink twice); every other move does the derived
// filter's work, which may refuse it. Stop changes the state before its work and ends
// stopped whatever the work answers.
TEST(BaseFilterTest, TransitionsDoTheirWorkAndAnswerAsTheHostExpects)
{
    // In the hook strings these states read as numbers: running 0, paused 1, stopped 2.
    constexpr int R = MM_STATE_RUNNING;
    constexpr int P = MM_STATE_PAUSED;
    constexpr int S = MM_STATE_STOPPED;
    constexpr int kRefused = MM_E_CODEC_NOT_FOUND;
    struct Case
    {
        int from;
        int (CMMBaseFilter::*operation)();
        const char* name;
        int hookAnswer;
        int result;
        int to;
        const char* hook; // the hook called, "from F in S"; empty: none
    };
    // Run and Pause call their hook while the filter is still in the old state; Stop's hook
    // already sees 2. A refused Run or Pause leaves the state and returns the refusal. A refused
    // Stop still ends stopped but returns the code. Run or Pause to the current state calls no
    // hook and answers 0. Stop from stopped calls its hook and answers 0 even when refused.
    const Case cases[] = {
        {S, &CMMBaseFilter::Run, "Run", 0, 0, R, "OnRun from 2 in 2"},
        {S, &CMMBaseFilter::Pause, "Pause", 0, 0, P, "OnPause from 2 in 2"},
        {S, &CMMBaseFilter::Stop, "Stop", 0, 0, S, "OnStop from 2 in 2"},
        {R, &CMMBaseFilter::Run, "Run", 0, 0, R, ""},
        {R, &CMMBaseFilter::Pause, "Pause", 0, 0, P, "OnPause from 0 in 0"},
        {R, &CMMBaseFilter::Stop, "Stop", 0, 0, S, "OnStop from 0 in 2"},
        {P, &CMMBaseFilter::Run, "Run", 0, 0, R, "OnRun from 1 in 1"},
        {P, &CMMBaseFilter::Pause, "Pause", 0, 0, P, ""},
        {P, &CMMBaseFilter::Stop, "Stop", 0, 0, S, "OnStop from 1 in 2"},

        {S, &CMMBaseFilter::Run, "Run refused", kRefused, kRefused, S, "OnRun from 2 in 2"},
        {P, &CMMBaseFilter::Run, "Run refused", kRefused, kRefused, P, "OnRun from 1 in 1"},
        {R, &CMMBaseFilter::Run, "Run refused", kRefused, 0, R, ""},
        {S, &CMMBaseFilter::Pause, "Pause refused", kRefused, kRefused, S, "OnPause from 2 in 2"},
        {R, &CMMBaseFilter::Pause, "Pause refused", kRefused, kRefused, R, "OnPause from 0 in 0"},
        {P, &CMMBaseFilter::Pause, "Pause refused", kRefused, 0, P, ""},
        {R, &CMMBaseFilter::Stop, "Stop refused", kRefused, kRefused, S, "OnStop from 0 in 2"},
        {P, &CMMBaseFilter::Stop, "Stop refused", kRefused, kRefused, S, "OnStop from 1 in 2"},
        {S, &CMMBaseFilter::Stop, "Stop refused", kRefused, 0, S, "OnStop from 2 in 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " from state " + std::to_string(c.from));
        // A fresh filter for each case, so no hook list or state carries over.
        StateFilter filter;
        filter.Force(c.from);
        filter.answer = c.hookAnswer;
        EXPECT_EQ((filter.*c.operation)(), c.result);
        EXPECT_EQ(filter.GetState(), c.to);
        const std::vector<std::string> expected =
            *c.hook ? std::vector<std::string>{c.hook} : std::vector<std::string>{};
        EXPECT_EQ(filter.hooks, expected);
    }
}

// A filter whose other calls hold its lock has its transitions and their work done under it
// too; by default the base takes no lock.
TEST(BaseFilterTest, TransitionsHoldTheFilterLockOnlyWhenAsked)
{
    for (const auto mode :
         {CMMBaseFilter::TransitionLock::None, CMMBaseFilter::TransitionLock::FilterLock})
    {
        const bool held = mode == CMMBaseFilter::TransitionLock::FilterLock;
        SCOPED_TRACE(held ? "filter lock" : "no lock");
        StateFilter filter(mode);
        EXPECT_EQ(filter.Run(), 0);
        EXPECT_EQ(filter.Pause(), 0);
        EXPECT_EQ(filter.Stop(), 0);
        // The second Stop, from stopped, still calls OnStop, so four hooks are recorded.
        EXPECT_EQ(filter.Stop(), 0);
        EXPECT_EQ(filter.locked, std::vector<bool>(4, held));
    }
}

TEST(BaseFilterTest, StartsStoppedWithoutPinsAndKeepsItsGraph)
{
    StateFilter filter;
    EXPECT_EQ(filter.GetState(), MM_STATE_STOPPED);
    // The outputs are preset to junk so the test can see the base write 0 and null.
    int count = -5;
    EXPECT_EQ(filter.GetPinCount(&count), 0);
    EXPECT_EQ(count, 0);
    IMMPin* pin = reinterpret_cast<IMMPin*>(&count);
    EXPECT_EQ(filter.GetPin(0, &pin), 0);
    EXPECT_EQ(pin, nullptr);

    // The pointer is only stored and compared, never used.
    auto* graph = reinterpret_cast<IMMGraphManager*>(0x1234);
    EXPECT_EQ(filter.SetGraph(graph), 0);
    IMMGraphManager* kept = nullptr;
    EXPECT_EQ(filter.GetGraph(&kept), 0);
    EXPECT_EQ(kept, graph);
}

TEST(BaseMuxerFilterTest, KeepsItsOwnCopiesOfThePaths)
{
    CMMBaseMuxerFilter muxer;
    std::wstring path = L"/out/film.rm";
    std::wstring thumb = L"/out/film.THM";
    EXPECT_EQ(muxer.SetOutputFile(path.c_str()), 0);
    EXPECT_EQ(muxer.SetThumbnailFile(thumb.c_str()), 0);
    // Overwriting the caller's strings proves the muxer keeps copies and not the pointers.
    path.assign(path.size(), L'x');
    thumb.assign(thumb.size(), L'y');
    EXPECT_STREQ(muxer.GetOutputPath(), L"/out/film.rm");
    EXPECT_STREQ(muxer.GetThumbnailPath(), L"/out/film.THM");

    EXPECT_EQ(muxer.SetOutputFile(L"/other.rm"), 0);
    EXPECT_STREQ(muxer.GetOutputPath(), L"/other.rm");
    EXPECT_EQ(muxer.GetCurrentTime(), 0);
}

TEST(BaseMuxerFilterTest, AnEmptyPathIsKeptAsAnEmptyText)
{
    CMMBaseMuxerFilter muxer;
    EXPECT_EQ(muxer.SetOutputFile(L""), 0);
    ASSERT_NE(muxer.GetOutputPath(), nullptr);
    EXPECT_STREQ(muxer.GetOutputPath(), L"");
    // A null thumbnail is kept as null, unlike an empty text.
    EXPECT_EQ(muxer.SetThumbnailFile(nullptr), 0);
    EXPECT_EQ(muxer.GetThumbnailPath(), nullptr);
}

TEST(BaseMuxerFilterTest, CloseTwiceAndOutputAfterCloseFreeEachCopyOnce)
{
    CMMBaseMuxerFilter muxer;
    auto* params = reinterpret_cast<IMMAVParameter*>(0x10);
    muxer.SetParameter(params);
    muxer.SetOutputFile(L"/out/a.rm");
    muxer.SetThumbnailFile(L"/out/a.THM");

    // Close frees both copies and nulls them. The second Close and the Close after a new path must
    // not free anything twice, which AddressSanitizer would catch.
    EXPECT_EQ(muxer.Close(), 0);
    EXPECT_EQ(muxer.GetOutputPath(), nullptr);
    EXPECT_EQ(muxer.GetThumbnailPath(), nullptr);
    EXPECT_EQ(muxer.Close(), 0);
    EXPECT_EQ(muxer.SetOutputFile(L"/out/b.rm"), 0);
    EXPECT_EQ(muxer.Close(), 0);
    EXPECT_EQ(muxer.GetParameters(), params) << "Close keeps the parameter set until Reset";

    // Only Reset drops the parameter set; a second Reset finds nothing to drop and still answers
    // 0.
    EXPECT_EQ(muxer.Reset(), 0);
    EXPECT_EQ(muxer.GetParameters(), nullptr);
    EXPECT_EQ(muxer.Reset(), 0);
}

TEST(CopyMediaTypeTest, CopiesTheRecordAndTheBlockOfItsMajorType)
{
    struct Case
    {
        int major;
        size_t blockSize;
    };
    for (const Case c :
         {Case{MM_MAJOR_VIDEO, MM_VIDEO_FORMAT_SIZE}, Case{MM_MAJOR_AUDIO, MM_AUDIO_FORMAT_SIZE}})
    {
        SCOPED_TRACE(c.major);
        TypeWithBlock source = MakeType(c.major, c.blockSize);
        const CMediaTypeHolder holder = CopyMediaType(&source.type);
        const MMMediaType* copy = holder.Get();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->majorType, c.major);
        EXPECT_EQ(copy->frameRateNum, 25u);
        EXPECT_EQ(copy->reserved2, 77);
        ASSERT_NE(copy->format, nullptr);
        // The copy has its own block. memcmp reads exactly the block's size, and changing the
        // source afterwards must leave the copy's first byte at 1.
        EXPECT_NE(copy->format, source.type.format);
        EXPECT_EQ(std::memcmp(copy->format, source.block.get(), c.blockSize), 0);
        source.block[0] = 0xEE;
        EXPECT_EQ(static_cast<uint8_t*>(copy->format)[0], 1);
    }
}

TEST(CopyMediaTypeTest, RefusesWhatCannotBeKept)
{
    // A null type, a major type other than video or audio (3 here), or a video or audio type with
    // no block all give an empty holder.
    EXPECT_EQ(CopyMediaType(nullptr).Get(), nullptr);
    TypeWithBlock other = MakeType(3, MM_VIDEO_FORMAT_SIZE);
    EXPECT_EQ(CopyMediaType(&other.type).Get(), nullptr);
    TypeWithBlock noVideoBlock = MakeType(MM_MAJOR_VIDEO, 0);
    EXPECT_EQ(CopyMediaType(&noVideoBlock.type).Get(), nullptr);
    TypeWithBlock noAudioBlock = MakeType(MM_MAJOR_AUDIO, 0);
    EXPECT_EQ(CopyMediaType(&noAudioBlock.type).Get(), nullptr);
}

class BasePinTest : public testing::Test
{
protected:
    // Starts stopped and is shared by a test's pins; some tests force its state.
    StateFilter m_owner;
};

TEST_F(BasePinTest, ConnectOffersItsTypeAndKeepsThePeerOnlyOnAcceptance)
{
    OutputPin out(&m_owner);
    TypeWithBlock type = MakeType(MM_MAJOR_VIDEO, MM_VIDEO_FORMAT_SIZE);
    out.SetType(&type.type);

    RecordingPin refusing(&m_owner, -1);
    EXPECT_EQ(out.Connect(&refusing), -1);
    EXPECT_EQ(refusing.calls, 1);
    // A refused offer leaves the output unconnected, with no peer kept.
    EXPECT_EQ(out.IsConnected(), 0);

    RecordingPin accepting(&m_owner, 0);
    EXPECT_EQ(out.Connect(&accepting), 0);
    EXPECT_EQ(accepting.lastConnector, &out);
    MMMediaType* own = nullptr;
    out.GetMediaType(&own);
    // The receiver gets the output's own type pointer, not a copy made for the call.
    EXPECT_EQ(accepting.lastType, own);
    EXPECT_EQ(out.IsConnected(), 1);
    EXPECT_EQ(out.GetPeer(), &accepting);

    RecordingPin another(&m_owner, 0);
    // Once connected, Connect refuses at once without asking the new pin.
    EXPECT_EQ(out.Connect(&another), -1);
    EXPECT_EQ(another.calls, 0) << "a connected pin must not call the receiver";
}

TEST_F(BasePinTest, ReceiveConnectionKeepsACopyAndRefusesASecondConnection)
{
    CMMBaseInPin in(&m_owner);
    OutputPin connector(&m_owner);
    TypeWithBlock type = MakeType(MM_MAJOR_AUDIO, MM_AUDIO_FORMAT_SIZE);
    EXPECT_EQ(in.ReceiveConnection(&connector, &type.type), 0);
    EXPECT_EQ(in.IsConnected(), 1);
    EXPECT_EQ(in.GetPeer(), &connector);

    MMMediaType* kept = nullptr;
    EXPECT_EQ(in.GetMediaType(&kept), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &type.type);
    MMMediaType* again = nullptr;
    in.GetMediaType(&again);
    EXPECT_EQ(again, kept) << "the pin hands out its own copy, not a new one";

    // A connected input refuses a second connection even from the same peer.
    EXPECT_EQ(in.ReceiveConnection(&connector, &type.type), -1);

    EXPECT_EQ(in.Disconnect(), 0);
    EXPECT_EQ(in.IsConnected(), 0);
    in.GetMediaType(&kept);
    EXPECT_EQ(kept, nullptr);
    // Disconnect drops the kept type but leaves the peer pointer as it was.
    EXPECT_EQ(in.GetPeer(), &connector) << "Disconnect leaves the peer pointer";

    int direction = -1;
    EXPECT_EQ(in.GetDirection(&direction), 0);
    EXPECT_EQ(direction, MM_PIN_INPUT);
    IMMFilter* owner = nullptr;
    EXPECT_EQ(in.GetOwner(&owner), 0);
    EXPECT_EQ(owner, &m_owner);
}

TEST_F(BasePinTest, ATypeThatCannotBeCopiedLeavesThePinUnconnectedWithoutType)
{
    struct Case
    {
        int major;
        size_t blockSize;
    };
    for (const Case c : {Case{3, MM_VIDEO_FORMAT_SIZE}, Case{MM_MAJOR_VIDEO, 0}})
    {
        SCOPED_TRACE(c.major);
        CMMBaseInPin in(&m_owner);
        TypeWithBlock type = MakeType(c.major, c.blockSize);
        // A type that cannot be copied is refused before the connector is used, so null is
        // accepted as the connector here.
        EXPECT_EQ(in.ReceiveConnection(nullptr, &type.type), -1);
        EXPECT_EQ(in.IsConnected(), 0);
        MMMediaType* kept = reinterpret_cast<MMMediaType*>(&type);
        in.GetMediaType(&kept);
        EXPECT_EQ(kept, nullptr);
    }
}

TEST_F(BasePinTest, StreamControlNeedsAnActivePinThatHasNotEnded)
{
    CMMBasePin pin(&m_owner, MM_PIN_INPUT);
    // An inactive pin refuses end of stream and flushing.
    EXPECT_EQ(pin.EndOfStream(), -1);
    EXPECT_EQ(pin.BeginFlush(), -1);
    EXPECT_EQ(pin.EndFlush(), -1);

    pin.Active();
    EXPECT_EQ(pin.IsActive(), 1);
    EXPECT_EQ(pin.BeginFlush(), 0);
    EXPECT_EQ(pin.IsFlushing(), 1);
    EXPECT_EQ(pin.EndFlush(), 0);
    EXPECT_EQ(pin.IsFlushing(), 0);
    EXPECT_EQ(pin.EndOfStream(), 0);
    EXPECT_EQ(pin.IsEndOfStream(), 1);
    // After end of stream the pin refuses another end and a new flush until Active is called
    // again.
    EXPECT_EQ(pin.EndOfStream(), -1);
    EXPECT_EQ(pin.BeginFlush(), -1);

    pin.Active();
    EXPECT_EQ(pin.IsEndOfStream(), 0) << "Active clears the end of stream";
    pin.Inactive();
    EXPECT_EQ(pin.IsActive(), 0);
    EXPECT_EQ(pin.EndOfStream(), -1);
    // NewSegment answers 0 even on an inactive pin.
    EXPECT_EQ(pin.NewSegment(0, 0, 1.0), 0);
}

TEST_F(BasePinTest, ReceiveAdmitsOnlyWhileTheOwnerRunsAndThePinIsReady)
{
    struct Case
    {
        int ownerState;
        bool active, flushing, ended;
        int expected;
    };
    // Paused admits samples like running, while stopped refuses them. An inactive, flushing or
    // ended pin refuses in any state.
    const Case cases[] = {
        {MM_STATE_RUNNING, true, false, false, 0},  {MM_STATE_PAUSED, true, false, false, 0},
        {MM_STATE_STOPPED, true, false, false, -1}, {MM_STATE_RUNNING, false, false, false, -1},
        {MM_STATE_RUNNING, true, true, false, -1},  {MM_STATE_RUNNING, true, false, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.ownerState << " active " << c.active
                                        << " flushing " << c.flushing << " ended " << c.ended);
        m_owner.Force(c.ownerState);
        CMMBaseInPin pin(&m_owner);
        if (c.active)
            pin.Active();
        if (c.flushing)
            pin.BeginFlush();
        if (c.ended)
            pin.EndOfStream();
        MMMediaSample sample{};
        EXPECT_EQ(pin.Receive(&sample), c.expected);
        // Even a refused sample stays in flight until ReceiveDone clears it.
        EXPECT_EQ(pin.GetSampleInFlight(), &sample) << "admission leaves the sample in flight";
        pin.ReceiveDone();
        EXPECT_EQ(pin.GetSampleInFlight(), nullptr);
    }
}

// An input pin that tells when a thread waits for its sample in flight.
class ObservedInPin : public CMMBaseInPin
{
public:
    using CMMBaseInPin::CMMBaseInPin;

    // Until the pin's Inactive has waited for a sample, or has returned.
    void WaitUntilWaitingOrReturned()
    {
        std::unique_lock lock(m_mutex);
        // Waking on either flag keeps the test from hanging if Inactive returns without waiting;
        // the Returned check then fails instead.
        m_changed.wait(lock, [this] { return m_waitedFor || m_returned; });
    }
    void MarkReturned()
    {
        std::lock_guard lock(m_mutex);
        m_returned = true;
        m_changed.notify_all();
    }
    bool Returned()
    {
        std::lock_guard lock(m_mutex);
        return m_returned;
    }
    MMMediaSample* WaitedFor()
    {
        std::lock_guard lock(m_mutex);
        return m_waitedFor;
    }

protected:
    // Called by the base when Inactive starts waiting for a sample still in flight.
    void OnWaitForSample(MMMediaSample* sample) override
    {
        std::lock_guard lock(m_mutex);
        m_waitedFor = sample;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    MMMediaSample* m_waitedFor = nullptr;
    bool m_returned = false;
};

TEST_F(BasePinTest, InactiveReturnsOnlyAfterTheSampleInFlightIsDone)
{
    m_owner.Force(MM_STATE_RUNNING);
    ObservedInPin pin(&m_owner);
    pin.Active();
    MMMediaSample sample{};
    ASSERT_EQ(pin.Receive(&sample), 0);

    // Inactive must block on another thread until the main thread calls ReceiveDone, and the pin
    // stays active while it waits.
    std::thread stopper(
        [&]
        {
            pin.Inactive();
            pin.MarkReturned();
        });
    pin.WaitUntilWaitingOrReturned();
    EXPECT_FALSE(pin.Returned()) << "Inactive returned with the sample still in flight";
    EXPECT_EQ(pin.WaitedFor(), &sample);
    EXPECT_EQ(pin.IsActive(), 1) << "the pin receives until the sample is done";
    pin.ReceiveDone();
    stopper.join();
    EXPECT_TRUE(pin.Returned());
    EXPECT_EQ(pin.IsActive(), 0);
}

TEST_F(BasePinTest, InactiveWithNoSampleInFlightReturnsAtOnce)
{
    ObservedInPin pin(&m_owner);
    pin.Active();
    // With nothing in flight, Inactive neither waits nor calls the hook.
    EXPECT_EQ(pin.Inactive(), 0);
    EXPECT_EQ(pin.WaitedFor(), nullptr);
    EXPECT_EQ(pin.IsActive(), 0);
}

// The receiving end of an output pin: an input pin that records what reaches it.
class CountingInPin : public CMMBaseInPin
{
public:
    using CMMBaseInPin::CMMBaseInPin;
    int Receive(MMMediaSample* sample) override
    {
        ++received;
        last = sample;
        // An unusual code, so the test can see that Deliver returns the receiver's answer.
        return 7;
    }
    int EndOfStream() override
    {
        ++ends;
        return 0;
    }
    int received = 0;
    int ends = 0;
    MMMediaSample* last = nullptr;
};

// A pin that can take a connection but no samples: it lacks IMMMemInputPin.
class PinWithoutSamples : public CMMBasePin
{
public:
    explicit PinWithoutSamples(IMMFilter* owner) : CMMBasePin(owner, MM_PIN_INPUT) {}
};

TEST_F(BasePinTest, OutputPinOffersItsTypeAndDeliversToTheConnectedInput)
{
    CMMBaseOutPin out(&m_owner);
    CountingInPin in(&m_owner);
    MMMediaSample sample{};
    // With no peer, Deliver and DeliverEndOfStream drop their input and still answer 0.
    EXPECT_EQ(out.Deliver(&sample), 0) << "nothing connected: the sample is dropped";
    EXPECT_EQ(out.DeliverEndOfStream(), 0);

    MMMediaType* offered = reinterpret_cast<MMMediaType*>(&sample);
    EXPECT_EQ(out.GetMediaType(&offered), -1);
    EXPECT_EQ(offered, nullptr);
    // With no type set, Connect fails without connecting the input.
    EXPECT_EQ(out.Connect(&in), -1) << "nothing to offer";
    EXPECT_EQ(in.IsConnected(), 0);

    out.MediaType().SetAudio(2, 48000);
    ASSERT_EQ(out.GetMediaType(&offered), 0);
    EXPECT_EQ(offered->majorType, MM_MAJOR_AUDIO);
    ASSERT_EQ(out.Connect(&in), 0);
    EXPECT_EQ(out.IsConnected(), 1);
    EXPECT_EQ(out.GetPeer(), &in);
    MMMediaType* agreed = nullptr;
    in.GetMediaType(&agreed);
    ASSERT_NE(agreed, nullptr);
    // The input keeps its own copy of the offer, with the 48000 Hz rate intact.
    EXPECT_NE(agreed, offered) << "the input keeps its own copy";
    EXPECT_EQ(static_cast<MMWaveFormat*>(agreed->format)->samplesPerSec, 48000u);

    EXPECT_EQ(out.Deliver(&sample), 7) << "the receiver's answer";
    EXPECT_EQ(in.last, &sample);
    out.DeliverEndOfStream();
    EXPECT_EQ(in.ends, 1);

    CountingInPin second(&m_owner);
    // A connected output refuses a second input, which stays unconnected.
    EXPECT_EQ(out.Connect(&second), -1);
    EXPECT_EQ(second.IsConnected(), 0);

    EXPECT_EQ(out.Disconnect(), 0);
    EXPECT_EQ(out.IsConnected(), 0);
    // After Disconnect, Deliver drops the sample, so the input's count stays at 1.
    EXPECT_EQ(out.Deliver(&sample), 0);
    EXPECT_EQ(in.received, 1);
    EXPECT_EQ(out.GetMediaType(&offered), 0) << "the offer outlives the connection";
}

TEST_F(BasePinTest, OutputPinRefusesAReceiverThatCannotTakeSamples)
{
    CMMBaseOutPin out(&m_owner);
    out.MediaType().SetVideo(64, 48, 25, 1);
    PinWithoutSamples in(&m_owner);
    // A receiver without IMMMemInputPin is refused. The output undoes the receiver's side of the
    // connection and keeps no peer.
    EXPECT_EQ(out.Connect(&in), -1);
    EXPECT_EQ(out.IsConnected(), 0);
    EXPECT_EQ(in.IsConnected(), 0) << "the receiver is disconnected again";
    EXPECT_EQ(out.GetPeer(), nullptr);
}

TEST_F(BasePinTest, OutputPinTakesNoConnectionTypeOrStreamEvent)
{
    CMMBaseOutPin out(&m_owner);
    out.MediaType().SetVideo(64, 48, 25, 1);
    out.Active();
    OutputPin other(&m_owner);
    // An output pin refuses incoming connections, type checks, end of stream and flushing even
    // when active.
    EXPECT_EQ(out.ReceiveConnection(&other, out.MediaType().Get()), -1);
    EXPECT_EQ(out.CheckMediaType(out.MediaType().Get()), -1);
    EXPECT_EQ(out.EndOfStream(), -1);
    EXPECT_EQ(out.BeginFlush(), -1);
    EXPECT_EQ(out.EndFlush(), -1);
    int direction = -1;
    out.GetDirection(&direction);
    EXPECT_EQ(direction, MM_PIN_OUTPUT);
}
