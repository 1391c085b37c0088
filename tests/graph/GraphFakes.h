#pragma once
// Small in-process filters, pins and a listener for the graph tests. Every call goes into
// one shared log with the thread it came on; results can be scripted per operation.

#include "engine/FilterGraphManager.h"
#include "platform/KernelServices.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace graphtest
{

// A scripted result that makes the call throw instead of returning.
constexpr int kThrow = -99999;
// Long enough for any slow sanitizer run; a wait that takes this long is a hang.
constexpr std::chrono::seconds kHang{60};

// The id is of the thread current when Add ran.
struct Call
{
    kernel::ThreadId thread = 0;
    std::string text;
};

// Each member takes m_lock, so the graph's threads and the test thread can log and read at the
// same time; m_changed wakes the waiters after every Add.
class CallLog
{
public:
    void Add(const std::string& text)
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back({kernel::CurrentThreadId(), text});
        m_changed.notify_all();
    }
    // Returns a copy, so the caller can iterate while other threads keep adding.
    std::vector<Call> Calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Call& call : Calls())
            texts.push_back(call.text);
        return texts;
    }
    // Only the log is cleared; results queued with Script still apply.
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_calls.clear();
    }
    // Waits until the log holds the text; false after kHang.
    bool WaitFor(const std::string& text)
    {
        std::unique_lock lock(m_lock);
        // The predicate is checked before any wait and on each wake, so a text logged before the
        // call is found at once; wait_for returns the predicate's last value, which is false on
        // timeout.
        return m_changed.wait_for(lock, kHang,
                                  [&]
                                  {
                                      for (const Call& call : m_calls)
                                      {
                                          if (call.text == text)
                                              return true;
                                      }
                                      return false;
                                  });
    }

    // Waits until the listener has had a final report (OnComplete or OnError); false after
    // kHang.
    bool WaitForFinalReport()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kHang,
                                  [&]
                                  {
                                      for (const Call& call : m_calls)
                                      {
                                          // The prefix test matches OnError with any code, such as
                                          // "listener OnError -10001".
                                          if (call.text == "listener OnComplete" ||
                                              call.text.rfind("listener OnError", 0) == 0)
                                              return true;
                                      }
                                      return false;
                                  });
    }

    // Results of "<who> <Operation>": scripted ones first, then 0.
    void Script(const std::string& key, std::vector<int> results)
    {
        std::lock_guard guard(m_lock);
        // Replaces whatever was still queued for the key instead of appending to it.
        m_script[key].assign(results.begin(), results.end());
    }
    // Each call pops one queued result, and a missing or empty queue gives 0; Script("down GetPin
    // 0", {-1, -1}) makes the first two calls fail and each later one answer 0.
    int Result(const std::string& key)
    {
        int result = 0;
        {
            std::lock_guard guard(m_lock);
            auto found = m_script.find(key);
            if (found != m_script.end() && !found->second.empty())
            {
                result = found->second.front();
                found->second.pop_front();
            }
        }
        // kThrow has already been taken from the queue, so only that one call throws, and it
        // throws after the lock is released.
        if (result == kThrow)
            throw std::runtime_error("scripted failure of " + key);
        return result;
    }

private:
    // Mutable so that the const Calls can lock it.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::map<std::string, std::deque<int>> m_script;
};

class FakeFilter;

// A pin whose media type is a number: output pins offer it, input pins accept the numbers
// in their list.
class FakePin final : public IMMPin
{
public:
    FakePin(FakeFilter& owner, std::string name, int direction, std::vector<int> types);

    int Connect(IMMPin* receiver) override;
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override;
    int Disconnect() override;
    int CheckMediaType(const MMMediaType* type) override;
    int GetOwner(IMMFilter** filter) override;
    int GetMediaType(MMMediaType** type) override;
    int GetDirection(int* direction) override;
    // These four answer 0 and are not logged.
    int EndOfStream() override { return 0; }
    int BeginFlush() override { return 0; }
    int EndFlush() override { return 0; }
    int NewSegment(int64_t, int64_t, double) override { return 0; }
    int IsConnected() override;

    const std::string& Name() const { return m_name; }
    bool Connected() const
    {
        std::lock_guard guard(m_lock);
        return m_connected;
    }
    // Clears only this pin's flag; the pin it was connected to keeps its own.
    void Forget()
    {
        std::lock_guard guard(m_lock);
        m_connected = false;
    }
    // Connect answers 0 without connecting anything.
    bool m_connectDoesNothing = false;

private:
    void Log(const std::string& operation);

    FakeFilter& m_owner;
    const std::string m_name;
    const int m_direction;
    const std::vector<int> m_types;
    // Connect passes m_type and GetMediaType hands out its address; its format points at this
    // pin's m_format.
    MMMediaType m_type{};
    MMBitmapInfoHeader m_format{};
    mutable std::mutex m_lock;
    bool m_connected = false;
};

