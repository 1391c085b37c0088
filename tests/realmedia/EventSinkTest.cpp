// The job's event sink: the one interface it answers, its reference count and its flags.
#include "realmedia_plugin/RMEventSink.h"

#include <gtest/gtest.h>
#include <thread>

// The count shows each step: new plus AddRef leaves 1, a successful QueryInterface raises it to 2,
// so the first Release returns 1 and the last returns 0.
TEST(EventSinkTest, AnswersOnlyItsOwnInterface)
{
    auto* sink = new CRMEventSink;
    sink->AddRef();
    void* object = nullptr;
    EXPECT_EQ(sink->QueryInterface(IID_IHXTEventSink, &object), S_OK);
    EXPECT_EQ(object, static_cast<IHXTEventSink*>(sink));
    EXPECT_EQ(sink->Release(), 1u) << "QueryInterface added a reference";
    EXPECT_EQ(sink->QueryInterface(IID_IEncUnknown, &object), E_FAIL);
    EXPECT_EQ(sink->QueryInterface(IID_IEncJob, &object), E_FAIL);
    // A null out-pointer is refused with E_POINTER before the interface is looked at.
    EXPECT_EQ(sink->QueryInterface(IID_IHXTEventSink, nullptr), E_POINTER);
    EXPECT_EQ(sink->Release(), 0u);
}

TEST(EventSinkTest, EventsSetTheirFlagsAndWakeTheWaiter)
{
    auto* sink = new CRMEventSink;
    sink->AddRef();
    EXPECT_FALSE(sink->WaitStarted(std::chrono::milliseconds(1)));
    // An event number the sink doesn't know is accepted with S_OK but sets no flag.
    EXPECT_EQ(sink->OnEvent(7, S_OK, nullptr, nullptr), S_OK);
    EXPECT_FALSE(sink->IsStarted() || sink->IsDone() || sink->HasError());

    // The events arrive on another thread, as they would from the SDK; each wait returns true once
    // its flag is set, and the error flag is kept apart from done.
    std::thread sdk(
        [sink]
        {
            sink->OnEvent(ENC_EVENT_STARTED, S_OK, nullptr, nullptr);
            sink->OnEvent(ENC_EVENT_ERROR, E_FAIL, "failed", nullptr);
            sink->OnEvent(ENC_EVENT_DONE, S_OK, nullptr, nullptr);
        });
    EXPECT_TRUE(sink->WaitStarted(std::chrono::minutes(1)));
    EXPECT_TRUE(sink->WaitDone(std::chrono::minutes(1)));
    sdk.join();
    EXPECT_TRUE(sink->HasError());
    sink->Release();
}
