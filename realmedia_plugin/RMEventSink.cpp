/*
 * Turns the job's events into flags and keeps the first failing status, waking any thread that
 * waits on "started" or "done"; flags are set under the mutex the waits hold, and the sink deletes
 * itself when its count reaches zero.
 */
#include "realmedia_plugin/RMEventSink.h"

HRESULT CRMEventSink::QueryInterface(const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!(iid == IID_IHXTEventSink))
        return E_FAIL;
    AddRef();
    *object = static_cast<IHXTEventSink*>(this);
    return S_OK;
}

uint32_t CRMEventSink::AddRef()
{
    return static_cast<uint32_t>(++m_refCount);
}

uint32_t CRMEventSink::Release()
{
    // Only the thread whose decrement gives zero deletes the sink, and the count is not read after
    // the delete.
    const int32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return static_cast<uint32_t>(count);
}

HRESULT CRMEventSink::OnEvent(uint32_t eventType, HRESULT status, const char*, void*)
{
    std::atomic<int32_t>* flag = nullptr;
    switch (eventType)
    {
    case ENC_EVENT_STARTED:
        flag = &m_started;
        break;
    case ENC_EVENT_DONE:
        flag = &m_done;
        break;
    case ENC_EVENT_ERROR:
        flag = &m_error;
        break;
    default:
        return S_OK;
    }
    if (EncFailed(status))
    {
        HRESULT none = S_OK;
        // This succeeds only while S_OK is stored, so a later failure never replaces the first.
        m_failure.compare_exchange_strong(none, status);
    }
    {
        // Set under the mutex, so a waiter between its test and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(m_mutex);
        *flag = 1;
    }
    m_changed.notify_all();
    return S_OK;
}

bool CRMEventSink::WaitStarted(std::chrono::milliseconds limit)
{
    return WaitFor(m_started, limit);
}

bool CRMEventSink::WaitDone(std::chrono::milliseconds limit)
{
    return WaitFor(m_done, limit);
}

bool CRMEventSink::WaitFor(const std::atomic<int32_t>& flag, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate rechecks the flag, so a flag set before the wait returns true at once.
    return m_changed.wait_for(lock, limit, [&flag] { return flag.load() != 0; });
}