// A filter that logs "<name> <Operation>" and answers from the script. Once the graph has
// closed and reset it, every further call counts as a call on a released filter until the
// test puts it into a new job with Rearm.
class FakeFilter final : public IMMFilter
{
public:
    // How the filter reports completion when it runs.
    enum class Completion
    {
        None,
        DuringRun, // Notify(kind, 1) from inside Run, before Run returns
        OwnThread, // Notify(kind, 1) from a thread started by Run, joined by Stop and Close
    };

    // The log is held by reference and must outlive the filter.
    FakeFilter(CallLog& log, std::string name, int kind)
        : m_log(log), m_name(std::move(name)), m_kind(kind)
    {
    }
    // Joins a notifier thread that may still be running, since destroying a joinable std::thread
    // ends the program.
    ~FakeFilter() { JoinNotifier(); }

    // Pins sit behind unique_ptr, so references and pointers already handed out stay valid as more
    // pins are added; a pin's index is its place in the order of adding.
    FakePin& AddPin(const std::string& name, int direction, std::vector<int> types)
    {
        m_pins.push_back(std::make_unique<FakePin>(*this, name, direction, std::move(types)));
        return *m_pins.back();
    }
    // at throws std::out_of_range for a bad index.
    FakePin& Pin(size_t index) { return *m_pins.at(index); }

    int SetGraph(IMMGraphManager* graph) override
    {
        Enter("SetGraph");
        m_graph = graph;
        return 0;
    }
    // Neither logged nor scripted.
    int GetState() override { return m_state; }
    int Reset() override
    {
        // Reset counts as release only after Close, so the Close-then-Reset order that
        // ReleaseCalls expects marks the filter released, while a Reset on its own does not.
        const int result = Enter("Reset");
        if (m_closed)
            m_released = true;
        return result;
    }
    int Close() override
    {
        // The join comes before the log entry, so no completion from the filter's own thread is
        // still under way once Close is logged.
        JoinNotifier();
        const int result = Enter("Close");
        m_closed = true;
        // Drops the connection flag of each of this filter's own pins.
        for (auto& pin : m_pins)
            pin->Forget();
        m_state = MM_STATE_STOPPED;
        return result;
    }
    int Run() override
    {
        // A scripted failure returns before the state changes.
        const int result = Enter("Run");
        if (result != 0)
            return result;
        m_state = MM_STATE_RUNNING;
        // With DuringRun, Notify is called on the caller's thread, so the graph gets the
        // completion while its call to Run is still in progress.
        if (m_completion == Completion::DuringRun && m_graph)
            m_graph.load()->Notify(m_kind, MM_NOTIFY_COMPLETE, 0, 0);
        else if (m_completion == Completion::OwnThread && m_graph)
        {
            // Any earlier notifier is joined first, since assigning to a joinable std::thread ends
            // the program.
            JoinNotifier();
            // The graph and kind are copied for the thread; this is captured only to count
            // m_notices.
            IMMGraphManager* graph = m_graph;
            const int kind = m_kind;
            m_notifier = std::thread(
                [this, graph, kind]
                {
                    graph->Notify(kind, MM_NOTIFY_COMPLETE, 0, 0);
                    // Counted only after Notify has returned.
                    ++m_notices;
                });
        }
        return 0;
    }
    int Pause() override
    {
        const int result = Enter("Pause");
        if (result == 0)
            m_state = MM_STATE_PAUSED;
        return result;
    }
    int Stop() override
    {
        // Joins before logging, as Close does.
        JoinNotifier();
        const int result = Enter("Stop");
        if (result == 0)
            m_state = MM_STATE_STOPPED;
        return result;
    }
    int GetPinCount(int* count) override
    {
        // The count is written even when the scripted result is a failure.
        const int result = Enter("GetPinCount");
        *count = static_cast<int>(m_pins.size());
        return result;
    }
    int GetPin(int index, IMMPin** pin) override
    {
        const int result = Enter("GetPin " + std::to_string(index));
        *pin = index >= 0 && static_cast<size_t>(index) < m_pins.size()
                   ? m_pins[size_t(index)].get()
                   : nullptr;
        return result;
    }
    int GetGraph(IMMGraphManager** graph) override
    {
        *graph = m_graph;
        return 0;
    }

    // Puts the filter into a new job: not released, not connected, stopped.
    void Rearm()
    {
        JoinNotifier();
        m_released = false;
        m_closed = false;
        m_state = MM_STATE_STOPPED;
        for (auto& pin : m_pins)
            pin->Forget();
    }
    int Violations() const { return m_violations; }
    int State() const { return m_state; }
    const std::string& Name() const { return m_name; }
    CallLog& Log() { return m_log; }
    std::atomic<Completion> m_completion{Completion::None};
    // Completions sent from the filter's own thread so far.
    std::atomic<int> m_notices{0};

private:
    // Each logged filter call passes through here: a call after release adds a violation, then the
    // key is logged and its scripted result returned, and a queued kThrow throws.
    int Enter(const std::string& operation)
    {
        if (m_released)
            ++m_violations;
        const std::string key = m_name + " " + operation;
        m_log.Add(key);
        return m_log.Result(key);
    }
    void JoinNotifier()
    {
        // Skips the join when called on the notifier thread itself, since a thread cannot join
        // itself.
        if (m_notifier.joinable() && m_notifier.get_id() != std::this_thread::get_id())
            m_notifier.join();
    }

