/*
 * Logs every IMMFilter call under the filter's log name, then hands it to the plug-in kit's base
 * filter or to the subclass's DoReset, DoClose and Pins. SynthSink adds two input pins and a
 * notifier thread. OnEndOfStream marks inputs as ended under m_endLock, and once every connected
 * input has ended the thread reports MM_NOTIFY_COMPLETE to the graph a single time. OnRun and
 * OnPause start the thread; OnStop, DoClose and the destructor join it.
 */
#include "tests/plugins/synthetic/common/SynthFilter.h"

#include "tests/plugins/synthetic/common/SynthLog.h"

namespace synth
{

SynthFilter::SynthFilter(const char* logName, int kind) : m_logName(logName), m_kind(kind) {}

int SynthFilter::SetGraph(IMMGraphManager* graph)
{
    Log(m_logName, "SetGraph", graph ? "set" : "null");
    return CMMBaseFilter::SetGraph(graph);
}

int SynthFilter::GetState()
{
    Log(m_logName, "GetState");
    return State();
}

int SynthFilter::Reset()
{
    Log(m_logName, "Reset");
    return DoReset();
}

int SynthFilter::Close()
{
    Log(m_logName, "Close");
    return DoClose();
}

int SynthFilter::Run()
{
    Log(m_logName, "Run");
    return CMMBaseFilter::Run();
}

int SynthFilter::Pause()
{
    Log(m_logName, "Pause");
    return CMMBaseFilter::Pause();
}

int SynthFilter::Stop()
{
    Log(m_logName, "Stop");
    return CMMBaseFilter::Stop();
}

int SynthFilter::GetPinCount(int* count)
{
    Log(m_logName, "GetPinCount");
    if (!count)
        return -1;
    *count = int(Pins().size());
    return 0;
}

int SynthFilter::GetPin(int index, IMMPin** pin)
{
    Log(m_logName, "GetPin", index);
    if (!pin)
        return -1;
    // Pins() builds a fresh vector, so it is taken once and then indexed; an out-of-range index
    // also clears the out pointer.
    const std::vector<IMMPin*> pins = Pins();
    if (index < 0 || size_t(index) >= pins.size())
    {
        *pin = nullptr;
        return -1;
    }
    *pin = pins[size_t(index)];
    return 0;
}

int SynthFilter::GetGraph(IMMGraphManager** graph)
{
    Log(m_logName, "GetGraph");
    return CMMBaseFilter::GetGraph(graph);
}

int SynthFilter::NotifyGraph(int code)
{
    Log(m_logName, "Notify", m_kind, code);
    // The graph pointer is read once, so the check and the call see the same value even if
    // SetGraph runs on another thread.
    IMMGraphManager* graph = m_graph.load();
    return graph ? graph->Notify(m_kind, code, 0, 0) : 0;
}

SynthSink::SynthSink(const char* logName, int kind)
    : SynthFilter(logName, kind), m_videoIn(*this, MM_MAJOR_VIDEO, "in0"),
      m_audioIn(*this, MM_MAJOR_AUDIO, "in1")
{
}

SynthSink::~SynthSink()
{
    // The notifier thread calls into this object, so it is joined before the members go away.
    StopNotifier();
}

std::vector<IMMPin*> SynthSink::Pins()
{
    if (!PinsActive())
        return {};
    return {&m_videoIn, &m_audioIn};
}

int SynthSink::OnReceive(SynthInPin& pin, MMMediaSample* sample)
{
    // Samples still on their way while the chain stops are dropped.
    if (State() == MM_STATE_STOPPED)
        return 0;
    return Consume(pin, sample);
}

int SynthSink::OnEndOfStream(SynthInPin& pin)
{
    const bool videoConnected = m_videoIn.Connected();
    const bool audioConnected = m_audioIn.Connected();
    std::lock_guard guard(m_endLock);
    (&pin == &m_videoIn ? m_videoEnded : m_audioEnded) = true;
    // Needs at least one connected input, with every connected one ended. With only video
    // connected, its end is enough; with both connected, an audio end alone is not.
    const bool all = (videoConnected || audioConnected) && (!videoConnected || m_videoEnded) &&
                     (!audioConnected || m_audioEnded);
    // m_allEnded keeps later end-of-stream calls from waking the notifier again for the same
    // completion.
    if (all && !m_allEnded)
    {
        m_allEnded = true;
        m_endChanged.notify_all();
    }
    return 0;
}

void SynthSink::OnConnected(SynthInPin& pin)
{
    std::lock_guard guard(m_endLock);
    (&pin == &m_videoIn ? m_videoEnded : m_audioEnded) = false;
    m_allEnded = false;
    m_notified = false;
}

void SynthSink::ClearEnded()
{
    std::lock_guard guard(m_endLock);
    m_videoEnded = m_audioEnded = m_allEnded = m_notified = false;
}

void SynthSink::DropPins()
{
    m_videoIn.Drop();
    m_audioIn.Drop();
}

int SynthSink::DoClose()
{
    // The notifier is stopped first, so no completion reaches the graph while the sink stops and
    // drops its pins.
    StopNotifier();
    ChangeState(MM_STATE_STOPPED);
    DropPins();
    ClearEnded();
    return 0;
}

int SynthSink::OnRun(int)
{
    return Start(MM_STATE_RUNNING);
}

int SynthSink::OnPause(int)
{
    return Start(MM_STATE_PAUSED);
}

int SynthSink::OnStop(int from)
{
    // Coming from stopped, no notifier was started, so there is nothing to join.
    if (from != MM_STATE_STOPPED)
        StopNotifier();
    return 0;
}

int SynthSink::Start(int state)
{
    if (const int code = CheckStart(state))
        return code;
    StartNotifier();
    return 0;
}

void SynthSink::StartNotifier()
{
    std::lock_guard guard(m_endLock);
    // Only one notifier at a time; a Run or Pause while it is running leaves it alone.
    if (m_notifier.joinable())
        return;
    m_stopNotifier = false;
    m_notifier = std::thread(&SynthSink::NotifierBody, this);
}

void SynthSink::StopNotifier()
{
    std::thread notifier;
    {
        std::lock_guard guard(m_endLock);
        m_stopNotifier = true;
        m_endChanged.notify_all();
        // The thread is taken out under the lock but joined outside it, because NotifierBody must
        // retake m_endLock to see m_stopNotifier and return.
        notifier = std::move(m_notifier);
    }
    if (notifier.joinable())
        notifier.join();
}

void SynthSink::NotifierBody()
{
    std::unique_lock lock(m_endLock);
    for (;;)
    {
        m_endChanged.wait(lock, [this] { return m_stopNotifier || (m_allEnded && !m_notified); });
        if (m_stopNotifier)
            return;
        // Set before unlocking, so the wait predicate does not fire again for the same completion.
        m_notified = true;
        // The lock is released during the call, so end-of-stream and connection callbacks are not
        // held up while the graph handles it.
        lock.unlock();
        // An exception leaving a thread function ends the program, so anything the graph throws is
        // swallowed.
        try
        {
            NotifyGraph(MM_NOTIFY_COMPLETE);
        }
        catch (...)
        {
        }
        lock.lock();
    }
}

int SynthPlugin::Init(IMMPlugInInfo** info)
{
    if (!info)
        return -1;
    // The log setting is read before the plug-in info is handed out, so the first logged call
    // already sees it.
    ConfigureLog();
    *info = this;
    return 0;
}

} // namespace synth
