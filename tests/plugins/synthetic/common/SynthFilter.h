#pragma once
// What every synthetic filter shares, on the plug-in kit's base filter: the logged IMMFilter
// operations, the kept parameter set, and the pins in index order.

#include "pluginkit/MMBaseFilter.h"
#include "tests/plugins/synthetic/common/SynthPin.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace synth
{

// The renderer has no SetParameter; it reads its controls from the parameter set of the
// synthetic filter upstream, found through this interface on the connected pin's owner.
class ISynthParameterHolder
{
public:
    virtual IMMAVParameter* GetSynthParameters() = 0;

protected:
    ~ISynthParameterHolder() = default;
};

class SynthFilter : public CMMBaseFilter, public ISynthParameterHolder, public SynthPinHost
{
public:
    SynthFilter(const char* logName, int kind);
    SynthFilter(const SynthFilter&) = delete;
    SynthFilter& operator=(const SynthFilter&) = delete;

    // IMMFilter
    int SetGraph(IMMGraphManager* graph) override;
    int GetState() override;
    int Reset() final;
    int Close() final;
    int Run() final;
    int Pause() final;
    int Stop() final;
    int GetPinCount(int* count) override;
    int GetPin(int index, IMMPin** pin) override;
    int GetGraph(IMMGraphManager** graph) override;

    IMMAVParameter* GetSynthParameters() override { return m_params.load(); }
    int Kind() const { return m_kind; }

    // SynthPinHost
    IMMFilter* PinOwner() override { return this; }
    const char* LogName() const override { return m_logName; }
    int OnReceive(SynthInPin&, MMMediaSample*) override { return -1; }
    int OnEndOfStream(SynthInPin&) override { return -1; }
    void OnConnected(SynthInPin&) override {}

    ~SynthFilter() override = default;

protected:
    virtual int DoReset() = 0;
    virtual int DoClose() = 0;
    // The pins the filter has now, in index order.
    virtual std::vector<IMMPin*> Pins() = 0;

    // Logs the call and hands it to the kept graph; the graph's answer, 0 without a graph.
    int NotifyGraph(int code);
    int State() const { return m_state.load(); }

    std::atomic<IMMAVParameter*> m_params{nullptr};

private:
    const char* const m_logName;
    const int m_kind;
};

// Muxer and renderer: two input pins (video, audio) and a thread of their own that notifies
// the graph once every connected input has reached its end of stream.
class SynthSink : public SynthFilter
{
public:
    SynthSink(const char* logName, int kind);
    ~SynthSink() override;

    int OnReceive(SynthInPin& pin, MMMediaSample* sample) override;
    int OnEndOfStream(SynthInPin& pin) override;
    void OnConnected(SynthInPin& pin) override;

protected:
    // A sample that reached a sink that is not stopped.
    virtual int Consume(SynthInPin& pin, MMMediaSample* sample) = 0;
    std::vector<IMMPin*> Pins() override;
    virtual bool PinsActive() const { return true; }
    // Asked before the sink starts running (when not running yet) or pausing; a nonzero
    // code is returned and the sink stays as it was.
    virtual int CheckStart(int /*state*/) { return 0; }

    int DoClose() override;
    int OnRun(int from) override;
    int OnPause(int from) override;
    int OnStop(int from) override;

    void StartNotifier();
    void StopNotifier();
    // Forgets which inputs ended and whether completion was reported.
    void ClearEnded();
    void DropPins();

    SynthInPin m_videoIn;
    SynthInPin m_audioIn;

private:
    int Start(int state);
    void NotifierBody();

    std::mutex m_endLock;
    std::condition_variable m_endChanged;
    bool m_videoEnded = false;
    bool m_audioEnded = false;
    bool m_allEnded = false;
    bool m_notified = false;
    bool m_stopNotifier = false;
    std::thread m_notifier;
};

// The plug-in information of a synthetic plug-in: its one filter, for that filter's kind.
class SynthPlugin final : public IMMPlugInInfo
{
public:
    explicit SynthPlugin(SynthFilter& filter) : m_filter(filter) {}

    IMMFilter* GetFilter(int kind) override
    {
        return kind == m_filter.Kind() ? &m_filter : nullptr;
    }

    // Init's work: reads the log setting and hands this out.
    int Init(IMMPlugInInfo** info);

private:
    SynthFilter& m_filter;
};

} // namespace synth