    CallLog& m_log;
    const std::string m_name;
    const int m_kind;
    std::vector<std::unique_ptr<FakePin>> m_pins;
    std::atomic<IMMGraphManager*> m_graph{nullptr};
    std::atomic<int> m_state{MM_STATE_STOPPED};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_released{false};
    std::atomic<int> m_violations{0};
    std::thread m_notifier;
};

inline FakePin::FakePin(FakeFilter& owner, std::string name, int direction, std::vector<int> types)
    : m_owner(owner), m_name(std::move(name)), m_direction(direction), m_types(std::move(types))
{
    // A pin with no types offers type 0.
    m_type.majorType = m_types.empty() ? 0 : m_types.front();
    m_type.format = &m_format;
}

inline void FakePin::Log(const std::string& operation)
{
    m_owner.Log().Add(m_owner.Name() + "." + m_name + " " + operation);
}

inline int FakePin::Connect(IMMPin* receiver)
{
    // The log text needs the receiver's owner and name, so the receiver is taken as a FakePin.
    auto* input = static_cast<FakePin*>(receiver);
    Log("Connect " + input->m_owner.Name() + "." + input->Name());
    // A connected output still logs the attempt, then answers -1 without asking the receiver.
    if (Connected())
        return -1;
    if (m_connectDoesNothing)
        return 0;
    // The receiver decides, and this pin is marked only after it accepts, so a refusal leaves both
    // pins as they were.
    const int result = receiver->ReceiveConnection(this, &m_type);
    if (result == 0)
    {
        std::lock_guard guard(m_lock);
        m_connected = true;
    }
    return result;
}

inline int FakePin::ReceiveConnection(IMMPin*, const MMMediaType*)
{
    std::lock_guard guard(m_lock);
    // An input takes at most one connection; a second one gets -1.
    if (m_connected)
        return -1;
    m_connected = true;
    return 0;
}

inline int FakePin::Disconnect()
{
    Forget();
    return 0;
}

inline int FakePin::CheckMediaType(const MMMediaType* type)
{
    // A null type is logged as -1 and refused.
    Log("CheckMediaType " + std::to_string(type ? type->majorType : -1));
    for (int accepted : m_types)
    {
        if (type && type->majorType == accepted)
            return 0;
    }
    return -1;
}

inline int FakePin::GetOwner(IMMFilter** filter)
{
    *filter = &m_owner;
    return 0;
}

inline int FakePin::GetMediaType(MMMediaType** type)
{
    // Not logged, so GetMediaType and GetDirection show up only through their scripted results;
    // the pin's values are written even when the result is a failure.
    const int result = m_owner.Log().Result(m_owner.Name() + "." + m_name + " GetMediaType");
    *type = &m_type;
    return result;
}

inline int FakePin::GetDirection(int* direction)
{
    const int result = m_owner.Log().Result(m_owner.Name() + "." + m_name + " GetDirection");
    *direction = m_direction;
    return result;
}

inline int FakePin::IsConnected()
{
    Log("IsConnected");
    // Answers 1 or 0 rather than an error code.
    return Connected() ? 1 : 0;
}

// Logs "listener <Operation>"; hooks let a test hold a call or check the graph from it.
class FakeListener final : public IMMGraphListener
{
public:
    explicit FakeListener(CallLog& log) : m_log(log) {}

    void OnStart() override { Report("OnStart", m_onStart); }
    void OnPause() override { Report("OnPause", nullptr); }
    void OnStop() override { Report("OnStop", nullptr); }
    void OnError(int code) override { Report("OnError " + std::to_string(code), nullptr); }
    void OnComplete() override { Report("OnComplete", m_onComplete); }

    std::function<void()> m_onStart;
    std::function<void()> m_onComplete;

private:
    // The hook runs after the entry is logged and before the scripted result is taken, so it can
    // see its own entry; the result is discarded, but a queued kThrow still throws.
    void Report(const std::string& operation, const std::function<void()>& hook)
    {
        const std::string key = "listener " + operation;
        m_log.Add(key);
        if (hook)
            hook();
        m_log.Result(key);
    }

    CallLog& m_log;
};

// A one-way gate for holding a thread at a known point.
class Latch
{
public:
    // Once open, the latch stays open; nothing closes it again.
    void Open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(m_lock);
        // False if the latch is still closed after kHang.
        return m_changed.wait_for(lock, kHang, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Gives, for each filter in the order passed, Close and then Reset: {"a", "b"} gives "a Close", "a
// Reset", "b Close", "b Reset".
inline std::vector<std::string> ReleaseCalls(const std::vector<std::string>& filters)
{
    std::vector<std::string> calls;
    for (const std::string& filter : filters)
    {
        calls.push_back(filter + " Close");
        calls.push_back(filter + " Reset");
    }
    return calls;
}

// a is taken by value and appended to, so callers can pass a braced list directly.
inline std::vector<std::string> Concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace graphtest
