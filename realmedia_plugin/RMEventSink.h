#pragma once
// Receives the encoding job's events on the SDK's threads and lets the encoder wait for
// "started" and "done" with a time limit.

#include "encsession/EncSdk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class CRMEventSink final : public IHXTEventSink
{
public:
    CRMEventSink() = default;
    CRMEventSink(const CRMEventSink&) = delete;
    CRMEventSink& operator=(const CRMEventSink&) = delete;

    // Answers only IHXTEventSink; E_POINTER for a null out pointer, E_FAIL for any other id.
    HRESULT QueryInterface(const GUID& iid, void** object) override;
    uint32_t AddRef() override;
    // Deletes the sink when the last reference goes.
    uint32_t Release() override;
    // Event 0 sets "started", 1 "done", 4 the error flag; others are ignored. The first
    // failing status that comes with an event is kept.
    HRESULT OnEvent(uint32_t eventType, HRESULT status, const char* text, void* context) override;

    bool IsStarted() const { return m_started.load(); }
    bool IsDone() const { return m_done.load(); }
    bool HasError() const { return m_error.load(); }
    // The first failure the job reported (with event 4, or with "done" when finishing the
    // file failed); S_OK when none.
    HRESULT Failure() const { return m_failure.load(); }
    // True when the flag was set within the limit.
    bool WaitStarted(std::chrono::milliseconds limit);
    bool WaitDone(std::chrono::milliseconds limit);

private:
    ~CRMEventSink() = default;
    bool WaitFor(const std::atomic<int32_t>& flag, std::chrono::milliseconds limit);

    std::atomic<int32_t> m_refCount{0};
    std::atomic<int32_t> m_started{0};
    std::atomic<int32_t> m_error{0};
    std::atomic<int32_t> m_done{0};
    std::atomic<HRESULT> m_failure{S_OK};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
