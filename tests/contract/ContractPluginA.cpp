// Test plug-in A: a transform (with seeking) and a muxer whose input pin refuses a
// sample by throwing its failure text, as a real muxer does.
#include "engine/interfaces/MMContract.h"

namespace
{
// Shared filter behaviour: keeps the graph pointer without owning it, tracks state through Run,
// Pause and Stop, and offers no pins unless a subclass overrides the pin methods.
class FilterBase : public IMMFilter
{
public:
    int SetGraph(IMMGraphManager* graph) override
    {
        m_graph = graph;
        return 0;
    }
    int GetState() override { return m_state; }
    int Reset() override { return 0; }
    int Close() override { return 0; }
    int Run() override
    {
        m_state = MM_STATE_RUNNING;
        return 0;
    }
    int Pause() override
    {
        m_state = MM_STATE_PAUSED;
        return 0;
    }
    int Stop() override
    {
        m_state = MM_STATE_STOPPED;
        return 0;
    }
    // No pins by default: the count is 0 and any GetPin fails with -1 and a null pin.
    int GetPinCount(int* count) override
    {
        *count = 0;
        return 0;
    }
    int GetPin(int, IMMPin** pin) override
    {
        *pin = nullptr;
        return -1;
    }
    int GetGraph(IMMGraphManager** graph) override
    {
        *graph = m_graph;
        return 0;
    }

protected:
    // Protected and non-virtual, so filters are never deleted through this base; each lives as a
    // member of the plug-in's info object.
    ~FilterBase() = default;

    IMMGraphManager* m_graph = nullptr;
    int m_state = MM_STATE_STOPPED;
};

// Deriving from IMMSeek is what lets the host's cast to IMMSeek succeed on this filter.
class TransformA final : public FilterBase, public IMMTransFilter, public IMMSeek
{
public:
    int SetParameter(IMMAVParameter*) override { return 0; }
    int Reset() override { return 0; }
    int BeginSnapshot() override { return 0; }
    int SaveSnapshot(const wchar_t*) override { return 0; }
    int EndSnapshot() override { return 0; }
    // 21 differs from the source's 11, so the host can tell which library's Seek it reached.
    int Seek(int64_t) override { return 21; }
};

class MuxerA;

// Implementing IMMMemInputPin as well as IMMPin lets plug-in B cast this pin to its sample role.
class InPinA final : public IMMPin, public IMMMemInputPin
{
public:
    explicit InPinA(IMMFilter* owner) : m_owner(owner) {}

    int Connect(IMMPin*) override { return -1; }
    int ReceiveConnection(IMMPin* connector, const MMMediaType* type) override
    {
        m_connector = connector;
        // Copies the type, including its format pointer, which points into the connecting pin.
        m_type = *type;
        return 0;
    }
    int Disconnect() override
    {
        m_connector = nullptr;
        return 0;
    }
    int CheckMediaType(const MMMediaType* type) override
    {
        // Only video is accepted; any other major type gives -1.
        return type->majorType == MM_MAJOR_VIDEO ? 0 : -1;
    }
    int GetOwner(IMMFilter** filter) override
    {
        *filter = m_owner;
        return 0;
    }
    int GetMediaType(MMMediaType** type) override
    {
        *type = &m_type;
        return 0;
    }
    int GetDirection(int* direction) override
    {
        *direction = MM_PIN_INPUT;
        return 0;
    }
    int EndOfStream() override { return 0; }
    int BeginFlush() override { return 0; }
    int EndFlush() override { return 0; }
    int NewSegment(int64_t, int64_t, double) override { return 0; }
    int IsConnected() override { return m_connector ? 1 : 0; }

    // A negative size is refused by throwing a wide string literal; it has static storage, so the
    // catcher's pointer stays valid while this library is loaded.
    int Receive(MMMediaSample* sample) override
    {
        if (sample->size < 0)
            throw L"muxer A refused the sample";
        m_received += sample->size;
        return 0;
    }

private:
    IMMFilter* m_owner;
    IMMPin* m_connector = nullptr;
    MMMediaType m_type{};
    int64_t m_received = 0;
};

class MuxerA final : public FilterBase, public IMMMuxerFilter
{
public:
    int GetPinCount(int* count) override
    {
        *count = 1;
        return 0;
    }
    // Only index 0 names the single input pin; any other index fails with -1.
    int GetPin(int index, IMMPin** pin) override
    {
        *pin = index == 0 ? &m_pin : nullptr;
        return index == 0 ? 0 : -1;
    }
    int SetOutputFile(const wchar_t*) override { return 0; }
    int SetThumbnailFile(const wchar_t*) override { return 0; }
    int SetParameter(IMMAVParameter*) override { return 0; }
    // 8008 differs from the renderer's 4004, so the host can tell which role's slot it called.
    int64_t GetCurrentTime() override { return 8008; }

private:
    InPinA m_pin{this};
};

// Maps a filter kind to its one instance; kinds this plug-in does not offer give null.
class InfoA final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        switch (kind)
        {
        case MM_FILTER_TRANSFORM:
            return &m_transform;
        case MM_FILTER_MUXER:
            return &m_muxer;
        default:
            return nullptr;
        }
    }

private:
    TransformA m_transform;
    MuxerA m_muxer;
};

// One instance for the whole library; Init and GetFilter hand out pointers into it, so nothing is
// allocated and all of it lives until the library unloads.
InfoA g_info;
} // namespace

// Not exported: the test checks that a plug-in exposes nothing but Init.
extern "C" __attribute__((visibility("default"))) int ContractHiddenHelper()
{
    return 1;
}

MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    *info = &g_info;
    return 0;
}
